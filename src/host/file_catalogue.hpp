#pragma once
// The commands that read this machine's files (host::file_commands): its
// home and folders, the agents' transcripts and their cost, a folder's git state. The window
// answers them for its own computer; the session host for the machine it
// runs on, so that a window elsewhere can ask it over ssh.
#include "bridge/dispatcher.hpp"

#include <string_view>

namespace nolvi::host {

void add_file_commands(bridge::Dispatcher& dispatcher);

// Apart, for the session host: the folder commands need nothing beyond its
// own code, while the history commands link the transcript readers and their
// libraries (simdjson, ICU), which a machine may lack. The host loads those
// from a module (host/files_module.hpp) and still serves sessions without it.
void add_folder_commands(bridge::Dispatcher& dispatcher);
void add_history_commands(bridge::Dispatcher& dispatcher);

inline constexpr std::string_view history_commands[] = {
    "list_claude_sessions",  "claude_session_exists",     "claude_copy_conversation", "claude_session_stats",
    "search_conversations",  "list_all_conversations",    "list_codex_sessions_since", "codex_session_stats",
    "compute_usage_stats",
};

}  // namespace nolvi::host
