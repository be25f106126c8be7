/*
 * Maps a pane id to its files in the hook folder and turns what the hooks wrote there into JSON
 * for the page. Every path goes through pane_file, which refuses an id that is_pane_id rejects, so
 * a file name is always a UUID plus a fixed suffix. An unreadable or malformed file becomes a
 * discarded value in read_json and null in each reader. read_pane_state combines the three
 * readers; pane_of_file and remove_pane_files_except go the other way, from file names back to
 * pane ids.
 */
#include "agent/pane_files.hpp"

#include "platform/files.hpp"
#include "platform/folders.hpp"
#include "platform/utf8.hpp"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>

namespace nolvi::agent {

namespace {

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

bool all_hex(std::string_view s) { return std::all_of(s.begin(), s.end(), is_hex); }

// The 8-4-4-4-12 layout: hyphens at offsets 8, 13, 18 and 23 and hex digits elsewhere, as in
// 01234567-89ab-cdef-0123-456789abcdef; any other length fails at once.
bool hyphenated(std::string_view s) {
    if (s.size() != 36) return false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
        if (hyphen ? s[i] != '-' : !is_hex(s[i])) return false;
    }
    return true;
}

// Null when the id is not a UUID or there is no profile folder; otherwise, for the suffix
// ".state", <profile>/.claude/nolvi/<id>.state.
std::optional<std::string> pane_file(const std::string& pane_id, std::string_view suffix) {
    if (!is_pane_id(pane_id)) return std::nullopt;
    auto folder = hook_folder();
    if (!folder) return std::nullopt;
    return platform::join_path(*folder, pane_id + std::string(suffix));
}

// The file's trimmed text as one JSON value, or a discarded value.
Json read_json(const std::optional<std::string>& path) {
    if (!path) return Json::value_t::discarded;
    auto read = platform::read_utf8(*path);
    if (!read.content) return Json::value_t::discarded;
    std::string_view text = platform::trim(*read.content);
    // The parser would skip a byte order mark; it is not white space.
    if (text.starts_with("\xEF\xBB\xBF")) return Json::value_t::discarded;
    // The non-throwing parse: malformed text gives a discarded value instead of an exception.
    return Json::parse(text, nullptr, false);
}

// A member of the tool input as text; empty when it is not a string.
std::string_view field(const Json* input, const char* key) {
    if (!input || !input->is_object()) return {};
    auto it = input->find(key);
    if (it == input->end() || !it->is_string()) return {};
    return it->get_ref<const std::string&>();
}

// The url when present (even when it is not a string), else the query.
std::string_view fetch_target(const Json* input) {
    if (!input || !input->is_object()) return {};
    auto it = input->find("url");
    if (it == input->end()) it = input->find("query");
    if (it == input->end() || !it->is_string()) return {};
    return it->get_ref<const std::string&>();
}

// For example "  ls -la\r\necho x" becomes "ls -la": trimmed, cut at the first newline, the
// carriage return of a Windows line ending dropped, then at most 60 characters.
std::string first_line(std::string_view command) {
    std::string_view line = platform::trim(command);
    line = line.substr(0, line.find('\n'));
    if (line.ends_with('\r')) line.remove_suffix(1);
    return std::string(platform::first_chars(line, 60));
}

}  // namespace

// Only a UUID may name a pane file: anything else could name another path.
bool is_pane_id(std::string_view s) {
    // The length picks the form: 32 bare hex digits, 36 hyphenated, 38 the same in braces, 45
    // after the 9-character "urn:uuid:" prefix.
    switch (s.size()) {
        case 32: return all_hex(s);
        case 36: return hyphenated(s);
        case 38: return s.front() == '{' && s.back() == '}' && hyphenated(s.substr(1, 36));
        case 45: return s.starts_with("urn:uuid:") && hyphenated(s.substr(9));
        default: return false;
    }
}

std::optional<std::string> hook_folder() {
    auto profile = platform::profile_folder();
    if (!profile) return std::nullopt;
    return platform::join_path(*profile, ".claude/nolvi");
}

// A missing or non-string field reads as empty, so an Edit without file_path gives just "Editing
// "; a tool not listed gives "Running <name>".
std::string tool_activity_text(const std::string& name, const Json* input) {
    if (name == "Edit" || name == "Write" || name == "NotebookEdit") return "Editing " + short_file_path(field(input, "file_path"));
    if (name == "Read") return "Reading " + short_file_path(field(input, "file_path"));
    if (name == "Bash") return "Running: " + first_line(field(input, "command"));
    if (name == "Grep") return "Searching for \"" + std::string(platform::first_chars(field(input, "pattern"), 40)) + "\"";
    if (name == "Glob") return "Listing " + std::string(field(input, "pattern"));
    if (name == "Task" || name == "Agent") return "Spawning agent";
    if (name == "WebFetch" || name == "WebSearch") return name + " (" + std::string(platform::first_chars(fetch_target(input), 50)) + ")";
    return "Running " + name;
}

std::string short_file_path(std::string_view path) {
    auto last = path.find_last_of("\\/");
    // With no separator, or only a leading one as in "/etc", the path is shown whole.
    if (last == std::string_view::npos || last == 0) return std::string(path);
    auto before = path.find_last_of("\\/", last - 1);
    // Two pieces such as "src/main.cpp" stay as they are. For "/home/u/src/main.cpp", last is 11
    // and before is 7, giving "src/main.cpp".
    if (before == std::string_view::npos) return std::string(path);
    // Either separator splits (an agent on Windows names files with "\\"); the
    // text is shown here, so it joins with this system's.
    return std::string(path.substr(before + 1, last - before - 1)) + "/" + std::string(path.substr(last + 1));
}

Json read_pane_activity(const std::string& pane_id) {
    Json activity = read_json(pane_file(pane_id, ".activity"));
    // Without an object holding a string tool_name there is no activity line: null, not a partial
    // text.
    if (!activity.is_object()) return nullptr;
    auto name = activity.find("tool_name");
    if (name == activity.end() || !name->is_string()) return nullptr;
    auto input = activity.find("tool_input");
    return tool_activity_text(name->get_ref<const std::string&>(), input == activity.end() ? nullptr : &*input);
}

Json read_active_session(const std::string& pane_id) {
    Json active = read_json(pane_file(pane_id, ".active"));
    if (!active.is_object()) return nullptr;
    auto id = active.find("session_id");
    if (id == active.end() || !id->is_string()) return nullptr;
    // The session_id string itself, even when empty; only its absence or another type gives null.
    return *id;
}

void clear_active_session(const std::string& pane_id) {
    // Failure of unlink, including a file already gone, is ignored.
    if (auto path = pane_file(pane_id, ".active")) ::unlink(path->c_str());
}

std::optional<std::string> pane_of_file(std::string_view name) {
    // The name must end in one of the three suffixes with a pane id before it, so "<id>.state.tmp"
    // or "notes.state" belong to no pane.
    for (std::string_view suffix : {".state", ".activity", ".active"}) {
        if (!name.ends_with(suffix)) continue;
        std::string_view id = name.substr(0, name.size() - suffix.size());
        if (is_pane_id(id)) return std::string(id);
    }
    return std::nullopt;
}

void remove_pane_files_except(const std::vector<std::string>& keep) {
    auto folder = hook_folder();
    if (!folder) return;
    // With the error_code overload a missing or unreadable folder does not throw; the loop then
    // finds no entries.
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(*folder, error)) {
        auto pane = pane_of_file(entry.path().filename().string());
        // Files that name no pane stay, as do those of kept panes; a failed removal is skipped.
        if (!pane || std::find(keep.begin(), keep.end(), *pane) != keep.end()) continue;
        std::error_code ignored;
        std::filesystem::remove(entry.path(), ignored);
    }
}

Json read_pane_state(const std::string& pane_id) {
    // Every key is present from the start, so the page always gets the same shape, with null for
    // what is unknown.
    Json answer = {{"id", pane_id}, {"state", nullptr}, {"since_ms", nullptr}, {"detail", nullptr}};
    Json state = read_json(pane_file(pane_id, ".state"));
    if (state.is_object()) {
        auto name = state.find("state");
        auto since = state.find("since_ms");
        auto detail = state.find("detail");
        // since_ms and detail count only alongside a string state; then a missing or non-string
        // detail becomes "" while a non-integer since_ms stays null.
        if (name != state.end() && name->is_string()) {
            answer["state"] = *name;
            if (since != state.end() && since->is_number_integer()) answer["since_ms"] = *since;
            answer["detail"] = detail != state.end() && detail->is_string() ? *detail : Json("");
        }
    }
    // Read from their own files even when .state is absent or invalid.
    answer["activity"] = read_pane_activity(pane_id);
    answer["session_id"] = read_active_session(pane_id);
    return answer;
}

}  // namespace nolvi::agent
