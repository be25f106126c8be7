#include "history/record.hpp"

#include <simdjson.h>

#include "history/day.hpp"
#include "history/json_values.hpp"
#include "history/pricing.hpp"
#include "history/store.hpp"

#include <immintrin.h>

#include <algorithm>
#include <bit>
#include <cstring>

namespace nolvi::history::detail {

namespace dom = simdjson::dom;

// parse passes realloc_if_needed = false, so simdjson reads SIMDJSON_PADDING bytes past the line,
// and those bytes must lie in the FileReader's padding.
static_assert(FileReader::padding >= simdjson::SIMDJSON_PADDING);

namespace {

// Only the keys present are written, and a non-object usage leaves the tokens as the caller zeroed
// them.
void read_usage(dom::element v, Tokens& tokens) {
    if (v.type() != dom::element_type::OBJECT) return;
    for (auto [key, value] : dom::object(v)) {
        if (key == "input_tokens") tokens.input = token_of(value);
        else if (key == "output_tokens") tokens.output = token_of(value);
        else if (key == "cache_creation_input_tokens") tokens.cache_creation = token_of(value);
        else if (key == "cache_read_input_tokens") tokens.cache_read = token_of(value);
        else if (key == "cache_creation" && value.type() == dom::element_type::OBJECT) {
            // Reset on each cache_creation object, so one without the 1h key gives 0 even after an
            // earlier one.
            tokens.cache_creation_1h = 0;
            for (auto [k, v] : dom::object(value))
                if (k == "ephemeral_1h_input_tokens") tokens.cache_creation_1h = token_of(v);
        }
    }
}

// A string is copied whole. In an array, the string texts of object blocks are joined with single
// spaces, skipping other blocks: [{"text":"a"},{"type":"image"},{"text":"b"}] gives "a b". A later
// non-string "text" in one block clears an earlier string one.
void read_content(dom::element v, Record& out) {
    out.text.clear();
    if (v.type() == dom::element_type::STRING) {
        out.content = Record::Content::string;
        out.text.assign(std::string_view(v));
        return;
    }
    if (v.type() != dom::element_type::ARRAY) {
        out.content = Record::Content::other;
        return;
    }
    out.content = Record::Content::array;
    bool first = true;
    for (dom::element block : dom::array(v)) {
        if (block.type() != dom::element_type::OBJECT) continue;
        std::optional<std::string_view> text;
        for (auto [key, value] : dom::object(block))
            if (key == "text") text = string_of(value);
        if (!text) continue;
        if (!first) out.text += ' ';
        out.text += *text;
        first = false;
    }
}

// Clears every member read_message and read_model_call can set, so a line without a message
// carries nothing over from the previous line.
void reset_message(Record& out) {
    out.has_message = false;
    out.model.reset();
    out.message_id.reset();
    out.has_usage = false;
    out.tokens = {};
    out.content = Record::Content::other;
    out.text.clear();
}

// Members are read in order and a repeated one replaces the earlier value,
// `message` included.
void read_message(dom::element v, bool want_text, Record& out) {
    // Resetting first makes a repeated `message` replace the earlier one completely, not merge
    // with it.
    reset_message(out);
    if (v.type() != dom::element_type::OBJECT) return;
    out.has_message = true;
    for (auto [key, value] : dom::object(v)) {
        if (key == "model") out.model = string_of(value);
        else if (key == "id") out.message_id = string_of(value);
        else if (key == "usage") {
            // Set even when usage is not an object, so such a record counts as a response with
            // zero tokens.
            out.has_usage = true;
            out.tokens = {};
            read_usage(value, out.tokens);
        } else if (key == "content" && want_text)
            read_content(value, out);
    }
    // Claude Code writes messages of its own (an interrupted turn, "No
    // response requested.") as assistant records of the model "<synthetic>"
    // with empty usage: no model answered them, nothing was billed.
    if (out.model == "<synthetic>") {
        out.model.reset();
        out.has_usage = false;
        out.tokens = {};
    }
}

// The parser refuses integers beyond 64 bits although they are valid JSON.
// Copies `line` with each of them written as -1, which every member read
// here treats alike (a number that is no token count); false when there is
// none.
bool tame_big_integers(std::string_view line, std::string& out) {
    // Inside a string, a backslash copies itself and the byte after it, so an escaped quote does
    // not end the string and digits in strings stay untouched.
    out.clear();
    bool changed = false, in_string = false;
    for (std::size_t i = 0; i < line.size();) {
        char c = line[i];
        if (in_string) {
            if (c == '\\') out += line[i++];
            else if (c == '"') in_string = false;
            if (i < line.size()) out += line[i++];
            continue;
        }
        // The opening quote falls through to the non-digit branch below, which copies it.
        if (c == '"') in_string = true;
        if (c != '-' && (c < '0' || c > '9')) {
            out += line[i++];
            continue;
        }
        // The scan starts past any minus sign. A lone "-" has no digits and is copied unchanged.
        std::size_t end = i + (c == '-');
        while (end < line.size() && line[end] >= '0' && line[end] <= '9') ++end;
        // A number followed by a fraction or an exponent is left as written.
        bool integer = end == line.size() || (line[end] != '.' && line[end] != 'e' && line[end] != 'E');
        std::string_view digits = line.substr(i + (c == '-'), end - i - (c == '-'));
        bool too_big = false;
        if (integer && !digits.empty()) {
            std::uint64_t n = 0;
            for (char d : digits)
                too_big = too_big || __builtin_mul_overflow(n, 10u, &n) || __builtin_add_overflow(n, std::uint64_t(d - '0'), &n);
            // A negative integer may reach INT64_MAX + 1, the size of INT64_MIN. Example:
            // 18446744073709551615 fits in 64 bits and is kept, while 18446744073709551616
            // overflows and becomes -1.
            too_big = too_big || (c == '-' && n > std::uint64_t(INT64_MAX) + 1);
        }
        if (too_big) {
            out += "-1";
            changed = true;
        } else {
            out.append(line.substr(i, end - i));
        }
        i = end;
    }
    return changed;
}

// A model call Claude Code made on its own (a compaction) is an attachment:
// the request in `sent` (with the model) and the answer in `came` (request id
// and usage, no message id), often in two records.
void read_model_call(dom::element v, Record& out) {
    if (v.type() != dom::element_type::OBJECT) return;
    dom::element type, sent, came;
    // get() answers an error code, nonzero when the member is missing, so each test reads
    // "missing, or of the wrong type".
    if (v["type"].get(type) || type.type() != dom::element_type::STRING || std::string_view(type) != "model_call") return;
    if (!v["sent"].get(sent) && sent.type() == dom::element_type::OBJECT) {
        dom::element model;
        if (!sent["model"].get(model)) out.model = string_of(model);
    }
    if (!v["came"].get(came) && came.type() == dom::element_type::OBJECT) {
        dom::element request, usage;
        if (!came["requestId"].get(request)) out.request_id = string_of(request);
        // As in read_message, any usage member marks the record as billed, whatever its type.
        if (!came["usage"].get(usage)) {
            out.has_usage = true;
            out.tokens = {};
            read_usage(usage, out.tokens);
        }
    }
}

}  // namespace

// One parser is kept across lines so its buffers are reused, and `tamed` is the reused buffer for
// rewritten lines.
struct RecordParser::Impl {
    dom::parser parser;
    std::string tamed;
};

RecordParser::RecordParser() : impl_(std::make_unique<Impl>()) {}
RecordParser::~RecordParser() = default;

bool RecordParser::parse(std::string_view line, bool want_text, Record& out) {
    out.type.reset();
    out.cwd.reset();
    out.timestamp.reset();
    out.request_id.reset();
    out.is_meta = false;
    out.is_compact_summary = false;
    reset_message(out);
    dom::element doc;
    // Parsed in place over the FileReader's padding. The rewritten copy has no such padding, so
    // the retry passes true and lets simdjson copy it into a padded buffer.
    auto error = impl_->parser.parse(line.data(), line.size(), false).get(doc);
    // Retried only on a number error, and only when the copy actually rewrote an integer.
    if (error == simdjson::NUMBER_ERROR && tame_big_integers(line, impl_->tamed))
        error = impl_->parser.parse(impl_->tamed.data(), impl_->tamed.size(), true).get(doc);
    // The record has already been reset, so a rejected line leaves it empty.
    if (error || doc.type() != dom::element_type::OBJECT) return false;
    std::optional<dom::element> attachment;
    for (auto [key, value] : dom::object(doc)) {
        if (key == "type") out.type = string_of(value);
        else if (key == "cwd") out.cwd = string_of(value);
        else if (key == "timestamp") out.timestamp = string_of(value);
        else if (key == "requestId") out.request_id = string_of(value);
        else if (key == "isMeta") out.is_meta = value.type() == dom::element_type::BOOL && bool(value);
        else if (key == "isCompactSummary") out.is_compact_summary = value.type() == dom::element_type::BOOL && bool(value);
        else if (key == "message") read_message(value, want_text, out);
        else if (key == "attachment") attachment = value;
    }
    // Read last so that a model call is not reset by a `message` after it.
    if (attachment && !out.has_message) read_model_call(*attachment, out);
    return true;
}

namespace {

bool is_hint(const char* at) {
    if (at[0] == '\\') return at[1] == 'u';
    return std::memcmp(at, "\"usage\"", 7) == 0 || std::memcmp(at, "\"model\"", 7) == 0;
}

// Candidates: a quote with another six bytes on, or a backslash before "u".
// Reading up to 38 bytes past the text stays in the reader's padding.
struct Sse2 {
    // Bit k is set when p[k] and p[k+6] are both quotes (the two ends of "usage" or "model") or
    // when p[k] is a backslash followed by u. The load at p + 6 reaches p + 21.
    static unsigned candidates(const char* p) {
        const __m128i quote = _mm_set1_epi8('"'), backslash = _mm_set1_epi8('\\'), u = _mm_set1_epi8('u');
        __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        __m128i a1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
        __m128i a6 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 6));
        __m128i hit = _mm_or_si128(_mm_and_si128(_mm_cmpeq_epi8(a, quote), _mm_cmpeq_epi8(a6, quote)),
                                   _mm_and_si128(_mm_cmpeq_epi8(a, backslash), _mm_cmpeq_epi8(a1, u)));
        return unsigned(_mm_movemask_epi8(hit));
    }
};

// The lowest set bit is tried first and then cleared, so the first confirmed candidate is the
// earliest offset. The scalar loop covers the last bytes that do not fill a block.
template <typename L, std::size_t width>
std::size_t find_hint(const char* h, std::size_t n, std::size_t i) {
    for (; i + width <= n; i += width)
        for (unsigned mask = L::candidates(h + i); mask; mask &= mask - 1) {
            std::size_t at = i + unsigned(__builtin_ctz(mask));
            if (is_hint(h + at)) return at;
        }
    for (; i < n; ++i)
        if ((h[i] == '"' || h[i] == '\\') && is_hint(h + i)) return i;
    return std::string_view::npos;
}

// The same scan 32 bytes at a time, compiled whole for AVX2 so that the
// vector code is inlined.
__attribute__((target("avx2"))) std::size_t find_hint_avx2(const char* h, std::size_t n, std::size_t i) {
    // The load at h + i + 6 reaches 37 bytes past i, within the padding described above.
    const __m256i quote = _mm256_set1_epi8('"'), backslash = _mm256_set1_epi8('\\'), u = _mm256_set1_epi8('u');
    for (; i + 32 <= n; i += 32) {
        __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(h + i));
        __m256i a1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(h + i + 1));
        __m256i a6 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(h + i + 6));
        __m256i hit = _mm256_or_si256(_mm256_and_si256(_mm256_cmpeq_epi8(a, quote), _mm256_cmpeq_epi8(a6, quote)),
                                      _mm256_and_si256(_mm256_cmpeq_epi8(a, backslash), _mm256_cmpeq_epi8(a1, u)));
        for (unsigned mask = unsigned(_mm256_movemask_epi8(hit)); mask; mask &= mask - 1) {
            std::size_t at = i + unsigned(__builtin_ctz(mask));
            if (is_hint(h + at)) return at;
        }
    }
    // Fewer than 32 bytes remain, so they are handed to the 16-byte scan and its scalar tail.
    return find_hint<Sse2, 16>(h, n, i);
}

}  // namespace

std::size_t find_usage_or_model(std::string_view text, std::size_t from) {
    // The CPU is queried once and the answer kept in a static.
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2) return find_hint_avx2(text.data(), text.size(), from);
    return find_hint<Sse2, 16>(text.data(), text.size(), from);
}

// The length is written as its eight native bytes. Example: message id "ab" with request id "r"
// gives the length 2, then "ab", then \1, then "r". The all-0xff length used for a request id
// alone would be 2^64 − 1.
bool append_response_key(std::string& out, const Record& record) {
    // Length-prefixed so that no pair of ids can spell another pair; a
    // request id alone is marked by a length no id has.
    if (record.message_id) {
        std::uint64_t length = record.message_id->size();
        out.append(reinterpret_cast<const char*>(&length), sizeof length);
        out += *record.message_id;
        if (record.request_id) {
            out += '\1';
            out += *record.request_id;
        }
        return true;
    }
    if (!record.request_id) return false;
    out.append(sizeof(std::uint64_t), '\xff');
    out += *record.request_id;
    return true;
}

// `next` must not be UINT32_MAX, which marks empty entries. Growing before the insert keeps at
// most half the table used, so linear probing always reaches an empty entry.
std::uint32_t SlotIndex::find_or_add(std::string_view key, std::uint32_t next) {
    // An empty table (size 0) grows to 16 on the first key, since (0 + 1) · 2 > 0.
    if ((used_ + 1) * 2 > table_.size()) grow();
    std::size_t hash = std::hash<std::string_view>{}(key), mask = table_.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        Entry& e = table_[i];
        if (e.slot == empty) {
            e = {hash, keys_.size(), key.size(), next};
            keys_ += key;
            ++used_;
            return next;
        }
        // The stored hash is compared before the key bytes, so most mismatches skip the string
        // comparison.
        if (e.hash == hash && std::string_view(keys_).substr(e.offset, e.size) == key) return e.slot;
    }
}

// Entries are re-placed by their stored hashes, so no key is hashed again, and their offsets into
// keys_ stay valid.
void SlotIndex::grow() {
    std::vector<Entry> old(std::max<std::size_t>(16, table_.size() * 2));
    old.swap(table_);
    std::size_t mask = table_.size() - 1;
    for (const Entry& e : old) {
        if (e.slot == empty) continue;
        std::size_t i = e.hash & mask;
        while (table_[i].slot != empty) i = (i + 1) & mask;
        table_[i] = e;
    }
}

void SlotIndex::clear() {
    keys_.clear();
    // Example: 100 keys fit in 256 entries, so a 4096-entry table shrinks to 256, while a
    // 128-entry table keeps its size and is only emptied.
    std::size_t fits = std::bit_ceil(std::max<std::size_t>(16, used_ * 2));
    table_.assign(std::min(table_.size(), fits), Entry{});
    used_ = 0;
}

// Records without usage are ignored. Records with no ids get a fresh slot each, and on equal token
// totals the earlier record stays.
void ConversationTally::add(const Record& record, std::optional<std::string_view> model) {
    if (!record.has_usage) return;
    std::uint32_t m = UINT32_MAX;
    if (model) {
        // The model list is searched from its end, since the model just used is the likeliest.
        // Example: in {a, b}, b is found at rbegin, giving rend − rbegin − 1 = 1.
        auto found = std::find(models_.rbegin(), models_.rend(), *model);
        m = std::uint32_t(found == models_.rend() ? models_.size() : models_.rend() - found - 1);
        if (found == models_.rend()) models_.emplace_back(*model);
    }
    Response response{record.tokens, m, record.timestamp ? parse_timestamp(*record.timestamp) : std::nullopt};
    auto next = std::uint32_t(responses_.size());
    auto slot = next;
    key_.clear();
    if (append_response_key(key_, record)) slot = index_.find_or_add(key_, next);
    if (slot == next) responses_.push_back(response);
    else if (token_total(record.tokens) > token_total(responses_[slot].tokens)) responses_[slot] = response;
}

Tokens ConversationTally::sums() const {
    Tokens sum;
    for (const auto& r : responses_) {
        sum.input += r.tokens.input;
        sum.output += r.tokens.output;
        sum.cache_creation += r.tokens.cache_creation;
        sum.cache_read += r.tokens.cache_read;
        sum.cache_creation_1h += r.tokens.cache_creation_1h;
    }
    return sum;
}

// One ModelPricing is built per distinct model per call, not per response. Responses with no model
// are priced as the empty id.
double ConversationTally::cost() const {
    std::vector<ModelPricing> pricing;
    pricing.reserve(models_.size());
    for (const auto& m : models_) pricing.emplace_back(m);
    const ModelPricing unnamed("");
    double cost = 0;
    for (const auto& r : responses_)
        cost += response_cost(r.tokens, (r.model == UINT32_MAX ? unnamed : pricing[r.model]).at(r.when));
    return cost;
}

std::optional<std::string> tally_transcript(std::string_view text, RecordParser& parser, Record& record,
                                            ConversationTally& tally) {
    std::optional<std::string> model;
    // every_line is always false, so only hinted lines are parsed. The UTF-8 answer is dropped
    // because the text must already be valid.
    for_each_billing_line(text, [] { return false; }, [&](std::string_view line) {
        if (!parser.parse(line, false, record)) return false;
        // A record's own model applies to it and to the records after it that name none.
        if (record.model) model.emplace(*record.model);
        tally.add(record, model);
        return true;
    });
    return model;
}

// key_ keeps its capacity, and index_ keeps memory as its clear() allows.
void ConversationTally::clear() {
    responses_.clear();
    models_.clear();
    index_.clear();
}

}  // namespace nolvi::history::detail
