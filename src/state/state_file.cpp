/*
 * Reads, checks, normalizes and writes the interface's state.json. Loading resolves the path under
 * the config folder and, once per run, removes temporary files left by writes that were cut short.
 * It then parses in two passes: ShapeCheck, a SAX pass that catches record members given twice and
 * excess depth, and then a full parse checked against the state_members and session_members
 * tables. The same tables drive normalize, which fills defaults and drops unknown members, and
 * serialize, which prints records in table order and every other object sorted by key. Saves run
 * either on the caller's thread or on one lazily started writer thread that writes only the latest
 * snapshot.
 */
#include "state/state_file.hpp"

#include "platform/files.hpp"
#include "platform/folders.hpp"
#include "platform/utf8.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

namespace nolvi::state {

namespace {

// Deeper values are refused on load and on save alike, so that every file we
// write can be read back, and the recursive checking and printing of values
// stay far from the end of the stack.
constexpr std::size_t max_depth = 256;

// What a member may hold.
enum class Kind {
    any,            // any JSON value, null included
    text,           // a string
    optional_text,  // a string or null
    flag,           // a boolean
    list,           // an array of any values
    text_list,      // an array of strings
    text_map,       // an object of strings
    flag_map,       // an object of booleans
    sessions,       // an array of session records
};

// One entry of a record table. Its position in the table also picks its bit in ShapeCheck's `seen`
// mask, so a table can hold no more members than `unsigned` has bits.
struct Member {
    std::string_view key;
    Kind kind;
    // A record that lacks a required member is refused by check_record. Any other absent member is
    // filled in from absent().
    bool required = false;
};

// The two records, members in the order they are written.
constexpr Member state_members[] = {
    {"layout", Kind::any},
    {"session_labels", Kind::text_map, true},
    {"current_cwd", Kind::optional_text},
    {"sessions", Kind::sessions},
    {"sidebar_collapsed", Kind::flag},
    {"workspaces", Kind::list},
    {"active_workspace_id", Kind::optional_text},
    {"settings", Kind::any},
    {"tasks", Kind::list},
    {"project_order", Kind::text_list},
    {"collapsed", Kind::flag_map},
    {"folders", Kind::list},
    // The other machines added, by ssh destination.
    {"machines", Kind::text_list},
};
// Applied to each element of the state's `sessions` array, both by check_value and by ShapeCheck's
// session frames.
constexpr Member session_members[] = {
    {"label", Kind::text, true},
    {"cwd", Kind::text, true},
    {"kind", Kind::text, true},
    {"claude_session_id", Kind::optional_text},
    {"codex_session_id", Kind::optional_text},
    {"color", Kind::optional_text},
    {"folder_id", Kind::optional_text},
    {"workspace_id", Kind::optional_text},
    // The live session the record was saved from, so that a page that starts
    // while it still runs shows it instead of starting it twice.
    {"id", Kind::optional_text},
    // Why its program could not start or resume, and which kind of problem
    // that was; a pane whose conversation failed to resume is not started
    // again on its own.
    {"start_error", Kind::optional_text},
    {"start_problem", Kind::optional_text},
    // The ssh destination of the machine it ran on; null for this one.
    {"machine", Kind::optional_text},
};
using Members = std::span<const Member>;

// The value a reader takes for an absent member.
Json absent(Kind kind) {
    // Every text member in the tables is required, so after check_state the null fallback here
    // serves only `any` and `optional_text` members.
    switch (kind) {
        case Kind::flag: return false;
        case Kind::list:
        case Kind::text_list:
        case Kind::sessions: return Json::array();
        case Kind::text_map:
        case Kind::flag_map: return Json::object();
        default: return nullptr;
    }
}

// --- Checking ---

std::string_view kind_of(const Json& v) {
    // Names the type that was found, for the "invalid type: …, expected …" texts. The three number
    // types read alike.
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

// A member's name in error texts: sessions[2].cwd, session_labels.id.
std::string path_of(std::string_view parent, std::string_view key) {
    // An empty parent yields the key alone, as for top-level members. A bracketed key takes no
    // dot, so parent `sessions` and key `[2]` give `sessions[2]`, and then key `cwd` gives
    // `sessions[2].cwd`.
    if (parent.empty()) return std::string(key);
    return std::string(parent) + (key.starts_with('[') ? "" : ".") + std::string(key);
}

// For example, a number among the session labels gives: invalid type: a number, expected a string
// at `session_labels.id`.
std::string invalid(const Json& v, std::string_view expected, std::string_view parent, std::string_view key) {
    return "invalid type: " + std::string(kind_of(v)) + ", expected " + std::string(expected) + " at `" +
           path_of(parent, key) + "`";
}

// True when containers nest more than `limit` levels deep, counting v itself; scalars add no
// level. With limit 1, [1] passes, while for [[1]] the inner array is reached with limit 0 and
// fails.
bool deeper_than(const Json& v, std::size_t limit) {
    if (!v.is_structured()) return false;
    if (limit == 0) return true;
    for (const auto& child : v)
        if (deeper_than(child, limit - 1)) return true;
    return false;
}

// Declared ahead because check_value recurses into session records through it.
std::optional<std::string> check_record(const Json& v, Members members, std::string_view parent, std::string_view key);

// Every element of an array, or every member of an object, holds one type.
template <typename Test>
std::optional<std::string> check_each(const Json& v, std::string_view expected, std::string_view key, Test test) {
    // Here `key` is the container's whole path, used as the parent of each element. Elements are
    // named `[i]` in arrays or by their own key in objects, and only the first offender is
    // reported, e.g. `project_order[3]`.
    std::size_t index = 0;
    for (auto it = v.begin(); it != v.end(); ++it, ++index)
        if (!test(*it)) return invalid(*it, expected, key, v.is_array() ? "[" + std::to_string(index) + "]" : it.key());
    return std::nullopt;
}

// Answers the first problem found, or nothing. Only the string lists, the maps and sessions look
// inside their value; `any` and `list` accept contents unseen, which is how generic JSON passes
// through.
std::optional<std::string> check_value(const Json& v, Kind kind, std::string_view parent, std::string_view key) {
    auto is_string = [](const Json& x) { return x.is_string(); };
    auto is_boolean = [](const Json& x) { return x.is_boolean(); };
    switch (kind) {
        case Kind::any: return std::nullopt;
        case Kind::text:
            if (v.is_string()) return std::nullopt;
            return invalid(v, "a string", parent, key);
        case Kind::optional_text:
            if (v.is_string() || v.is_null()) return std::nullopt;
            return invalid(v, "a string or null", parent, key);
        case Kind::flag:
            if (v.is_boolean()) return std::nullopt;
            return invalid(v, "a boolean", parent, key);
        case Kind::list:
            if (v.is_array()) return std::nullopt;
            return invalid(v, "an array", parent, key);
        case Kind::text_list:
            if (!v.is_array()) return invalid(v, "an array", parent, key);
            return check_each(v, "a string", path_of(parent, key), is_string);
        case Kind::text_map:
            if (!v.is_object()) return invalid(v, "an object", parent, key);
            return check_each(v, "a string", path_of(parent, key), is_string);
        case Kind::flag_map:
            if (!v.is_object()) return invalid(v, "an object", parent, key);
            return check_each(v, "a boolean", path_of(parent, key), is_boolean);
        // Each element is checked as a whole session record, so a third session without `cwd`
        // reads: missing field `cwd` at `sessions[2]`.
        case Kind::sessions: {
            if (!v.is_array()) return invalid(v, "an array", parent, key);
            const std::string where = path_of(parent, key);
            for (std::size_t i = 0; i < v.size(); ++i)
                if (auto error = check_record(v[i], session_members, where, "[" + std::to_string(i) + "]")) return error;
            return std::nullopt;
        }
    }
    // Reached only for a value outside the enum's listed kinds.
    return std::nullopt;
}

// Walks the table rather than the object, so unknown members are never looked at. The first member
// with a wrong type ends the walk with its error.
std::optional<std::string> check_record(const Json& v, Members members, std::string_view parent, std::string_view key) {
    // check_state refuses a non-object at the top level before calling this, so in practice this
    // text only appears for elements of `sessions`.
    if (!v.is_object()) return invalid(v, "a session object", parent, key);
    const std::string where = path_of(parent, key);
    for (const auto& m : members) {
        auto it = v.find(m.key);
        if (it == v.end()) {
            // The top-level record has an empty path, so its message names the field alone.
            if (m.required) return "missing field `" + std::string(m.key) + "`" + (where.empty() ? "" : " at `" + where + "`");
            continue;
        }
        if (auto error = check_value(*it, m.kind, where, m.key)) return error;
    }
    return std::nullopt;
}

// Checks what a parsed value no longer shows: members of the two records
// given twice, and nesting depth before any value is built.
class ShapeCheck final : public nlohmann::json_sax<Json> {
public:
    // The reason given by the first refused event. It is set just before a callback returns false,
    // and that return stops sax_parse.
    std::string error;

    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    // The outermost object, when the value starts with one, is the state record. An object
    // directly inside the sessions array is a session record. Duplicates are not tracked in any
    // other object.
    bool start_object(std::size_t) override {
        Role role = frames_.empty() ? Role::root : frames_.back().role == Role::sessions ? Role::session : Role::other;
        return open(role);
    }
    bool start_array(std::size_t) override {
        // The root frame's `key` still holds the key read just before this value, so only the
        // value of the root's `sessions` member opens a sessions frame.
        bool sessions = !frames_.empty() && frames_.back().role == Role::root && frames_.back().key == "sessions";
        return open(sessions ? Role::sessions : Role::other);
    }
    bool end_object() override { return close(); }
    bool end_array() override { return close(); }
    // The root frame remembers its latest key so that start_array can recognise the `sessions`
    // value. Keys in frames of the other role pass unchecked.
    bool key(string_t& key) override {
        Frame& frame = frames_.back();
        if (frame.role == Role::root) {
            frame.key = key;
            return mark(frame, state_members, key);
        }
        if (frame.role == Role::session) return mark(frame, session_members, key);
        return true;
    }
    // Returning false makes sax_parse answer false, so parse_state reports this text and never
    // calls Json::parse on text the parser rejects.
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

    // Refuses the container that would open level 257. That is the same limit deeper_than applies
    // on save, so whatever is written can be read back.
    bool open(Role role) {
        if (frames_.size() >= max_depth) return fail("nesting deeper than " + std::to_string(max_depth) + " levels");
        frames_.push_back(Frame{role, 0, {}});
        return true;
    }
    bool close() {
        frames_.pop_back();
        return true;
    }
    // Keys not in the table are ignored, so unknown members may repeat. In a session record, `cwd`
    // is index 1 and takes bit 2; a second `cwd` in that record finds bit 2 already set and fails.
    bool mark(Frame& frame, Members members, const std::string& key) {
        auto found = std::find_if(members.begin(), members.end(), [&](const Member& m) { return m.key == key; });
        if (found == members.end()) return true;
        unsigned bit = 1u << (found - members.begin());
        if (frame.seen & bit) return fail("duplicate field `" + key + "`");
        frame.seen |= bit;
        return true;
    }
    bool fail(std::string text) {
        error = std::move(text);
        return false;
    }
    // One frame per open container, outermost first; the vector's size is the current depth.
    std::vector<Frame> frames_;
};

// --- Writing ---

// Escapes as JSON requires and nothing more: text stays UTF-8.
void append_string(std::string& out, std::string_view s) {
    // Bytes that need no escape are copied as runs in one append, and the run is flushed before
    // each escaped byte. Bytes at 0x80 and above pass unchanged, so UTF-8 stays as written.
    out += '"';
    std::size_t run = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        auto c = static_cast<unsigned char>(s[i]);
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        out.append(s.data() + run, i - run);
        run = i + 1;
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default: {
                static constexpr char hex[] = "0123456789abcdef";
                const char escape[] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 0xF]};
                out.append(escape, sizeof escape);
            }
        }
    }
    // The tail after the last escaped byte, or the whole text when nothing needed escaping.
    out.append(s.data() + run, s.size() - run);
    out += '"';
}

// Each line break is followed by `indent` spaces. Each nesting level adds two.
void new_line(std::string& out, int indent) {
    out += '\n';
    out.append(static_cast<std::size_t>(indent), ' ');
}

template <typename Number>
void append_number(std::string& out, Number n) {
    // 24 chars hold any 64-bit integer in decimal (at most 20 characters, sign included), so
    // to_chars has room here.
    char buffer[24];
    auto end = std::to_chars(buffer, buffer + sizeof buffer, n).ptr;
    out.append(buffer, end);
}

// Elements one per line, each printed by `element` at indent + 2.
template <typename Element>
void print_array(std::string& out, const Json& array, int indent, Element element) {
    // An empty array stays on one line as [], as an empty object prints {}.
    if (array.empty()) {
        out += "[]";
        return;
    }
    out += '[';
    bool first = true;
    for (const auto& item : array) {
        if (!first) out += ',';
        first = false;
        new_line(out, indent + 2);
        element(item);
    }
    new_line(out, indent);
    out += ']';
}

// Pretty JSON at `indent`, the members of every object sorted by key in
// byte order, whatever order they arrived in.
void print(std::string& out, const Json& v, int indent) {
    switch (v.type()) {
        case Json::value_t::object: {
            const auto& object = v.get_ref<const Json::object_t&>();
            if (object.empty()) {
                out += "{}";
                return;
            }
            // Pointers to the members are sorted instead of copies. The order depends only on the
            // keys, so equal values print to equal bytes.
            std::vector<const Json::object_t::value_type*> members;
            members.reserve(object.size());
            for (const auto& member : object) members.push_back(&member);
            // std::string compares as unsigned bytes.
            std::sort(members.begin(), members.end(), [](auto a, auto b) { return a->first < b->first; });
            out += '{';
            bool first = true;
            for (const auto* member : members) {
                if (!first) out += ',';
                first = false;
                new_line(out, indent + 2);
                append_string(out, member->first);
                out += ": ";
                print(out, member->second, indent + 2);
            }
            new_line(out, indent);
            out += '}';
            return;
        }
        case Json::value_t::array:
            print_array(out, v, indent, [&](const Json& element) { print(out, element, indent + 2); });
            return;
        case Json::value_t::string: append_string(out, v.get_ref<const std::string&>()); return;
        case Json::value_t::boolean: out += v.get<bool>() ? "true" : "false"; return;
        case Json::value_t::number_integer: append_number(out, v.get<std::int64_t>()); return;
        case Json::value_t::number_unsigned: append_number(out, v.get<std::uint64_t>()); return;
        // Only floats are left to the library's dump; both integer types go through to_chars
        // above.
        case Json::value_t::number_float: out += v.dump(); return;
        // Null, and any other type such as binary, prints as null.
        default: out += "null"; return;
    }
}

// A record's listed members in their order; unknown members are dropped.
void print_record(std::string& out, const Json& v, Members members, int indent) {
    // Every table member is printed, absent ones with their defaults, so the file holds all
    // members. Session elements go back through print_record so that they follow session_members
    // order rather than the sorted order of print.
    out += '{';
    for (std::size_t i = 0; i < members.size(); ++i) {
        const Member& m = members[i];
        if (i) out += ',';
        new_line(out, indent + 2);
        append_string(out, m.key);
        out += ": ";
        auto it = v.find(m.key);
        if (it == v.end()) print(out, absent(m.kind), indent + 2);
        else if (m.kind == Kind::sessions)
            print_array(out, *it, indent + 2,
                        [&](const Json& session) { print_record(out, session, session_members, indent + 4); });
        else print(out, *it, indent + 2);
    }
    new_line(out, indent);
    out += '}';
}

// Builds as a value the same shape that print_record writes: table members only, absent ones
// defaulted, each session rebuilt against session_members. It iterates `sessions` as an array of
// records, which check_state guarantees.
Json normalize_record(const Json& v, Members members) {
    Json out = Json::object();
    for (const auto& m : members) {
        auto it = v.find(m.key);
        Json& slot = out[std::string(m.key)];
        if (it == v.end()) {
            slot = absent(m.kind);
        } else if (m.kind == Kind::sessions) {
            slot = Json::array();
            for (const auto& session : *it) slot.push_back(normalize_record(session, session_members));
        } else {
            slot = *it;
        }
    }
    return out;
}

// Either the path, or the text saying why none could be resolved.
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
    // An existing folder is no error here, so only a real failure to create it ends the
    // resolution.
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
    // Whole seconds since the epoch, clamped at zero for a clock set before it. A second backup in
    // the same second overwrites the first. The file is copied, not moved, so it stays in place
    // until a save replaces it.
    auto now = std::chrono::system_clock::now().time_since_epoch();
    auto seconds = std::max<long long>(0, std::chrono::duration_cast<std::chrono::seconds>(now).count());
    // rfind('/') + 1 keeps the folder and its slash. With no slash, npos + 1 wraps to 0 and the
    // backup name stands alone.
    std::string backup = path.substr(0, path.rfind('/') + 1) + "state.json.corrupted-" + std::to_string(seconds);
    std::error_code ec;
    std::filesystem::copy_file(path, backup, std::filesystem::copy_options::overwrite_existing, ec);
    if (ec)
        log_line("state.json parse error: " + parse_error + ". Could not back up (" + ec.message() + "). Starting fresh.");
    else
        log_line("state.json parse error: " + parse_error + ". Backed up to " + backup + ". Starting fresh.");
}

// A write that a crash or kill cut short leaves its temporary file behind.
void remove_leftover_temps(const std::string& path) {
    // Removes each entry in the state folder whose name starts with the state file's name plus
    // ".tmp-". If the folder cannot be listed, ec is set and the loop runs zero times.
    const auto folder = std::filesystem::path(path).parent_path();
    const std::string prefix = std::filesystem::path(path).filename().string() + ".tmp-";
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        if (!entry.path().filename().string().starts_with(prefix)) continue;
        std::error_code removing;
        // remove answers false without an error when the entry is already gone; that case is not
        // logged.
        if (!std::filesystem::remove(entry.path(), removing) && removing)
            log_line("failed to remove " + entry.path().string() + ": " + removing.message());
    }
}

// One thread writes the file, so saving never waits for the disk on the
// caller's thread. Created on the first save; its destructor (at exit)
// writes what is still waiting.
class Writer {
public:
    using Done = std::function<void(bridge::Outcome)>;

    // stopping_ is set under the lock so run cannot miss it between its check and its wait. run
    // still writes a pending snapshot before returning, so the last save reaches the disk at exit.
    ~Writer() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        if (thread_.joinable()) thread_.join();
    }

    // Replaces any snapshot that run has not taken yet, but keeps every callback; all of them get
    // the outcome of the next write. The thread starts on the first call.
    void save(std::shared_ptr<const Json> state, Done done) {
        {
            std::lock_guard lock(mutex_);
            latest_ = std::move(state);
            waiting_.push_back(std::move(done));
            if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
        }
        wake_.notify_one();
    }

    // Returns once no snapshot is pending and no write is in flight. A snapshot handed over by
    // another thread during the wait extends it.
    void wait() {
        std::unique_lock lock(mutex_);
        written_.wait(lock, [&] { return !latest_ && !writing_; });
    }

private:
    // Takes the snapshot and all its callbacks together under the lock, then writes and answers
    // with the lock released, so save can queue a newer snapshot meanwhile.
    void run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [&] { return stopping_ || latest_; });
            if (!latest_) return;  // stopping, nothing left to write
            auto state = std::move(latest_);
            auto done = std::move(waiting_);
            waiting_.clear();
            // Keeps wait() blocked during the write, when latest_ is already empty but the file is
            // not yet written.
            writing_ = true;
            lock.unlock();
            auto outcome = save_state(*state);
            // Callbacks run on this thread without the lock held, so a callback that calls save
            // again only queues the next write.
            for (auto& answer : done) answer(outcome);
            lock.lock();
            writing_ = false;
            written_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable written_;
    std::shared_ptr<const Json> latest_;
    std::vector<Done> waiting_;
    bool writing_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

// A function-local static, built on the first save or wait and destroyed at exit, when its
// destructor writes what is pending.
Writer& writer() {
    static Writer instance;
    return instance;
}

}  // namespace

// Depth is checked first, so the recursive checks never walk a value nested beyond max_depth.
std::optional<std::string> check_state(const Json& value) {
    if (deeper_than(value, max_depth)) return "nesting deeper than " + std::to_string(max_depth) + " levels";
    if (!value.is_object()) return "invalid type: " + std::string(kind_of(value)) + ", expected a state object";
    return check_record(value, state_members, "", "");
}

Parsed parse_state(std::string_view text) {
    // The parser would skip a byte order mark; the file must hold JSON only.
    if (text.starts_with("\xEF\xBB\xBF")) return {std::nullopt, "byte order mark before the JSON value"};
    ShapeCheck check;
    // The SAX pass builds no value. Only after it succeeds is the text parsed into one, so
    // Json::parse runs only on text the same parser has already accepted.
    if (!Json::sax_parse(text, &check)) return {std::nullopt, check.error};
    Json value = Json::parse(text);
    if (auto error = check_state(value)) return {std::nullopt, *error};
    return {std::move(value), {}};
}

Json normalize(const Json& state) { return normalize_record(state, state_members); }

std::string serialize(const Json& state) {
    std::string out;
    // Reserves 64 KiB up front; a larger state still grows the string as needed.
    out.reserve(64 * 1024);
    print_record(out, state, state_members, 0);
    return out;
}

bridge::Outcome load_state() {
    auto where = resolve_path();
    if (!where.path) return bridge::Outcome::fail(where.error);
    // Once per run, before this run's first save can have a write in flight.
    static std::once_flag cleaned;
    std::call_once(cleaned, [&] { remove_leftover_temps(*where.path); });
    struct stat info {};
    // Any stat failure, not only a missing file, counts as no file and answers the default state.
    if (::stat(where.path->c_str(), &info) != 0) return bridge::Outcome::ok(normalize(Json::object()));
    auto read = platform::read_utf8(*where.path);
    // A file that exists but cannot be read as UTF-8 fails the command instead of being backed up.
    if (!read.content) return bridge::Outcome::fail(read.error);
    auto parsed = parse_state(*read.content);
    if (parsed.state) return bridge::Outcome::ok(normalize(*parsed.state));
    // Text that does not parse, or has the wrong shape, is copied aside and the default state is
    // answered, so the interface still starts.
    back_up(*where.path, parsed.error);
    return bridge::Outcome::ok(normalize(Json::object()));
}

// Serializes the whole state on every call, and answers write_atomic's error text as the failure.
bridge::Outcome save_state(const Json& state) {
    auto where = resolve_path();
    if (!where.path) return bridge::Outcome::fail(where.error);
    if (auto error = platform::write_atomic(*where.path, serialize(state))) return bridge::Outcome::fail(*error);
    return bridge::Outcome::ok();
}

void save_state_later(std::shared_ptr<const Json> state, std::function<void(bridge::Outcome)> done) {
    writer().save(std::move(state), std::move(done));
}

void wait_for_saves() { writer().wait(); }

bridge::Outcome set_state_aside() {
    auto where = resolve_path();
    if (!where.path) return bridge::Outcome::fail(where.error);
    // Waits for saves already handed over first, so none of them lands after the rename.
    wait_for_saves();
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    // Local time to the second; the loop below tells apart two files set aside in the same second.
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d-%H%M%S", &local);
    std::string aside = *where.path + ".unreadable-" + stamp;
    // Never over an earlier one: each is somebody's data.
    std::error_code ec;
    // symlink_status counts any entry as taken, a dangling link included. The first clash appends
    // -2, then -3, and so on.
    for (int n = 2; std::filesystem::exists(std::filesystem::symlink_status(aside, ec)); ++n)
        aside = *where.path + ".unreadable-" + stamp + "-" + std::to_string(n);
    // errno is read right after a failed rename, for the message.
    if (::rename(where.path->c_str(), aside.c_str()) != 0)
        return bridge::Outcome::fail("failed to move " + *where.path + " aside: " + std::strerror(errno));
    log_line("moved the unreadable state file aside to " + aside);
    return bridge::Outcome::ok(aside);
}

// Also creates the folder, as every resolution does.
bridge::Outcome state_path() {
    auto where = resolve_path();
    if (!where.path) return bridge::Outcome::fail(where.error);
    return bridge::Outcome::ok(*where.path);
}

std::string default_cwd() {
    if (auto profile = platform::profile_folder()) return platform::lossy_utf8(*profile);
    return "/";
}

}  // namespace nolvi::state
