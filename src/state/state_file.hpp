#pragma once
// The interface's persistent state in state.json. Only the outer shape is
// checked; what the interface keeps inside workspaces, tasks, settings,
// folders and the layout is carried through as generic JSON.
#include "bridge/outcome.hpp"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace nolvi::state {

using Json = nlohmann::json;

struct PersistedSession {
    std::string label;
    std::string cwd;
    std::string kind;
    std::optional<std::string> claude_session_id;
    std::optional<std::string> codex_session_id;
    std::optional<std::string> color;
    std::optional<std::string> folder_id;
    std::optional<std::string> workspace_id;
};

struct PersistedState {
    Json layout;  // null when absent
    std::map<std::string, std::string> session_labels;
    std::optional<std::string> current_cwd;
    std::vector<PersistedSession> sessions;
    bool sidebar_collapsed = false;
    Json workspaces = Json::array();
    std::optional<std::string> active_workspace_id;
    Json settings;  // null when absent
    Json tasks = Json::array();
    std::vector<std::string> project_order;
    std::map<std::string, bool> collapsed;
    Json folders = Json::array();
};

// A record read from JSON, or the reason the value is not one.
struct Decoded {
    std::optional<PersistedState> state;
    std::string error;
};

// Reads the record out of an already parsed value (a command's argument).
Decoded decode_state(const Json& value);
// Parses file text: exactly one JSON value, no member of the two records given
// twice, nesting bounded so hostile files cannot exhaust the stack.
Decoded parse_state(std::string_view text);

// All twelve members; nested objects of carried-through values keep their keys
// in byte order.
Json to_json(const PersistedState& state);
// The file's bytes: pretty, two-space indent, members in record order, no
// final line feed.
std::string serialize(const PersistedState& state);

// The commands. Load answers the record as JSON (the default state when there
// is no file or it cannot be parsed); save answers null.
bridge::Outcome load_state();
bridge::Outcome save_state(const PersistedState& state);
// The profile folder, or "/" when it is unknown.
std::string default_cwd();

}  // namespace nolvi::state
