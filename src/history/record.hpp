#pragma once
// One transcript record: the members the history readers use, read in one
// pass with a SIMD JSON parser. Strings point into the parser's buffers and
// the line, valid until the next parse.
#include "history/history.hpp"
#include "history/text.hpp"

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nolvi::history::detail {

struct Record {
    std::optional<std::string_view> type, cwd, timestamp, request_id;
    bool is_meta = false;
    bool is_compact_summary = false;  // the summary that opens a compacted conversation
    bool has_message = false;  // `message` is an object
    std::optional<std::string_view> model, message_id;
    bool has_usage = false;
    Tokens tokens;
    enum class Content { other, string, array } content = Content::other;
    std::string text;  // the message text when asked for: the string, or the blocks' texts joined
};

class RecordParser {
public:
    RecordParser();
    ~RecordParser();
    RecordParser(const RecordParser&) = delete;
    RecordParser& operator=(const RecordParser&) = delete;

    // Parses one line; false when it is not valid JSON or not an object. The
    // line must lie in a FileReader's text, whose padding the parser reads
    // past its end. The message text is read only when `want_text` is set.
    bool parse(std::string_view line, bool want_text, Record& out);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The first offset at or after `from` that starts "usage" or "model" with
// their quotes, or a \u escape (which could spell those names otherwise);
// npos when there is none. `text` must be a FileReader's text.
std::size_t find_usage_or_model(std::string_view text, std::size_t from);

// Calls f(line) for the lines of `text` (split as for_each_line does) that
// may carry message.usage or message.model, and for every non-empty line
// while `every_line()` holds. The others cannot add to a token sum or name a
// model, so the scans skip parsing them.
// Answers whether `text` is valid UTF-8, checking it along the way. f answers
// whether the parser took its line, which the parser does only when the line
// is valid UTF-8, so such lines are not checked twice. What f gathered from a
// text that is not valid UTF-8 must be dropped.
template <typename Every, typename F>
bool for_each_billing_line(std::string_view text, Every&& every_line, F&& f) {
    std::size_t pos = 0;
    std::size_t checked = 0;  // the text before it is valid UTF-8
    while (pos < text.size()) {
        std::size_t start = pos;
        if (!every_line()) {
            std::size_t hint = find_usage_or_model(text, pos);
            if (hint == std::string_view::npos) break;
            // The name comes late in a long record, so the way back is vectorised.
            auto lf = static_cast<const char*>(memrchr(text.data() + pos, '\n', hint - pos));
            start = lf ? std::size_t(lf - text.data()) + 1 : pos;
        }
        std::size_t lf = text.find('\n', start);
        std::size_t end = lf == std::string_view::npos ? text.size() : lf;
        pos = lf == std::string_view::npos ? text.size() : lf + 1;
        if (lf != std::string_view::npos && end > start && text[end - 1] == '\r') --end;
        if (end == start) continue;
        std::string_view line = text.substr(start, end - start);
        if (!valid_utf8(text.substr(checked, start - checked)) || (!f(line) && !valid_utf8(line))) return false;
        checked = end;
    }
    return valid_utf8(text.substr(checked));
}

inline unsigned __int128 token_total(const Tokens& t) {
    return (unsigned __int128)t.input + t.output + t.cache_creation + t.cache_read;
}

// Claude Code writes one API response as several records (one per content
// block) that repeat message.id, requestId and usage; a response must count
// once. Appends the key that tells responses apart: the two ids, or the
// request id alone where there is no message id (a model call of its own).
// False when the record has neither and counts alone.
bool append_response_key(std::string& out, const Record& record);

// Small numbers for keys (responses, names), each given once. The keys are
// kept back to back in one buffer and found through an open-addressing table,
// so a key costs no allocation of its own.
class SlotIndex {
public:
    // The slot already given to `key`, or `next` (recorded) when it is new;
    // `next` is below UINT32_MAX.
    std::uint32_t find_or_add(std::string_view key, std::uint32_t next);
    // Forgets every key. Memory is kept for the next use, except a table far
    // larger than the last use needed, so that clearing stays cheap.
    void clear();

private:
    static constexpr std::uint32_t empty = UINT32_MAX;
    struct Entry {
        std::size_t hash = 0, offset = 0, size = 0;  // the key is keys_.substr(offset, size)
        std::uint32_t slot = empty;
    };
    void grow();

    std::string keys_;
    std::vector<Entry> table_;  // its size a power of two, at most half of it used
    std::size_t used_ = 0;
};

// Token sums, response count and cost of one conversation, over its files,
// each response counted once with its largest record (the last carries the
// final output count) and priced at the model current at that record, as of
// its time. Records without ids count one by one.
class ConversationTally {
public:
    // `model`: the model current in the record's file, if any.
    void add(const Record& record, std::optional<std::string_view> model);
    Tokens sums() const;
    std::uint32_t messages() const { return std::uint32_t(responses_.size()); }
    double cost() const;
    void clear();

private:
    struct Response {
        Tokens tokens;
        std::uint32_t model;  // in models_; UINT32_MAX for none
        std::optional<std::int64_t> when;
    };
    std::vector<Response> responses_;
    std::vector<std::string> models_;
    SlotIndex index_;
    std::string key_;
};

// Adds the billed records of a transcript's text to `tally`, each at the
// model current in that text; answers the text's last model. The text must
// have been checked to be valid UTF-8.
std::optional<std::string> tally_transcript(std::string_view text, RecordParser& parser, Record& record,
                                            ConversationTally& tally);

}  // namespace nolvi::history::detail
