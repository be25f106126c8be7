#pragma once
// The interface's persistent state in state.json. Only the outer shape is
// checked: the members of PersistedState and of each PersistedSession. What
// the interface keeps inside workspaces, tasks, settings, folders and the
// layout is carried through as generic JSON.
#include "bridge/outcome.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace nolvi::state {

using Json = bridge::Json;

// Why `value` is not a PersistedState (a missing required member, a wrong
// type or a null where none is allowed, nesting too deep); nothing when it is
// one. Unknown members are allowed and ignored.
std::optional<std::string> check_state(const Json& value);

// File text parsed as a PersistedState: exactly one JSON value, checked as
// above, and no member of the two records given twice.
struct Parsed {
    std::optional<Json> state;
    std::string error;
};
Parsed parse_state(std::string_view text);

// The functions below take a value that passed check_state.

// All twelve members, absent ones filled with their defaults, unknown ones
// left out (sessions likewise).
Json normalize(const Json& state);
// The file's bytes: members in record order, two-space indent, the members
// of nested objects sorted by key in byte order, no final line feed.
std::string serialize(const Json& state);

// The commands. Load answers the normalized state (the default state when
// there is no file or it cannot be parsed); save answers null.
bridge::Outcome load_state();
bridge::Outcome save_state(const Json& state);

// Saves on the writer thread: `done` is called there once this snapshot or a
// newer one is on disk, or with the error of that write. Snapshots waiting
// for the disk are replaced by newer ones; only the latest is written.
void save_state_later(std::shared_ptr<const Json> state, std::function<void(bridge::Outcome)> done);
// Blocks until every snapshot handed over so far is on disk (or failed).
void wait_for_saves();

// Moves an unreadable state file aside to a dated name, so that saving can
// start fresh; answers the new path.
bridge::Outcome set_state_aside();
// Where the state file lives.
bridge::Outcome state_path();
// The profile folder, or "/" when it is unknown.
std::string default_cwd();

}  // namespace nolvi::state
