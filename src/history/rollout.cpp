/*
 * Finds Codex session files and reads them. The sessions folder comes from CODEX_HOME or the
 * profile folder, and enumerate_rollouts walks it a bounded depth for files named with a UUID,
 * newest first by modification time. RolloutParser tells a line's kind from its leading text with
 * peek_kind and parses only the kinds a reader needs. message() yields typed conversation
 * messages, cwd() the working folder, and read() the session's metadata, models and token usage,
 * deduplicated through a SlotIndex.
 */
#include "history/rollout.hpp"

#include "history/day.hpp"
#include "history/json_values.hpp"
#include "history/record.hpp"
#include "history/store.hpp"
#include "history/text.hpp"
#include "platform/folders.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>

namespace nolvi::history::detail {

namespace dom = simdjson::dom;

// The parser reads past each line's end into the FileReader's padding, as in record.cpp.
static_assert(FileReader::padding >= simdjson::SIMDJSON_PADDING);

// A non-empty CODEX_HOME wins; without it and without a profile folder there is no root.
std::optional<std::string> codex_sessions_root() {
    if (const char* home = std::getenv("CODEX_HOME"); home && *home) return std::string(home) + "/sessions";
    auto profile = platform::profile_folder();
    if (!profile) return std::nullopt;
    return *profile + "/.codex/sessions";
}

// The stem must be exactly the 36-character id or end in '-' and the id, with dashes at 8, 13, 18
// and 23 and hex digits of either case elsewhere. The answer views `name`.
std::optional<std::string_view> codex_session_id_from_name(std::string_view name) {
    if (!has_jsonl_extension(name)) return std::nullopt;
    std::string_view stem = stem_of_jsonl(name);
    constexpr std::size_t length = 36;
    // A longer stem without a '-' right before the last 36 characters, such as "ab" then an id, is
    // rejected.
    if (stem.size() < length || (stem.size() > length && stem[stem.size() - length - 1] != '-')) return std::nullopt;
    std::string_view id = stem.substr(stem.size() - length);
    for (std::size_t i = 0; i < length; ++i) {
        bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        char c = id[i];
        bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (dash ? c != '-' : !hex) return std::nullopt;
    }
    return id;
}

namespace {

constexpr int max_depth = 6;

// The root is depth 0 and walk descends only while depth < 6, so directories down to six levels
// below the root are listed. A folder that cannot be listed is passed over.
void walk(const std::string& dir, int depth, std::vector<RolloutFile>& found) {
    std::vector<DirEntry> entries;
    if (!list_dir(dir, Want::times | Want::kinds, entries)) return;
    for (const auto& e : entries) {
        if (e.is_dir) {
            if (depth < max_depth) walk(dir + "/" + e.name, depth + 1, found);
        } else if (auto id = codex_session_id_from_name(e.name)) {
            found.push_back({dir + "/" + e.name, std::string(*id), e.mtime_ns});
        }
    }
}

}  // namespace

std::vector<RolloutFile> enumerate_rollouts() {
    std::vector<RolloutFile> found;
    auto root = codex_sessions_root();
    struct stat st;
    // A missing root gives an empty list rather than a failed walk.
    if (!root || stat(root->c_str(), &st) != 0) return found;
    walk(*root, 0, found);
    // stable_sort keeps the listing order among files with equal times.
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.mtime_ns > b.mtime_ns; });
    return found;
}

namespace {

// Most lines of a session file are the conversation's items and events,
// written as {"timestamp":…,["ordinal":…,]"type":"…","payload":{"type":"…"….
// The kinds are told from the text so that only the lines a reader needs are
// parsed; a line laid out otherwise is parsed to find out.
enum class Kind { session_meta, turn_context, usage_record, token_count, message, other, unknown };

Kind peek_kind(std::string_view line) {
    constexpr std::string_view type_key = "\"type\":\"";
    // Only the first "type":" within 160 bytes is looked at, so a line with the key later counts
    // as unknown and gets parsed.
    std::size_t at = line.substr(0, 160).find(type_key);
    if (at == std::string_view::npos) return Kind::unknown;
    std::string_view rest = line.substr(at + type_key.size());
    auto next_is = [&](std::string_view type) {
        return rest.starts_with(type) && rest.substr(type.size()).starts_with("\",\"payload\":{\"type\":\"");
    };
    auto payload_type = [&](std::string_view type) {
        // Called only after next_is confirmed the connector, so find('"') lands on the quote
        // closing the outer type. Example:
        // ..."type":"event_msg","payload":{"type":"token_count",... yields token_count.
        std::string_view inner = rest.substr(rest.find('"') + std::string_view("\",\"payload\":{\"type\":\"").size());
        return inner.starts_with(type) && inner.substr(type.size()).starts_with("\"");
    };
    if (rest.starts_with("session_meta\"")) return Kind::session_meta;
    if (rest.starts_with("turn_context\"")) return Kind::turn_context;
    if (rest.starts_with("token_usage_record\"")) return Kind::usage_record;
    if (next_is("event_msg")) return payload_type("token_count") ? Kind::token_count : Kind::other;
    if (next_is("response_item")) return payload_type("message") ? Kind::message : Kind::other;
    // These two types laid out otherwise may still be needed, so they are parsed to decide.
    if (rest.starts_with("event_msg\"") || rest.starts_with("response_item\"")) return Kind::unknown;
    return Kind::other;
}

struct Usage {
    Tokens tokens;
    std::uint64_t total = 0;
};

// Codex's counts: input_tokens holds the cached input (and cache writes);
// output_tokens holds the reasoning, which the provider bills as output.
Usage usage_of(dom::element v) {
    // Example: input 1000, cached 300, written 100, output 50 and no total give 600 uncached, 300
    // read, 100 written, 50 output and a total of 1050. The mins keep a cached count above the
    // input from underflowing: cached 1500 with input 1000 gives 1000 read and 0 elsewhere.
    Usage u;
    if (v.type() != dom::element_type::OBJECT) return u;
    std::uint64_t input = 0, cached = 0, written = 0, output = 0;
    std::optional<std::uint64_t> total;
    for (auto [key, value] : dom::object(v)) {
        if (key == "input_tokens") input = token_of(value);
        else if (key == "cached_input_tokens") cached = token_of(value);
        else if (key == "cache_write_input_tokens") written = token_of(value);
        else if (key == "output_tokens") output = token_of(value);
        else if (key == "total_tokens") total = token_of(value);
    }
    u.tokens.cache_read = std::min(cached, input);
    u.tokens.cache_creation = std::min(written, input - u.tokens.cache_read);
    u.tokens.input = input - u.tokens.cache_read - u.tokens.cache_creation;
    u.tokens.output = output;
    u.total = total.value_or(input + output);
    return u;
}

std::optional<dom::element> member(dom::element v, std::string_view key) {
    dom::element out;
    // nullopt when `v` is not an object or lacks the key.
    if (v.type() != dom::element_type::OBJECT || v[key].get(out)) return std::nullopt;
    return out;
}

std::optional<std::string_view> string_member(dom::element v, std::string_view key) {
    auto m = member(v, key);
    return m ? string_of(*m) : std::nullopt;
}

// Texts Codex sends as the user's but the user never typed: the project's
// instructions and the tagged blocks of context (<environment_context>…).
bool is_inserted_context(std::string_view text) {
    text = trim(text);
    if (text.starts_with("# AGENTS.md instructions")) return true;
    if (!text.starts_with('<')) return false;
    std::size_t close = text.find('>');
    if (close == std::string_view::npos) return false;
    std::string_view tag = text.substr(1, close - 1);
    if (tag.empty() || tag.find_first_of(" /<") != std::string_view::npos) return false;
    std::string end = "</" + std::string(tag) + ">";
    return text.ends_with(end);
}

}  // namespace

struct RolloutParser::Impl {
    dom::parser parser;

    std::optional<dom::element> parse(std::string_view line) {
        dom::element doc;
        if (parser.parse(line.data(), line.size(), false).get(doc) || doc.type() != dom::element_type::OBJECT)
            return std::nullopt;
        return doc;
    }
};

RolloutParser::RolloutParser() : impl_(std::make_unique<Impl>()) {}
RolloutParser::~RolloutParser() = default;

// The cheap peek rules out other kinds before the parse. Blocks without a string text are skipped,
// and the texts left are joined with spaces.
std::optional<RolloutMessage> RolloutParser::message(std::string_view line) {
    Kind kind = peek_kind(line);
    if (kind != Kind::message && kind != Kind::unknown) return std::nullopt;
    auto doc = impl_->parse(line);
    if (!doc || string_member(*doc, "type") != "response_item") return std::nullopt;
    auto payload = member(*doc, "payload");
    if (!payload || string_member(*payload, "type") != "message") return std::nullopt;
    auto role = string_member(*payload, "role");
    if (role != "user" && role != "assistant") return std::nullopt;
    // The role is taken from a literal rather than the view into the parsed document.
    RolloutMessage out{role == "user" ? "user" : "assistant", {}, string_member(*doc, "timestamp")};
    if (auto content = member(*payload, "content"); content && content->type() == dom::element_type::ARRAY) {
        for (dom::element block : dom::array(*content)) {
            auto text = string_member(block, "text");
            if (!text) continue;
            if (!out.text.empty()) out.text += ' ';
            out.text += *text;
        }
    }
    // Blank messages and user messages that are inserted context yield nothing.
    if (is_blank(out.text) || (out.role == "user" && is_inserted_context(out.text))) return std::nullopt;
    return out;
}

std::string RolloutParser::cwd(std::string_view text) {
    std::string found;
    for_each_line(text, [&](std::string_view line) {
        Kind kind = peek_kind(line);
        // Only session_meta, turn_context and unknown lines are parsed. The callback answers true
        // until a non-empty cwd has been found; an empty cwd member changes nothing.
        if (kind != Kind::session_meta && kind != Kind::turn_context && kind != Kind::unknown) return true;
        auto doc = impl_->parse(line);
        auto payload = doc ? member(*doc, "payload") : std::nullopt;
        if (auto cwd = payload ? string_member(*payload, "cwd") : std::nullopt) found = *cwd;
        return found.empty();
    });
    return found;
}

void RolloutParser::read(std::string_view text, bool want_first_message, Rollout& out) {
    // Starting from a default Rollout, so nothing from an earlier file remains.
    out = Rollout{};
    // Stays no_model until a turn_context names a model, and each later turn_context replaces it.
    std::uint32_t model = no_model;  // the model of the turn at hand
    auto model_id = [&](std::string_view name) {
        auto it = std::find(out.models.begin(), out.models.end(), name);
        if (it == out.models.end()) it = out.models.emplace(out.models.end(), name);
        return std::uint32_t(it - out.models.begin());
    };
    SlotIndex slots;  // of the file's responses, by key
    // The same rule as ConversationTally: one response per key, keeping the record with the
    // largest token total.
    auto add = [&](CodexResponse response) {
        auto next = std::uint32_t(out.responses.size());
        auto slot = slots.find_or_add(response.key, next);
        if (slot == next) out.responses.push_back(std::move(response));
        else if (token_total(response.tokens) > token_total(out.responses[slot].tokens)) out.responses[slot] = std::move(response);
    };
    // Newer Codex writes each response as a record of its own followed by a
    // counter event repeating it; older Codex writes the counter alone. A
    // counter is therefore billed only when no record came before it, and
    // only when its running total moved (counters are re-emitted).
    std::size_t records_unechoed = 0;
    std::optional<std::uint64_t> last_total;

    for_each_line(text, [&](std::string_view line) {
        if (line.empty()) return true;
        Kind kind = peek_kind(line);
        if (kind == Kind::other) return true;
        // Message lines are parsed only while the first message is still wanted.
        if (kind == Kind::message && !(want_first_message && !out.first_message)) return true;
        auto doc = impl_->parse(line);
        if (!doc) return true;
        auto type = string_member(*doc, "type");
        auto payload = member(*doc, "payload");
        if (!type || !payload || payload->type() != dom::element_type::OBJECT) return true;
        auto timestamp = string_member(*doc, "timestamp");
        auto when = timestamp ? parse_timestamp(*timestamp) : std::nullopt;
        // For each metadata field, the first session_meta that has it wins.
        if (*type == "session_meta") {
            if (out.thread_id.empty())
                if (auto id = string_member(*payload, "id")) out.thread_id = *id;
            if (out.cwd.empty())
                if (auto cwd = string_member(*payload, "cwd")) out.cwd = *cwd;
            if (!out.forked_from)
                if (auto parent = string_member(*payload, "forked_from_id")) out.forked_from.emplace(*parent);
        } else if (*type == "turn_context") {
            if (auto name = string_member(*payload, "model")) model = model_id(*name);
            if (out.cwd.empty())
                if (auto cwd = string_member(*payload, "cwd")) out.cwd = *cwd;
        } else if (*type == "token_usage_record") {
            auto usage = member(*payload, "usage");
            if (!usage) return true;
            Usage used = usage_of(*usage);
            CodexResponse r{used.tokens, model, when, {}};
            // A model named on the record applies to it alone, not to later records.
            if (auto name = string_member(*payload, "model")) r.model = model_id(*name);
            // The "r" and "c" prefixes keep response-id keys apart from the timestamp:total keys
            // of records without an id and of counters.
            if (auto id = string_member(*payload, "response_id")) r.key.append("r").append(*id);
            else r.key.append("c").append(timestamp.value_or("")).append(":").append(std::to_string(used.total));
            add(std::move(r));
            ++records_unechoed;
        } else if (*type == "event_msg" && string_member(*payload, "type") == "token_count") {
            auto info = member(*payload, "info");
            if (!info || info->type() != dom::element_type::OBJECT) return true;
            auto total = member(*info, "total_token_usage");
            auto last = member(*info, "last_token_usage");
            if (!total || !last) return true;
            // Example: a record, then its counter at total 500, is an echo and is skipped. The
            // counter re-emitted at 500 has not moved and is skipped. A lone older counter at 800
            // has moved and is billed with its last_token_usage.
            std::uint64_t running = usage_of(*total).total;
            bool echo = records_unechoed > 0;
            if (echo) --records_unechoed;
            // last_total is updated for echoes too, so a later re-emission of the same total is
            // not billed.
            bool moved = last_total != running;
            last_total = running;
            if (echo || !moved) return true;
            CodexResponse r{usage_of(*last).tokens, model, when, {}};
            r.key.append("c").append(timestamp.value_or("")).append(":").append(std::to_string(running));
            add(std::move(r));
        } else if (*type == "response_item" && want_first_message && !out.first_message) {
            // message() parses the line again with the same parser, which invalidates doc and
            // payload; nothing reads them afterwards. Assistant messages are passed over until a
            // user message gives the first 200 characters.
            auto message = this->message(line);
            if (message && message->role == "user") out.first_message.emplace(first_chars(message->text, 200));
        }
        return true;
    });
}

}  // namespace nolvi::history::detail
