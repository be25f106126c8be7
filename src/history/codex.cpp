// Codex's conversations: session ids by the names of its files, one thread's
// figures, and the history list's summaries.
#include "history/history.hpp"
#include "history/pricing.hpp"
#include "history/record.hpp"
#include "history/rollout.hpp"
#include "history/store.hpp"
#include "history/text.hpp"

#include <algorithm>

namespace nolvi::history {

using namespace detail;

std::string_view agent_name(Agent agent) { return agent == Agent::codex ? "codex" : "claude"; }

std::optional<Agent> agent_named(std::string_view name) {
    if (name == "claude") return Agent::claude;
    if (name == "codex") return Agent::codex;
    return std::nullopt;
}

std::vector<std::string> list_codex_sessions_since(std::uint64_t after_ms) {
    auto found = enumerate_rollouts();
    // Compared at the file system's resolution: a file written within the
    // millisecond `after_ms` names is kept.
    const __int128 after_ns = __int128(after_ms) * 1'000'000;
    std::vector<std::string> ids;
    for (auto& f : found)
        if (__int128(f.mtime_ns) >= after_ns) ids.push_back(std::move(f.id));
    return ids;
}

namespace {

// Sums and prices one file's responses.
SessionStats figures_of(const Rollout& rollout) {
    SessionStats stats;
    std::vector<std::optional<ModelPricing>> prices;
    for (const auto& m : rollout.models) prices.push_back(ModelPricing::openai(m));
    for (const auto& r : rollout.responses) {
        stats.tokens.input += r.tokens.input;
        stats.tokens.output += r.tokens.output;
        stats.tokens.cache_creation += r.tokens.cache_creation;
        stats.tokens.cache_read += r.tokens.cache_read;
        const auto* pricing = r.model == no_model ? nullptr : &prices[r.model];
        if (pricing && *pricing) stats.cost_usd += response_cost(r.tokens, (*pricing)->at(r.when));
        else stats.cost_known = false;
        if (r.model != no_model) stats.model = rollout.models[r.model];
    }
    stats.message_count = std::uint32_t(rollout.responses.size());
    return stats;
}

struct RolloutScanner {
    FileReader reader;
    RolloutParser parser;
    Rollout rollout;
};

std::optional<ConversationSummary> summarize_rollout(const RolloutFile& file, RolloutScanner& scanner) {
    auto text = scanner.reader.read(file.path, scan_size_limit);
    if (!text || !valid_utf8(*text)) return std::nullopt;
    scanner.parser.read(*text, true, scanner.rollout);
    const Rollout& r = scanner.rollout;
    if (r.responses.empty() && !r.first_message) return std::nullopt;
    ConversationSummary s;
    s.agent = Agent::codex;
    s.session_id = file.id;
    s.cwd = r.cwd;
    s.project_dir = claude_project_dir(r.cwd);
    s.first_message = r.first_message.value_or("");
    auto stats = figures_of(r);
    s.message_count = stats.message_count;
    s.modified_at_ms = file.mtime_ns > 0 ? file.mtime_ns / 1'000'000 : 0;
    s.cost_usd = stats.cost_usd;
    s.cost_known = stats.cost_known;
    return s;
}

}  // namespace

std::optional<SessionStats> codex_session_stats(std::string_view session_id) {
    FileReader reader;
    RolloutParser parser;
    Rollout rollout;
    // A resumed thread goes on in its own file; Codex writes no second file
    // for one id, but a copy would only repeat responses, counted once.
    for (const auto& file : enumerate_rollouts()) {
        if (file.id != session_id) continue;
        auto text = reader.read(file.path, scan_size_limit);
        if (!text || !valid_utf8(*text)) continue;
        parser.read(*text, false, rollout);
        if (rollout.responses.empty()) return std::nullopt;
        return figures_of(rollout);
    }
    return std::nullopt;
}

namespace detail {

std::vector<ConversationSummary> codex_conversations(std::size_t threads) {
    return summarize_in_order<RolloutScanner>(enumerate_rollouts(), threads, summarize_rollout);
}

}  // namespace detail

}  // namespace nolvi::history
