#pragma once
// The session host's history commands, answered by nolvi-host-files.so
// (host/files_module.hpp) when it loads, and by their reason otherwise, so
// that sessions never depend on history's libraries.
#include "bridge/dispatcher.hpp"

#include <string>
#include <string_view>

namespace nolvi::host {

// Loads the module at `path` (never unloaded) and adds host::history_commands
// to `dispatcher`: forwarded to it, or each answering why it did not load.
void add_history_module(bridge::Dispatcher& dispatcher, const std::string& path);

// The words for a module that did not load, from dlerror's text; they start
// with host::history_error_start.
std::string history_unavailable(std::string_view load_error);

}  // namespace nolvi::host
