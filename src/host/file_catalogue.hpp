#pragma once
// The commands that read this machine's files (host::file_commands): its
// home and folders, the agents' transcripts and their cost, a folder's git state. The window
// answers them for its own computer; the session host for the machine it
// runs on, so that a window elsewhere can ask it over ssh.
#include "bridge/dispatcher.hpp"

namespace nolvi::host {

void add_file_commands(bridge::Dispatcher& dispatcher);

}  // namespace nolvi::host
