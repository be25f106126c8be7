// The history list: one summary per conversation, newest first.
#include "history/history.hpp"
#include "history/record.hpp"
#include "history/store.hpp"
#include "history/text.hpp"

#include <nlohmann/json.hpp>

namespace nolvi::history {

using namespace detail;

std::vector<ConversationSummary> list_all_conversations() {
    std::vector<ConversationSummary> out;
    FileReader reader;
    RecordParser parser;
    Record record;
    ConversationTally tally;
    for (const auto& t : enumerate_transcripts()) {
        auto text = reader.read(t.path, scan_size_limit);
        if (!text || !valid_utf8(*text)) continue;
        tally.clear();
        std::optional<std::string> cwd, model;
        std::optional<std::string> first_message;
        auto every_line = [&] { return !cwd || !first_message; };
        for_each_billing_line(*text, every_line, [&](std::string_view line) {
            if (!parser.parse(line, !first_message, record)) return;
            if (!cwd && record.cwd) cwd.emplace(*record.cwd);
            // Claude Code opens most transcripts with a caveat flagged isMeta
            // that the user never typed; it is not the first message.
            if (!first_message && record.type == "user" && !record.is_meta) {
                std::string_view cut = first_chars(record.text, 200);
                if (!is_blank(cut)) first_message.emplace(cut);
            }
            if (record.model) model.emplace(*record.model);
            tally.add(record);
        });
        if (tally.messages() == 0 && !first_message) continue;
        ConversationSummary s;
        s.session_id = t.session_id;
        s.cwd = cwd ? *cwd : t.project_dir;
        s.project_dir = t.project_dir;
        s.first_message = first_message.value_or("");
        s.message_count = tally.messages();
        s.modified_at_ms = t.mtime_ns > 0 ? t.mtime_ns / 1'000'000 : 0;
        s.cost_usd = transcript_cost(tally.sums(), price_for_model(model.value_or("")));
        out.push_back(std::move(s));
    }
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
