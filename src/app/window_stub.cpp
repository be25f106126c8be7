/*
 * Reports on stderr that the window is not built and exits with status 1.
 */
#include "app/window.hpp"
#include <cstdio>
namespace nolvi::app {
int run_window(int, char**, bool) {
    std::fprintf(stderr, "[nolvi] window not built yet\n");
    return 1;
}
}  // namespace nolvi::app
