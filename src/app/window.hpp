#pragma once
#include "bridge/dispatcher.hpp"
#include "bridge/events.hpp"

#include <cstddef>
#include <functional>

namespace nolvi::app {

struct WindowOptions {
    // Let WebDriver drive the window (tests).
    bool automation = false;
    // Under automation, still ask in GTK's own dialogs (tests that answer
    // them through the compositor's keyboard).
    bool native_dialogs = false;
    // Payload bytes of events carried to the page in one evaluation.
    std::size_t batch_bytes = 256u << 10;
    // Registers the commands the page can call.
    std::function<void(bridge::Dispatcher&, bridge::EventSink&)> catalogue;
};

// Runs the single-instance check, the window services and the GTK main loop.
// Returns the process exit status.
int run_window(int argc, char** argv, const WindowOptions& options);

}  // namespace nolvi::app
