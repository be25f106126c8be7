#pragma once
// A self-contained install for one user, without root: the running program
// copied to ~/.local/bin/nolvi with the session host, its history module and
// the hook program beside it, and its desktop entry and icons written under the XDG data
// folder (~/.local/share).
#include <string>

namespace nolvi::app {

// Each prints what it did and answers the process exit status.
int install_for_user();
// Removes exactly the files that install_for_user writes.
int uninstall_for_user();

// Writes this version's session host and its history module into `folder`
// (the running program's)
// when the one there is missing or of another version, as an update that
// replaced the window alone leaves it. Folders of the package manager (under
// /usr) and folders this user may not write are left alone. Logs a failure.
void refresh_session_host(const std::string& folder);

}  // namespace nolvi::app
