/*
 * Polling helpers for tests. eventually re-checks a condition every 5 ms until it holds or a
 * steady-clock deadline passes, and built_program finds programs that sit beside NOLVI_BIN.
 */
#include "support/waiting.hpp"

#include <cstdlib>
#include <filesystem>
#include <thread>

namespace nolvi::test {

bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

std::string built_program(const char* name) {
    return (std::filesystem::path(std::getenv("NOLVI_BIN")).parent_path() / name).string();
}

}  // namespace nolvi::test
