#pragma once
// The PATH that the user's shell start-up files set. A program started from
// a desktop menu never ran them, so children would miss folders that version
// managers and installers add there; we ask the login shell once instead.
#include <chrono>
#include <optional>
#include <string>

namespace nolvi::platform {

struct LoginPath {
    std::optional<std::string> path;
    std::string error;  // why there is none
};

// Runs `shell -l -i -c` printing its environment between markers, waiting at
// most `limit`; a shell still running then is killed with its process group.
LoginPath read_login_path(const std::string& shell, std::chrono::milliseconds limit);

// Starts reading $SHELL's PATH on a thread of its own (once; later calls do
// nothing). Failures are logged and leave the inherited PATH in use.
void start_reading_login_path();
// The PATH read above, waiting for the reading if it is still under way;
// nothing when no reading was started or it failed.
std::optional<std::string> login_path();

}  // namespace nolvi::platform
