#pragma once
// The per-pane files that Claude Code hooks write into ~/.claude/nolvi/,
// named by the pane's session id: <id>.activity holds the latest tool call,
// <id>.active the conversation id. Every failure answers null, silently.
#include "bridge/outcome.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nolvi::agent {

using Json = bridge::Json;

// The pane's activity line (a string), or null.
Json read_pane_activity(const std::string& pane_id);
// The pane's conversation id (a string, possibly empty), or null.
Json read_active_session(const std::string& pane_id);
// Deletes the pane's .active file if there is one.
void clear_active_session(const std::string& pane_id);
// The pane a file of the hook folder belongs to, when its name is one of a
// pane's files (<id>.state, .activity or .active; not a temporary file).
std::optional<std::string> pane_of_file(std::string_view name);
// Deletes the files of every pane not in `keep` from the hook folder, quietly.
void remove_pane_files_except(const std::vector<std::string>& keep);
// Everything the hooks recorded for the pane, as the page sees it in a
// "pane:state" event: {id, state, since_ms, detail, activity, session_id}.
// `state` is null until a hook has written <id>.state.
Json read_pane_state(const std::string& pane_id);

// Whether the text is a UUID in one of the forms a pane id may take; only
// those may name a pane file.
bool is_pane_id(std::string_view text);
// ~/.claude/nolvi, where the settings file and the per-pane files live.
std::optional<std::string> hook_folder();

// One short line describing a tool call; `input` is null when the call had
// no tool_input.
std::string tool_activity_text(const std::string& tool_name, const Json* input);
// The last two pieces of a path joined by "/", when there are three or more
// pieces split at either slash.
std::string short_file_path(std::string_view path);

}  // namespace nolvi::agent
