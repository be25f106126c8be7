#pragma once

namespace nolvi::app {

// Runs the single-instance check, the window services and the GTK main loop.
// Returns the process exit status.
int run_window(int argc, char** argv, bool automation);

}  // namespace nolvi::app
