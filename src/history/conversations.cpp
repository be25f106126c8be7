// The history list: one summary per conversation, newest first.
#include "history/history.hpp"
#include "history/record.hpp"
#include "history/rollout.hpp"
#include "history/store.hpp"
#include "history/text.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <iterator>

namespace nolvi::history {

using namespace detail;

namespace {

// What one scanning thread reuses from file to file.
struct Scanner {
    FileReader reader;
    RecordParser parser;
    Record record;
    ConversationTally tally;
    std::vector<std::string> side_files;
};

std::optional<ConversationSummary> summarize(const Transcript& transcript, Scanner& scanner) {
    // Plain references, not a structured binding: clang 14 (the fuzzing
    // build) cannot capture bindings in the lambdas below.
    auto& reader = scanner.reader;
    auto& parser = scanner.parser;
    auto& record = scanner.record;
    auto& tally = scanner.tally;
    auto& side_files = scanner.side_files;
    auto text = reader.read(transcript.path, scan_size_limit);
    if (!text) return std::nullopt;
    tally.clear();
    std::optional<std::string> cwd, model;
    // The first text the user typed; failing that, the first command, shown
    // without its markup.
    std::optional<std::string> first_message, first_command;
    auto every_line = [&] { return !cwd || !first_message; };
    bool utf8 = for_each_billing_line(*text, every_line, [&](std::string_view line) {
        if (!parser.parse(line, !first_message, record)) return false;
        if (!cwd && record.cwd) cwd.emplace(*record.cwd);
        // Claude Code opens most transcripts with a caveat flagged isMeta
        // that the user never typed; it is not the first message.
        if (!first_message && record.type == "user" && !record.is_meta && !is_blank(first_chars(record.text, 200))) {
            auto command = command_text(record.text);
            if (!command && !record.is_compact_summary) first_message.emplace(first_chars(record.text, 200));
            else if (!first_command && command && !is_blank(*command)) first_command.emplace(first_chars(*command, 200));
            else if (!first_command && !command) first_command.emplace(first_chars(record.text, 200));
        }
        if (record.model) model.emplace(*record.model);
        tally.add(record, model);
        return true;
    });
    if (!utf8) return std::nullopt;
    if (!first_message) first_message = std::move(first_command);
    // Subagents and compactions are part of the conversation's cost.
    if (transcript.has_folder) {
        side_files.clear();
        list_side_files(transcript.folder(), side_files);
        for (const auto& file : side_files) {
            auto side = reader.read(file, scan_size_limit);
            if (side && valid_utf8(*side)) tally_transcript(*side, parser, record, tally);
        }
    }
    if (tally.messages() == 0 && !first_message) return std::nullopt;
    ConversationSummary s;
    s.session_id = transcript.session_id;
    s.cwd = cwd ? *cwd : transcript.project_dir;
    s.project_dir = transcript.project_dir;
    s.first_message = first_message.value_or("");
    s.message_count = tally.messages();
    s.modified_at_ms = transcript.mtime_ns > 0 ? transcript.mtime_ns / 1'000'000 : 0;
    s.cost_usd = tally.cost();
    return s;
}

}  // namespace

std::vector<ConversationSummary> list_all_conversations(std::size_t threads) {
    auto out = summarize_in_order<Scanner>(enumerate_transcripts(), threads, summarize);
    // Both lists come newest first; Claude's first of equal times.
    auto codex = codex_conversations(threads);
    std::vector<ConversationSummary> both;
    both.reserve(out.size() + codex.size());
    std::merge(std::make_move_iterator(out.begin()), std::make_move_iterator(out.end()), std::make_move_iterator(codex.begin()),
               std::make_move_iterator(codex.end()), std::back_inserter(both),
               [](const auto& a, const auto& b) { return a.modified_at_ms > b.modified_at_ms; });
    return both;
}

void to_json(nlohmann::ordered_json& out, const ConversationSummary& s) {
    out = nlohmann::ordered_json::object();
    out["agent"] = agent_name(s.agent);
    out["session_id"] = s.session_id;
    out["cwd"] = s.cwd;
    out["project_dir"] = s.project_dir;
    out["first_message"] = s.first_message;
    out["message_count"] = s.message_count;
    out["modified_at_ms"] = s.modified_at_ms;
    out["cost_usd"] = s.cost_known ? nlohmann::ordered_json(s.cost_usd) : nlohmann::ordered_json(nullptr);
}

}  // namespace nolvi::history
