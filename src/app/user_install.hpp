#pragma once
// A self-contained install for one user, without root: the running program
// copied to ~/.local/bin/nolvi, and its desktop entry and icons written under
// the XDG data folder (~/.local/share).
namespace nolvi::app {

// Each prints what it did and answers the process exit status.
int install_for_user();
// Removes exactly the files that install_for_user writes.
int uninstall_for_user();

}  // namespace nolvi::app
