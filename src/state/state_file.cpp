#include "state/state_file.hpp"

#include "platform/files.hpp"
#include "platform/folders.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>

namespace nolvi::state {

namespace {

using Ordered = nlohmann::ordered_json;

// Deeper values are refused on load and on save alike, so that every file we
// write can be read back, and the recursive copy and printing of values stay
// far from the end of the stack.
constexpr std::size_t max_depth = 256;

constexpr std::array<std::string_view, 12> state_keys = {
    "layout",  "session_labels", "current_cwd", "sessions",      "sidebar_collapsed", "workspaces",
    "active_workspace_id", "settings", "tasks", "project_order", "collapsed",         "folders"};
constexpr std::array<std::string_view, 8> session_keys = {
    "label", "cwd", "kind", "claude_session_id", "codex_session_id", "color", "folder_id", "workspace_id"};

std::string_view kind_of(const Json& v) {
    switch (v.type()) {
        case Json::value_t::null: return "null";
        case Json::value_t::boolean: return "a boolean";
        case Json::value_t::string: return "a string";
        case Json::value_t::array: return "an array";
        case Json::value_t::object: return "an object";
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
        case Json::value_t::number_float: return "a number";
        default: return "a value";
    }
}

bool deeper_than(const Json& v, std::size_t limit) {
    if (!v.is_structured()) return false;
    if (limit == 0) return true;
    for (const auto& child : v)
        if (deeper_than(child, limit - 1)) return true;
    return false;
}

// Reads members, keeping the first failure as text. `where` names the
// object being read in that text.
class Reader {
public:
    std::string error;

    bool fail(std::string text) {
        error = std::move(text);
        return false;
    }
    bool wrong(const Json& v, std::string_view expected, std::string_view where, std::string_view key) {
        std::string text = "invalid type: " + std::string(kind_of(v)) + ", expected " + std::string(expected) + " at `";
        text += where;
        if (!where.empty()) text += '.';
        text += key;
        return fail(text + "`");
    }
    bool text(const Json& object, std::string_view key, std::string_view where, std::string& out) {
        auto it = object.find(key);
        if (it == object.end()) return fail("missing field `" + std::string(key) + "`" + at(where));
        if (!it->is_string()) return wrong(*it, "a string", where, key);
        out = it->get_ref<const std::string&>();
        return true;
    }
    bool optional_text(const Json& object, std::string_view key, std::string_view where, std::optional<std::string>& out) {
        auto it = object.find(key);
        if (it == object.end() || it->is_null()) return true;
        if (!it->is_string()) return wrong(*it, "a string or null", where, key);
        out = it->get_ref<const std::string&>();
        return true;
    }
    bool any_list(const Json& object, std::string_view key, Json& out) {
        auto it = object.find(key);
        if (it == object.end()) return true;
        if (!it->is_array()) return wrong(*it, "an array", "", key);
        out = *it;
        return true;
    }
    // An object whose members all hold one type, or an array of one type.
    template <typename Out, typename Check>
    bool uniform(const Json& container, std::string_view key, std::string_view expected, Check check, Out& out) {
        for (auto it = container.begin(); it != container.end(); ++it)
            if (!check(*it)) {
                std::string where = std::string(key) + (container.is_array() ? "[" + std::to_string(std::distance(container.begin(), it)) + "]" : "." + it.key());
                return wrong(*it, expected, "", where);
            }
        out = container.template get<Out>();
        return true;
    }

private:
    static std::string at(std::string_view where) { return where.empty() ? "" : " at `" + std::string(where) + "`"; }
};

bool read_session(Reader& r, const Json& v, std::size_t index, PersistedSession& out) {
    const std::string where = "sessions[" + std::to_string(index) + "]";
    if (!v.is_object()) return r.wrong(v, "a session object", "", where);
    return r.text(v, "label", where, out.label) && r.text(v, "cwd", where, out.cwd) && r.text(v, "kind", where, out.kind) &&
           r.optional_text(v, "claude_session_id", where, out.claude_session_id) &&
           r.optional_text(v, "codex_session_id", where, out.codex_session_id) &&
           r.optional_text(v, "color", where, out.color) && r.optional_text(v, "folder_id", where, out.folder_id) &&
           r.optional_text(v, "workspace_id", where, out.workspace_id);
}

bool read_state(Reader& r, const Json& v, PersistedState& out) {
    if (!v.is_object()) return r.fail("invalid type: " + std::string(kind_of(v)) + ", expected a state object");
    if (auto it = v.find("layout"); it != v.end()) out.layout = *it;

    auto labels = v.find("session_labels");
    if (labels == v.end()) return r.fail("missing field `session_labels`");
    if (!labels->is_object()) return r.wrong(*labels, "an object", "", "session_labels");
    if (!r.uniform(*labels, "session_labels", "a string", [](const Json& x) { return x.is_string(); }, out.session_labels))
        return false;

    if (!r.optional_text(v, "current_cwd", "", out.current_cwd)) return false;

    if (auto it = v.find("sessions"); it != v.end()) {
        if (!it->is_array()) return r.wrong(*it, "an array", "", "sessions");
        out.sessions.resize(it->size());
        for (std::size_t i = 0; i < it->size(); ++i)
            if (!read_session(r, (*it)[i], i, out.sessions[i])) return false;
    }
    if (auto it = v.find("sidebar_collapsed"); it != v.end()) {
        if (!it->is_boolean()) return r.wrong(*it, "a boolean", "", "sidebar_collapsed");
        out.sidebar_collapsed = it->get<bool>();
    }
    if (!r.any_list(v, "workspaces", out.workspaces)) return false;
    if (!r.optional_text(v, "active_workspace_id", "", out.active_workspace_id)) return false;
    if (auto it = v.find("settings"); it != v.end()) out.settings = *it;
    if (!r.any_list(v, "tasks", out.tasks)) return false;
    if (auto it = v.find("project_order"); it != v.end()) {
        if (!it->is_array()) return r.wrong(*it, "an array", "", "project_order");
        if (!r.uniform(*it, "project_order", "a string", [](const Json& x) { return x.is_string(); }, out.project_order))
            return false;
    }
    if (auto it = v.find("collapsed"); it != v.end()) {
        if (!it->is_object()) return r.wrong(*it, "an object", "", "collapsed");
        if (!r.uniform(*it, "collapsed", "a boolean", [](const Json& x) { return x.is_boolean(); }, out.collapsed))
            return false;
    }
    return r.any_list(v, "folders", out.folders);
}

// Checks what a parsed value no longer shows: members of the two records
// given twice, and nesting depth before any value is built.
class ShapeCheck final : public nlohmann::json_sax<Json> {
public:
    std::string error;

    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override {
        Role role = frames_.empty() ? Role::root : frames_.back().role == Role::sessions ? Role::session : Role::other;
        return open(role);
    }
    bool start_array(std::size_t) override {
        bool sessions = !frames_.empty() && frames_.back().role == Role::root && frames_.back().key == "sessions";
        return open(sessions ? Role::sessions : Role::other);
    }
    bool end_object() override { return close(); }
    bool end_array() override { return close(); }
    bool key(string_t& key) override {
        Frame& frame = frames_.back();
        if (frame.role == Role::root) {
            frame.key = key;
            return mark(frame, state_keys, key);
        }
        if (frame.role == Role::session) return mark(frame, session_keys, key);
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
        // Drop the library's "[json.exception.parse_error.101] " tag.
        std::string_view what = e.what();
        if (auto tag = what.find("] "); what.starts_with("[json.exception.") && tag != std::string_view::npos)
            what.remove_prefix(tag + 2);
        error = what;
        return false;
    }

private:
    enum class Role { root, sessions, session, other };
    struct Frame {
        Role role;
        unsigned seen = 0;
        std::string key;
    };

    bool open(Role role) {
        if (frames_.size() >= max_depth)
            return fail("nesting deeper than " + std::to_string(max_depth) + " levels");
        frames_.push_back(Frame{role, 0, {}});
        return true;
    }
    bool close() {
        frames_.pop_back();
        return true;
    }
    template <std::size_t N>
    bool mark(Frame& frame, const std::array<std::string_view, N>& keys, const std::string& key) {
        auto found = std::find(keys.begin(), keys.end(), key);
        if (found == keys.end()) return true;
        unsigned bit = 1u << (found - keys.begin());
        if (frame.seen & bit) return fail("duplicate field `" + key + "`");
        frame.seen |= bit;
        return true;
    }
    bool fail(std::string text) {
        error = std::move(text);
        return false;
    }
    std::vector<Frame> frames_;
};

template <typename J>
J optional_string(const std::optional<std::string>& s) {
    return s ? J(*s) : J(nullptr);
}

// One builder for both the answer (sorted keys) and the file (record order).
template <typename J>
J document(const PersistedState& s) {
    J sessions = J::array();
    for (const auto& x : s.sessions)
        sessions.push_back(J{{"label", x.label},
                             {"cwd", x.cwd},
                             {"kind", x.kind},
                             {"claude_session_id", optional_string<J>(x.claude_session_id)},
                             {"codex_session_id", optional_string<J>(x.codex_session_id)},
                             {"color", optional_string<J>(x.color)},
                             {"folder_id", optional_string<J>(x.folder_id)},
                             {"workspace_id", optional_string<J>(x.workspace_id)}});
    J doc = J::object();
    doc["layout"] = J(s.layout);
    doc["session_labels"] = J(s.session_labels);
    doc["current_cwd"] = optional_string<J>(s.current_cwd);
    doc["sessions"] = std::move(sessions);
    doc["sidebar_collapsed"] = s.sidebar_collapsed;
    doc["workspaces"] = J(s.workspaces);
    doc["active_workspace_id"] = optional_string<J>(s.active_workspace_id);
    doc["settings"] = J(s.settings);
    doc["tasks"] = J(s.tasks);
    doc["project_order"] = J(s.project_order);
    doc["collapsed"] = J(s.collapsed);
    doc["folders"] = J(s.folders);
    return doc;
}

struct StatePath {
    std::optional<std::string> path;
    std::string error;
};

// The folder is created on every resolution, so it exists after the first
// load even when nothing is ever saved.
StatePath resolve_path() {
    auto config = platform::config_folder();
    if (!config) return {std::nullopt, "app_config_dir: neither XDG_CONFIG_HOME nor a home folder is known"};
    std::string folder = platform::join_path(*config, "com.quelmark.nolvi");
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) return {std::nullopt, ec.message()};
    return {platform::join_path(folder, "state.json"), {}};
}

void log_line(const std::string& text) {
    std::string line = "[nolvi] " + text + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
}

// Keeps the unreadable file for the user before the interface starts fresh.
void back_up(const std::string& path, const std::string& parse_error) {
    auto now = std::chrono::system_clock::now().time_since_epoch();
    auto seconds = std::max<long long>(0, std::chrono::duration_cast<std::chrono::seconds>(now).count());
    std::string backup = path.substr(0, path.rfind('/') + 1) + "state.json.corrupted-" + std::to_string(seconds);
    std::error_code ec;
    std::filesystem::copy_file(path, backup, std::filesystem::copy_options::overwrite_existing, ec);
    if (ec)
        log_line("state.json parse error: " + parse_error + ". Could not back up (" + ec.message() + "). Starting fresh.");
    else
        log_line("state.json parse error: " + parse_error + ". Backed up to " + backup + ". Starting fresh.");
}

}  // namespace

Decoded decode_state(const Json& value) {
    if (deeper_than(value, max_depth)) return {std::nullopt, "nesting deeper than " + std::to_string(max_depth) + " levels"};
    Reader reader;
    PersistedState state;
    if (!read_state(reader, value, state)) return {std::nullopt, reader.error};
    return {std::move(state), {}};
}

Decoded parse_state(std::string_view text) {
    // The parser would skip a byte order mark; the file must hold JSON only.
    if (text.starts_with("\xEF\xBB\xBF")) return {std::nullopt, "byte order mark before the JSON value"};
    ShapeCheck check;
    if (!Json::sax_parse(text, &check)) return {std::nullopt, check.error};
    return decode_state(Json::parse(text));
}

Json to_json(const PersistedState& state) { return document<Json>(state); }

std::string serialize(const PersistedState& state) {
    // Strings that came through a JSON parser are valid UTF-8; replacing
    // keeps a hand-built record from throwing.
    return document<Ordered>(state).dump(2, ' ', false, Json::error_handler_t::replace);
}

bridge::Outcome load_state() {
    auto where = resolve_path();
    if (!where.path) return bridge::Outcome::fail(where.error);
    struct stat info {};
    if (::stat(where.path->c_str(), &info) != 0) return bridge::Outcome::ok(to_json(PersistedState{}));
    auto read = platform::read_utf8(*where.path);
    if (!read.content) return bridge::Outcome::fail(read.error);
    auto parsed = parse_state(*read.content);
    if (parsed.state) return bridge::Outcome::ok(to_json(*parsed.state));
    back_up(*where.path, parsed.error);
    return bridge::Outcome::ok(to_json(PersistedState{}));
}

bridge::Outcome save_state(const PersistedState& state) {
    auto where = resolve_path();
    if (!where.path) return bridge::Outcome::fail(where.error);
    if (auto error = platform::write_atomic(*where.path, serialize(state))) return bridge::Outcome::fail(*error);
    return bridge::Outcome::ok();
}

std::string default_cwd() {
    if (auto profile = platform::profile_folder()) return platform::lossy_utf8(*profile);
    return "/";
}

}  // namespace nolvi::state
