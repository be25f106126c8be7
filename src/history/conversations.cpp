// The history list: one summary per conversation, newest first.
#include "history/history.hpp"
#include "history/record.hpp"
#include "history/store.hpp"
#include "history/text.hpp"

#include <nlohmann/json.hpp>

namespace nolvi::history {

using namespace detail;

namespace {

// What one scanning thread reuses from file to file.
struct Scanner {
    FileReader reader;
    RecordParser parser;
    Record record;
    ConversationTally tally;
};

std::optional<ConversationSummary> summarize(const Transcript& t, Scanner& scanner) {
    auto& [reader, parser, record, tally] = scanner;
    auto text = reader.read(t.path, scan_size_limit);
    if (!text) return std::nullopt;
    tally.clear();
    std::optional<std::string> cwd, model;
    std::optional<std::string> first_message;
    auto every_line = [&] { return !cwd || !first_message; };
    bool utf8 = for_each_billing_line(*text, every_line, [&](std::string_view line) {
        if (!parser.parse(line, !first_message, record)) return false;
        if (!cwd && record.cwd) cwd.emplace(*record.cwd);
        // Claude Code opens most transcripts with a caveat flagged isMeta
        // that the user never typed; it is not the first message.
        if (!first_message && record.type == "user" && !record.is_meta) {
            std::string_view cut = first_chars(record.text, 200);
            if (!is_blank(cut)) first_message.emplace(cut);
        }
        if (record.model) model.emplace(*record.model);
        tally.add(record);
        return true;
    });
    if (!utf8 || (tally.messages() == 0 && !first_message)) return std::nullopt;
    ConversationSummary s;
    s.session_id = t.session_id;
    s.cwd = cwd ? *cwd : t.project_dir;
    s.project_dir = t.project_dir;
    s.first_message = first_message.value_or("");
    s.message_count = tally.messages();
    s.modified_at_ms = t.mtime_ns > 0 ? t.mtime_ns / 1'000'000 : 0;
    s.cost_usd = transcript_cost(tally.sums(), price_for_model(model.value_or("")));
    return s;
}

}  // namespace

std::vector<ConversationSummary> list_all_conversations() {
    auto transcripts = enumerate_transcripts();
    std::vector<Scanner> scanners(scan_threads());
    std::vector<std::optional<ConversationSummary>> found(transcripts.size());
    std::vector<ConversationSummary> out;
    run_in_order(
        transcripts.size(), scanners.size(),
        [&](std::size_t i, std::size_t thread) { found[i] = summarize(transcripts[i], scanners[thread]); },
        [&](std::size_t i) {
            if (found[i]) out.push_back(std::move(*found[i]));
        });
    return out;
}

void to_json(nlohmann::ordered_json& out, const ConversationSummary& s) {
    out = nlohmann::ordered_json::object();
    out["session_id"] = s.session_id;
    out["cwd"] = s.cwd;
    out["project_dir"] = s.project_dir;
    out["first_message"] = s.first_message;
    out["message_count"] = s.message_count;
    out["modified_at_ms"] = s.modified_at_ms;
    out["cost_usd"] = s.cost_usd;
}

}  // namespace nolvi::history
