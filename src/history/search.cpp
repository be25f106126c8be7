// Full-text search over every transcript, newest first.
#include "history/history.hpp"
#include "history/record.hpp"
#include "history/store.hpp"
#include "history/text.hpp"

#include <nlohmann/json.hpp>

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
    bool ascii_scan = false; // whole-file folded search finds exactly the matching lines
    bool needs_kelvin = false, needs_dotted_i = false;
};

class Searcher {
public:
    Searcher(const Query& query, std::vector<SearchHit>& hits) : query_(query), hits_(hits) {}

    void search(const Transcript& transcript, std::string_view text, std::size_t budget) {
        transcript_ = &transcript;
        text_ = text;
        cwd_.reset();
        cwd_cursor_ = 0;
        std::size_t found = 0;
        if (use_ascii_scan(text)) {
            std::size_t pos = 0;
            while (found < budget) {
                std::size_t at = find_ascii_folded(text, query_.key, pos);
                if (at == std::string_view::npos) break;
                std::size_t begin = text.rfind('\n', at);
                begin = begin == std::string_view::npos ? 0 : begin + 1;
                std::size_t lf = text.find('\n', at);
                std::size_t end = lf == std::string_view::npos ? text.size() : lf;
                if (lf != std::string_view::npos && end > begin && text[end - 1] == '\r') --end;
                add_hit(text.substr(begin, end - begin));
                ++found;
                if (lf == std::string_view::npos) break;
                pos = lf + 1;
            }
            return;
        }
        for_each_line(text, [&](std::string_view line) {
            if (line.empty() || to_lower(line).find(query_.key) == std::string::npos) return true;
            add_hit(line);
            return ++found < budget;
        });
    }

private:
    // Lower-casing maps U+212A to "k" and U+0130 to "i" + U+0307: the only
    // non-ASCII characters whose lower case holds ASCII. A file holding one
    // that could complete the key is searched line by line.
    bool use_ascii_scan(std::string_view text) const {
        if (!query_.ascii_scan) return false;
        if (query_.needs_kelvin && text.find("\u212A") != std::string_view::npos) return false;
        if (query_.needs_dotted_i && text.find("\u0130") != std::string_view::npos) return false;
        return true;
    }

    // The first cwd at or before `line`, read by parsing lines only while none
    // is known.
    void learn_cwd_up_to(std::string_view line) {
        std::size_t stop = std::size_t(line.data() - text_.data()) + line.size();
        while (!cwd_ && cwd_cursor_ < text_.size() && cwd_cursor_ <= stop) {
            std::size_t lf = text_.find('\n', cwd_cursor_);
            std::size_t end = lf == std::string_view::npos ? text_.size() : lf;
            std::string_view each = text_.substr(cwd_cursor_, end - cwd_cursor_);
            if (lf != std::string_view::npos && !each.empty() && each.back() == '\r') each.remove_suffix(1);
            cwd_cursor_ = end + 1;
            if (!each.empty() && parser_.parse(each, false, record_) &&
                record_.cwd)
                cwd_.emplace(*record_.cwd);
        }
    }

    void add_hit(std::string_view line) {
        learn_cwd_up_to(line);
        bool parsed = parser_.parse(line, true, record_);
        bool has_text = parsed && record_.has_message && record_.content != Record::Content::other;
        SearchHit hit;
        hit.project_dir = transcript_->project_dir;
        hit.cwd = cwd_ ? *cwd_ : transcript_->project_dir;
        hit.session_id = transcript_->session_id;
        hit.snippet = make_snippet(has_text ? std::string_view(record_.text) : line, query_.key, query_.chars);
        if (parsed && record_.timestamp) hit.timestamp.emplace(*record_.timestamp);
        if (parsed && record_.type) hit.role.emplace(*record_.type);
        hits_.push_back(std::move(hit));
    }

    const Query& query_;
    std::vector<SearchHit>& hits_;
    RecordParser parser_;
    Record record_;
    const Transcript* transcript_ = nullptr;
    std::string_view text_;
    std::optional<std::string> cwd_;
    std::size_t cwd_cursor_ = 0;
};

// The search behind both entry points; nullopt once `superseded` answers
// true, which it is asked between files.
template <typename Superseded>
std::optional<std::vector<SearchHit>> search(std::string_view query, std::uint64_t limit, Superseded&& superseded) {
    std::vector<SearchHit> hits;
    if (trim(query).size() < 2) return hits;
    Query q;
    q.key = to_lower(query);
    q.chars = count_chars(query);
    q.ascii_scan = is_ascii(q.key) && q.key.find_first_of("\r\n") == std::string::npos;
    q.needs_kelvin = q.key.find('k') != std::string::npos;
    q.needs_dotted_i = q.key.back() == 'i';

    FileReader reader;
    Searcher searcher(q, hits);
    for (const auto& transcript : enumerate_transcripts()) {
        if (superseded()) return std::nullopt;
        if (hits.size() >= limit) break;
        auto text = reader.read(transcript.path, scan_size_limit);
        if (!text || !valid_utf8(*text)) continue;
        searcher.search(transcript, *text, std::size_t(std::min<std::uint64_t>(limit - hits.size(), SIZE_MAX)));
    }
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
    out["project_dir"] = h.project_dir;
    out["cwd"] = h.cwd;
    out["session_id"] = h.session_id;
    out["snippet"] = h.snippet;
    out["timestamp"] = h.timestamp ? nlohmann::ordered_json(*h.timestamp) : nlohmann::ordered_json(nullptr);
    out["role"] = h.role ? nlohmann::ordered_json(*h.role) : nlohmann::ordered_json(nullptr);
}

}  // namespace nolvi::history
