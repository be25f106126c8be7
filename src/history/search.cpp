// Full-text search over what the user and Claude wrote in every transcript,
// newest first.
#include "history/history.hpp"
#include "history/record.hpp"
#include "history/rollout.hpp"
#include "history/store.hpp"
#include "history/text.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>

namespace nolvi::history {

using namespace detail;

namespace {

constexpr std::string_view ellipsis = "\u2026";

// Up to 60 characters before the match and 120 after it, with "…" where the
// message text goes on, LF shown as a space, at most 260 characters.
std::string make_snippet(std::string_view text, std::string_view key, std::size_t query_chars) {
    std::string lower = to_lower(text);
    std::size_t at = lower.find(key);
    std::size_t match = at == std::string::npos ? 0 : count_chars(std::string_view(lower).substr(0, at));
    std::size_t n = count_chars(text);
    std::size_t start = match > 60 ? match - 60 : 0;
    std::size_t end = match + query_chars + 120;
    std::string out;
    if (match > 60) out += ellipsis;
    if (start < n) {
        std::size_t from = first_chars(text, start).size();
        std::size_t to = first_chars(text, std::min(end, n)).size();
        for (char c : text.substr(from, to - from)) out += c == '\n' ? ' ' : c;
    }
    if (end < n) out += ellipsis;
    return std::string(first_chars(out, 260));
}

struct Query {
    std::string key;         // the query lower-cased
    std::size_t chars = 0;   // characters of the query as given
    // A record's text holds the key only where its raw line does, unless the
    // key has a character that JSON escapes (a quote, a backslash, a control
    // character); such a key is looked for in every record.
    bool raw_prefilter = true;
    bool ascii_scan = false; // whole-file folded search finds exactly the candidate lines
    bool needs_kelvin = false, needs_dotted_i = false;
};

// What the user and Claude wrote, as the history shows it: the text of a
// "user" or "assistant" record (by its type: other records, such as Claude
// Code's copies of API requests, may carry a message with a role too),
// commands without their markup. Nothing for the records Claude Code inserts
// itself: caveats flagged isMeta and the summary that opens a compacted
// conversation.
std::optional<std::string> conversation_text(const Record& record) {
    if (record.type != "user" && record.type != "assistant") return std::nullopt;
    if (record.is_meta || record.is_compact_summary || !record.has_message) return std::nullopt;
    if (record.content == Record::Content::other) return std::nullopt;
    if (auto command = command_text(record.text)) return command;
    return record.text;
}

class Searcher {
public:
    Searcher(const Query& query, std::vector<SearchHit>& hits) : query_(query), hits_(hits) {}

    // Adds up to `budget` hits of the transcript, its newest lines first.
    void search(const Transcript& transcript, std::string_view text, std::size_t budget) {
        transcript_ = &transcript;
        text_ = text;
        cwd_.reset();
        cwd_cursor_ = 0;
        collect_candidates(text);
        std::size_t found = 0;
        for (auto line = candidates_.rbegin(); line != candidates_.rend() && found < budget; ++line)
            if (add_hit(*line)) ++found;
    }

    // The same for a Codex session file: its prompts and answers only.
    void search(const RolloutFile& file, std::string_view text, std::size_t budget) {
        collect_candidates(text);
        if (candidates_.empty()) return;
        // Read first: a message's views last only until the parser's next line.
        std::string cwd = rollout_parser_.cwd(text);
        std::size_t found = 0;
        for (auto line = candidates_.rbegin(); line != candidates_.rend() && found < budget; ++line) {
            auto message = rollout_parser_.message(*line);
            if (!message || to_lower(message->text).find(query_.key) == std::string::npos) continue;
            SearchHit hit;
            hit.agent = Agent::codex;
            hit.cwd = cwd;
            hit.project_dir = claude_project_dir(cwd);
            hit.session_id = file.id;
            hit.snippet = make_snippet(message->text, query_.key, query_.chars);
            if (message->timestamp) hit.timestamp.emplace(*message->timestamp);
            hit.role.emplace(message->role);
            hits_.push_back(std::move(hit));
            ++found;
        }
    }

private:
    // The lines that may hold a match, in file order; only they are parsed.
    void collect_candidates(std::string_view text) {
        candidates_.clear();
        if (use_ascii_scan(text)) {
            for (std::size_t pos = 0;;) {
                std::size_t at = find_ascii_folded(text, query_.key, pos);
                if (at == std::string_view::npos) break;
                std::size_t begin = text.rfind('\n', at);
                begin = begin == std::string_view::npos ? 0 : begin + 1;
                std::size_t lf = text.find('\n', at);
                std::size_t end = lf == std::string_view::npos ? text.size() : lf;
                if (lf != std::string_view::npos && end > begin && text[end - 1] == '\r') --end;
                candidates_.push_back(text.substr(begin, end - begin));
                if (lf == std::string_view::npos) break;
                pos = lf + 1;
            }
            return;
        }
        for_each_line(text, [&](std::string_view line) {
            if (!line.empty() && (!query_.raw_prefilter || to_lower(line).find(query_.key) != std::string::npos))
                candidates_.push_back(line);
            return true;
        });
    }

    // Lower-casing maps U+212A to "k" and U+0130 to "i" + U+0307: the only
    // non-ASCII characters whose lower case holds ASCII. A file holding one
    // that could complete the key is searched line by line.
    bool use_ascii_scan(std::string_view text) const {
        if (!query_.ascii_scan) return false;
        if (query_.needs_kelvin && text.find("\u212A") != std::string_view::npos) return false;
        if (query_.needs_dotted_i && text.find("\u0130") != std::string_view::npos) return false;
        return true;
    }

    // The transcript's first cwd, for records that carry none of their own.
    const std::optional<std::string>& transcript_cwd() {
        while (!cwd_ && cwd_cursor_ < text_.size()) {
            std::size_t lf = text_.find('\n', cwd_cursor_);
            std::size_t end = lf == std::string_view::npos ? text_.size() : lf;
            std::string_view each = text_.substr(cwd_cursor_, end - cwd_cursor_);
            if (lf != std::string_view::npos && !each.empty() && each.back() == '\r') each.remove_suffix(1);
            cwd_cursor_ = end + 1;
            if (!each.empty() && cwd_parser_.parse(each, false, cwd_record_) && cwd_record_.cwd)
                cwd_.emplace(*cwd_record_.cwd);
        }
        return cwd_;
    }

    bool add_hit(std::string_view line) {
        if (!parser_.parse(line, true, record_)) return false;
        auto text = conversation_text(record_);
        if (!text || to_lower(*text).find(query_.key) == std::string::npos) return false;
        SearchHit hit;
        hit.project_dir = transcript_->project_dir;
        if (record_.cwd) hit.cwd = *record_.cwd;
        else hit.cwd = transcript_cwd().value_or(transcript_->project_dir);
        hit.session_id = transcript_->session_id;
        hit.snippet = make_snippet(*text, query_.key, query_.chars);
        if (record_.timestamp) hit.timestamp.emplace(*record_.timestamp);
        hit.role.emplace(*record_.type);
        hits_.push_back(std::move(hit));
        return true;
    }

    const Query& query_;
    std::vector<SearchHit>& hits_;
    std::vector<std::string_view> candidates_;
    RecordParser parser_, cwd_parser_;
    RolloutParser rollout_parser_;
    Record record_, cwd_record_;
    const Transcript* transcript_ = nullptr;
    std::string_view text_;
    std::optional<std::string> cwd_;
    std::size_t cwd_cursor_ = 0;
};

// Newest first: ISO-8601 times in UTC compare as text; hits without a time
// keep their place after those with one.
void sort_newest_first(std::vector<SearchHit>& hits) {
    std::stable_sort(hits.begin(), hits.end(), [](const SearchHit& a, const SearchHit& b) {
        if (!a.timestamp || !b.timestamp) return a.timestamp.has_value() && !b.timestamp.has_value();
        return *a.timestamp > *b.timestamp;
    });
}

// The search behind both entry points; nullopt once `superseded` answers
// true, which it is asked between files.
template <typename Superseded>
std::optional<std::vector<SearchHit>> search(std::string_view query, std::uint64_t limit, Superseded&& superseded) {
    std::vector<SearchHit> hits;
    if (trim(query).size() < 2) return hits;
    Query q;
    q.key = to_lower(query);
    q.chars = count_chars(query);
    q.raw_prefilter = std::none_of(q.key.begin(), q.key.end(), [](char c) {
        return c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20;
    });
    q.ascii_scan = q.raw_prefilter && is_ascii(q.key);
    q.needs_kelvin = q.key.find('k') != std::string::npos;
    q.needs_dotted_i = q.key.back() == 'i';

    FileReader reader;
    Searcher searcher(q, hits);
    // Both agents' files, newest first, so that the limit keeps the newest hits.
    auto transcripts = enumerate_transcripts();
    auto rollouts = enumerate_rollouts();
    std::size_t t = 0, r = 0;
    while (t < transcripts.size() || r < rollouts.size()) {
        if (superseded()) return std::nullopt;
        if (hits.size() >= limit) break;
        bool claude = r == rollouts.size() || (t < transcripts.size() && transcripts[t].mtime_ns >= rollouts[r].mtime_ns);
        const std::string& path = claude ? transcripts[t].path : rollouts[r].path;
        auto text = reader.read(path, scan_size_limit);
        auto budget = std::size_t(std::min<std::uint64_t>(limit - hits.size(), SIZE_MAX));
        if (text && valid_utf8(*text)) {
            if (claude) searcher.search(transcripts[t], *text, budget);
            else searcher.search(rollouts[r], *text, budget);
        }
        ++(claude ? t : r);
    }
    sort_newest_first(hits);
    return hits;
}

// Numbers the calls of search_newest, the last one started holds the highest.
std::atomic<std::uint64_t> newest_search{0};

}  // namespace

std::vector<SearchHit> search_conversations(std::string_view query, std::uint64_t limit) {
    return *search(query, limit, [] { return false; });
}

std::optional<std::vector<SearchHit>> search_newest(std::string_view query, std::uint64_t limit) {
    std::uint64_t ticket = ++newest_search;
    return search(query, limit, [ticket] { return newest_search.load(std::memory_order_relaxed) != ticket; });
}

void to_json(nlohmann::ordered_json& out, const SearchHit& h) {
    out = nlohmann::ordered_json::object();
    out["agent"] = agent_name(h.agent);
    out["project_dir"] = h.project_dir;
    out["cwd"] = h.cwd;
    out["session_id"] = h.session_id;
    out["snippet"] = h.snippet;
    out["timestamp"] = h.timestamp ? nlohmann::ordered_json(*h.timestamp) : nlohmann::ordered_json(nullptr);
    out["role"] = h.role ? nlohmann::ordered_json(*h.role) : nlohmann::ordered_json(nullptr);
}

}  // namespace nolvi::history
