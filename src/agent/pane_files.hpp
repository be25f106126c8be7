#pragma once
// The per-pane files that Claude Code hooks write into ~/.claude/nolvi/,
// named by the pane's session id: <id>.activity holds the latest tool call,
// <id>.active the conversation id. Every failure answers null, silently.
#include "bridge/outcome.hpp"

#include <string>

namespace nolvi::agent {

using Json = bridge::Json;

// The pane's activity line (a string), or null.
Json read_pane_activity(const std::string& pane_id);
// The pane's conversation id (a string, possibly empty), or null.
Json read_active_session(const std::string& pane_id);
// Deletes the pane's .active file if there is one.
void clear_active_session(const std::string& pane_id);

// One short line describing a tool call; `input` is null when the call had
// no tool_input.
std::string tool_activity_text(const std::string& tool_name, const Json* input);
// The last two pieces of a path joined by a backslash, when there are three
// or more pieces split at either slash.
std::string short_file_path(std::string_view path);

}  // namespace nolvi::agent
