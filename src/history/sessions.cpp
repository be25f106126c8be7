// Pricing, project directory names and the per-folder session commands.
#include "history/history.hpp"
#include "history/record.hpp"
#include "history/store.hpp"
#include "history/text.hpp"

#include <nlohmann/json.hpp>

#include <sys/stat.h>

#include <algorithm>
#include <set>

namespace nolvi::history {

using namespace detail;

Prices price_for_model(std::string_view model) {
    std::string lower = to_lower(model);
    if (lower.find("opus") != std::string::npos) return {15.0, 75.0, 18.75, 1.5};
    if (lower.find("haiku") != std::string::npos) return {0.8, 4.0, 1.0, 0.08};
    return {3.0, 15.0, 3.75, 0.3};
}

double transcript_cost(const Tokens& t, const Prices& p) {
    return (((double(t.input) * p.input + double(t.output) * p.output) + double(t.cache_creation) * p.cache_write) +
            double(t.cache_read) * p.cache_read) /
           1'000'000.0;
}

std::string claude_project_dir(std::string_view cwd) {
    std::string out;
    out.reserve(cwd.size());
    for (unsigned char c : cwd) {
        bool alnum = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        if (alnum) out += char(c);
        else if (c < 0x80 || (c & 0xC0) == 0xC0) out += '-';  // one per character, not per byte
        if (c >= 0xF0) out += '-';                            // characters past U+FFFF are two UTF-16 units
    }
    return out;
}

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
    for (auto name : {claude_project_dir(cwd), encode_project_dir(cwd)})
        if (dirs.empty() || dirs.front() != *store + "/" + name) dirs.push_back(*store + "/" + name);
    return dirs;
}

bool is_single_component(std::string_view id) {
    return !id.empty() && id.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

// The transcript of a session: in the first project directory that has it.
std::optional<std::string> find_transcript(std::string_view cwd, std::string_view session_id) {
    if (!is_single_component(session_id)) return std::nullopt;
    for (const auto& dir : project_dirs(cwd)) {
        std::string path = dir + "/" + std::string(session_id) + ".jsonl";
        struct stat st;
        if (stat(path.c_str(), &st) == 0) return path;
    }
    return std::nullopt;
}

}  // namespace

std::vector<std::string> list_claude_sessions(std::string_view cwd) {
    std::vector<DirEntry> entries;
    for (const auto& dir : project_dirs(cwd)) list_dir(dir, Want::times, entries);
    std::erase_if(entries, [](const DirEntry& e) { return !has_jsonl_extension(e.name) || !valid_utf8(e.name); });
    std::stable_sort(entries.begin(), entries.end(),
                     [](const DirEntry& a, const DirEntry& b) { return a.mtime_ns > b.mtime_ns; });
    std::vector<std::string> ids;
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

std::optional<SessionStats> claude_session_stats(std::string_view cwd, std::string_view session_id) {
    auto path = find_transcript(cwd, session_id);
    if (!path) return std::nullopt;
    FileReader reader;
    auto text = reader.read(*path);
    if (!text) return std::nullopt;
    RecordParser parser;
    Record record;
    ConversationTally tally;
    std::optional<std::string> model;
    bool utf8 = for_each_billing_line(*text, [] { return false; }, [&](std::string_view line) {
        if (!parser.parse(line, false, record)) return false;
        if (record.model) model.emplace(*record.model);
        tally.add(record);
        return true;
    });
    if (!utf8 || tally.messages() == 0) return std::nullopt;
    SessionStats stats{tally.sums(), tally.messages(), std::move(model), 0};
    stats.cost_usd = transcript_cost(stats.tokens, price_for_model(stats.model.value_or("")));
    return stats;
}

void to_json(nlohmann::ordered_json& out, const SessionStats& s) {
    out = nlohmann::ordered_json::object();
    out["input_tokens"] = s.tokens.input;
    out["output_tokens"] = s.tokens.output;
    out["cache_creation_tokens"] = s.tokens.cache_creation;
    out["cache_read_tokens"] = s.tokens.cache_read;
    out["message_count"] = s.message_count;
    out["model"] = s.model ? nlohmann::ordered_json(*s.model) : nlohmann::ordered_json(nullptr);
    out["cost_usd"] = s.cost_usd;
}

}  // namespace nolvi::history
