// Pricing, project directory names and the per-folder session commands.
#include "history/history.hpp"
#include "history/record.hpp"
#include "history/store.hpp"
#include "history/text.hpp"
#include "platform/files.hpp"

#include <nlohmann/json.hpp>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <set>

namespace nolvi::history {

using namespace detail;

namespace {

// The string hash of Java and of Claude Code's own code: h = 31·h + c over
// the UTF-16 code units, wrapping at 32 bits; its absolute value in base 36.
std::string folder_name_hash(std::string_view path) {
    // Unsigned 32-bit arithmetic makes the wrap well defined; for example "ab" gives 97·31 + 98 =
    // 3105.
    std::uint32_t h = 0;
    auto add = [&](std::uint32_t unit) { h = h * 31 + unit; };
    std::size_t length;
    for (std::size_t i = 0; i < path.size(); i += length) {
        // The call sets `length` to the bytes it consumed, which is how `i` moves forward.
        char32_t cp = platform::decode_utf8(path, i, length);
        if (cp == platform::not_a_char) cp = 0xFFFD;  // as the path would read as a JavaScript string
        // A code point past U+FFFF adds its UTF-16 surrogate pair: U+1F600 adds 0xD83D and then
        // 0xDE00.
        if (cp > 0xFFFF) {
            add(0xD800 + ((cp - 0x10000) >> 10));
            add(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            add(cp);
        }
    }
    // Reading the bits as int32 gives Java's signed result, and widening to int64 before negating
    // keeps -2147483648 from overflowing.
    std::int64_t value = std::int32_t(h);
    auto magnitude = std::uint64_t(value < 0 ? -value : value);
    std::string digits;
    do {
        // Each digit goes in front, so the most significant digit comes first; the do-while gives
        // "0" for a hash of zero.
        digits.insert(digits.begin(), "0123456789abcdefghijklmnopqrstuvwxyz"[magnitude % 36]);
        magnitude /= 36;
    } while (magnitude);
    return digits;
}

}  // namespace

// ASCII letters and digits stay and every other character becomes one "-" per UTF-16 unit, so
// "/home/a.b" gives "-home-a-b". Continuation bytes (10xxxxxx) add nothing and lead bytes add one.
std::string claude_project_dir(std::string_view cwd) {
    std::string out;
    out.reserve(cwd.size());
    for (unsigned char c : cwd) {
        bool alnum = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        if (alnum) out += char(c);
        else if (c < 0x80 || (c & 0xC0) == 0xC0) out += '-';  // one per character, not per byte
        if (c >= 0xF0) out += '-';                            // characters past U+FFFF are two UTF-16 units
    }
    // Claude Code keeps long names short enough for any file system.
    constexpr std::size_t longest = 200;
    // A name over 200 bytes keeps its first 200, then "-" and the hash of the whole cwd, so long
    // paths that share those 200 bytes differ by their hash.
    if (out.size() > longest) out = out.substr(0, longest) + "-" + folder_name_hash(cwd);
    return out;
}

// Only "/", "\" and ":" become "-"; dots and non-ASCII bytes stay, so "C:\x.y" gives "C--x.y".
std::string encode_project_dir(std::string_view cwd) {
    std::string out(cwd);
    for (char& c : out)
        if (c == '/' || c == '\\' || c == ':') c = '-';
    return out;
}

namespace {

// The project directories that may hold a folder's transcripts, Claude Code's
// own name first. A NUL would cut the path short and name another folder.
std::vector<std::string> project_dirs(std::string_view cwd) {
    std::vector<std::string> dirs;
    auto store = transcript_store();
    if (!store || cwd.empty() || cwd.find('\0') != std::string_view::npos) return dirs;
    // When both encodings agree, as for "/home/ab", the folder is listed once.
    for (auto name : {claude_project_dir(cwd), encode_project_dir(cwd)})
        if (dirs.empty() || dirs.front() != *store + "/" + name) dirs.push_back(*store + "/" + name);
    return dirs;
}

// An empty id, or one with "/", "\" or NUL, is refused, so the id names a file directly in the
// project directory; the explicit length 3 keeps the NUL in the set.
bool is_single_component(std::string_view id) {
    return !id.empty() && id.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

// The transcript of a session: in the first project directory that has it.
std::optional<std::string> find_transcript(std::string_view cwd, std::string_view session_id) {
    if (!is_single_component(session_id)) return std::nullopt;
    for (const auto& dir : project_dirs(cwd)) {
        std::string path = dir + "/" + std::string(session_id) + ".jsonl";
        struct stat st;
        // stat only tells that the path exists; it may be any kind of file.
        if (stat(path.c_str(), &st) == 0) return path;
    }
    return std::nullopt;
}

}  // namespace

std::vector<std::string> list_claude_sessions(std::string_view cwd) {
    std::vector<DirEntry> entries;
    // A project directory that cannot be listed adds nothing.
    for (const auto& dir : project_dirs(cwd)) list_dir(dir, Want::times, entries);
    std::erase_if(entries, [](const DirEntry& e) {
        return !has_jsonl_extension(e.name) || is_subagent_transcript(e.name) || !valid_utf8(e.name);
    });
    // The sort is stable and the ids are deduplicated below by first appearance, so an id found in
    // both directories takes the place of its newer file.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const DirEntry& a, const DirEntry& b) { return a.mtime_ns > b.mtime_ns; });
    std::vector<std::string> ids;
    // These views point into `entries`' names, which outlive the set.
    std::set<std::string_view> seen;
    for (const auto& e : entries) {
        std::string_view id = stem_of_jsonl(e.name);
        if (seen.insert(id).second) ids.emplace_back(id);
    }
    return ids;
}

bool claude_session_exists(std::string_view cwd, std::string_view session_id) {
    return find_transcript(cwd, session_id).has_value();
}

std::optional<std::string> copy_conversation(std::string_view from_cwd, std::string_view session_id,
                                             std::string_view to_cwd) {
    // A session already at the target counts as success: nothing is overwritten and no message is
    // returned.
    if (claude_session_exists(to_cwd, session_id)) return std::nullopt;
    auto from = find_transcript(from_cwd, session_id);
    if (!from) return "no conversation " + std::string(session_id) + " in " + std::string(from_cwd);
    auto targets = project_dirs(to_cwd);
    if (targets.empty()) return "no folder for the conversation of " + std::string(to_cwd);
    auto read = platform::read_bytes(*from);
    if (!read.content) return "copy failed: " + read.error;
    std::error_code error;
    // Only the first target, Claude Code's own name, is created and written to.
    std::filesystem::create_directories(targets.front(), error);
    if (error) return "copy failed: " + error.message();
    std::string to = targets.front() + "/" + std::string(session_id) + ".jsonl";
    if (auto failed = platform::write_atomic(to, *read.content)) return "copy failed: " + *failed;
    return std::nullopt;
}

std::optional<SessionStats> claude_session_stats(std::string_view cwd, std::string_view session_id) {
    auto path = find_transcript(cwd, session_id);
    if (!path) return std::nullopt;
    FileReader reader;
    RecordParser parser;
    Record record;
    ConversationTally tally;
    std::optional<std::string> model;  // the transcript's last, else the last in its other files
    // False only when the file cannot be read or is not valid UTF-8; its model replaces
    // `last_model` only when the tally finds one.
    auto tally_file = [&](const std::string& file, std::optional<std::string>& last_model) {
        auto text = reader.read(file);
        if (!text || !valid_utf8(*text)) return false;
        if (auto m = tally_transcript(*text, parser, record, tally)) last_model = std::move(m);
        return true;
    };
    // An unreadable main transcript gives no stats, but unreadable side files are skipped.
    if (!tally_file(*path, model)) return std::nullopt;
    std::vector<std::string> side_files;
    // Dropping ".jsonl" (6 characters) gives the session folder beside the transcript.
    list_side_files(path->substr(0, path->size() - 6), side_files);
    std::optional<std::string> side_model;
    for (const auto& file : side_files) tally_file(file, side_model);
    // A readable transcript with no counted messages still gives nullopt.
    if (tally.messages() == 0) return std::nullopt;
    if (!model) model = std::move(side_model);
    return SessionStats{tally.sums(), tally.messages(), std::move(model), tally.cost()};
}

void to_json(nlohmann::ordered_json& out, const SessionStats& s) {
    out = nlohmann::ordered_json::object();
    out["input_tokens"] = s.tokens.input;
    out["output_tokens"] = s.tokens.output;
    out["cache_creation_tokens"] = s.tokens.cache_creation;
    out["cache_read_tokens"] = s.tokens.cache_read;
    out["message_count"] = s.message_count;
    out["model"] = s.model ? nlohmann::ordered_json(*s.model) : nlohmann::ordered_json(nullptr);
    // An unknown cost is written as null rather than 0.
    out["cost_usd"] = s.cost_known ? nlohmann::ordered_json(s.cost_usd) : nlohmann::ordered_json(nullptr);
}

}  // namespace nolvi::history
