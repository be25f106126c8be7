#pragma once
// Views over the conversations Claude Code and Codex keep under the user's
// profile folder: session lists, per-conversation figures and pricing,
// full-text search, the history list and the usage report. Nothing here ever
// fails for file reasons: missing, unreadable or malformed files answer an
// empty result or are skipped. The one writer is copy_conversation, which the
// user asks for. Every function is safe to call from several
// threads at once; none keeps state between calls.
#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nolvi::history {

struct Tokens {
    std::uint64_t input = 0;
    std::uint64_t output = 0;
    std::uint64_t cache_creation = 0;
    std::uint64_t cache_read = 0;
    std::uint64_t cache_creation_1h = 0;  // the part of cache_creation kept for an hour
};

// US dollars per million tokens.
struct Prices {
    double input, output, cache_write, cache_read, cache_write_1h;
};

// Prices for model ids the price table does not know: opus when the
// lower-cased id contains "opus", else haiku when it contains "haiku", else
// the default (sonnet) family.
Prices family_prices(std::string_view model);

// Project directory names of a working folder. Claude Code's own rule turns
// every character other than an ASCII letter or digit into "-" (one per UTF-16
// code unit) and cuts a name longer than 200 characters to 200 followed by "-"
// and a hash of the path; the older rule turns only "/", "\" and ":" into "-".
// Transcripts are looked up under the first name, then under the second.
std::string claude_project_dir(std::string_view cwd);
std::string encode_project_dir(std::string_view cwd);

// The agents whose conversations are read.
enum class Agent { claude, codex };
std::string_view agent_name(Agent agent);  // "claude", "codex"
std::optional<Agent> agent_named(std::string_view name);

struct SessionStats {
    Tokens tokens;
    std::uint32_t message_count = 0;
    std::optional<std::string> model;
    double cost_usd = 0;
    // False when a response's model has no known price: cost_usd then holds
    // the priced responses only and is sent as null.
    bool cost_known = true;
};

struct SearchHit {
    Agent agent = Agent::claude;
    std::string project_dir, cwd, session_id, snippet;
    std::optional<std::string> timestamp, role;
};

struct ConversationSummary {
    Agent agent = Agent::claude;
    std::string session_id, cwd, project_dir, first_message;
    std::uint32_t message_count = 0;
    std::int64_t modified_at_ms = 0;
    double cost_usd = 0;
    bool cost_known = true;  // as in SessionStats
};

struct UsageReport {
    struct Total {
        double cost_usd = 0;
        Tokens tokens;
        std::uint32_t messages = 0;
        std::uint32_t unpriced_messages = 0;  // of models without a known price, not in cost_usd
    };
    struct AgentTotal {
        Agent agent = Agent::claude;
        double cost_usd = 0;
        Tokens tokens;
        std::uint32_t messages = 0;
    };
    struct Day {
        std::string date;
        double cost_usd = 0;
        Tokens tokens;
        std::uint32_t messages = 0;
    };
    struct Project {
        std::string project_dir, cwd;
        double cost_usd = 0;
        std::uint64_t input_tokens = 0, output_tokens = 0;
        std::uint32_t messages = 0;
    };
    struct Model {
        std::string model;
        double cost_usd = 0;
        std::uint32_t messages = 0;
        bool priced = true;  // false: its cost is unknown (cost_usd 0)
    };
    Total total;
    std::vector<AgentTotal> per_agent;  // the agents with responses, Claude first
    std::vector<Day> daily;            // by date, ascending
    std::vector<Project> per_project;  // by cost, descending
    std::vector<Model> per_model;      // by cost, descending
};

// Session ids of one working folder, newest transcript first.
std::vector<std::string> list_claude_sessions(std::string_view cwd);
bool claude_session_exists(std::string_view cwd, std::string_view session_id);
// Claude Code resumes a conversation only in the folder it ran in. When that
// folder is gone, the user may continue it in another: the transcript is
// copied (the original is left as it is) to where Claude Code looks for the
// new folder's conversations. Nothing happens when one is there already. The
// error text on failure.
std::optional<std::string> copy_conversation(std::string_view from_cwd, std::string_view session_id,
                                             std::string_view to_cwd);
// Token sums, responses, last model and cost of one transcript; nullopt when
// it cannot be read or holds no billed message.
std::optional<SessionStats> claude_session_stats(std::string_view cwd, std::string_view session_id);

// Transcript lines containing `query` (case-insensitive), newest transcripts
// first, at most `limit` hits.
std::vector<SearchHit> search_conversations(std::string_view query, std::uint64_t limit);
// The same for a search box that searches as the user types: a call
// supersedes the ones still running, which stop before their next file and
// answer nullopt (search_superseded_error is their answer to the page).
std::optional<std::vector<SearchHit>> search_newest(std::string_view query, std::uint64_t limit);
inline constexpr std::string_view search_superseded_error = "search superseded by a newer search";
// Threads the whole-store scans below spread their files over unless told
// otherwise: one per core, up to four. Their answers do not depend on it.
std::size_t scan_threads();

// One summary per conversation, newest first.
std::vector<ConversationSummary> list_all_conversations(std::size_t threads = scan_threads());
// Ids of Codex session files written at or after `after_ms` (Unix time in
// milliseconds), newest first.
std::vector<std::string> list_codex_sessions_since(std::uint64_t after_ms);
// Token sums, responses, last model and cost of one Codex thread, each
// response once (a fork's own only); nullopt when it has no file or no
// billed response.
std::optional<SessionStats> codex_session_stats(std::string_view session_id);
// Both agents' conversations unless `only` names one.
UsageReport compute_usage_stats(std::optional<Agent> only = std::nullopt, std::size_t threads = scan_threads());

// Answers as the bridge sends them.
void to_json(nlohmann::ordered_json& out, const SessionStats& stats);
void to_json(nlohmann::ordered_json& out, const SearchHit& hit);
void to_json(nlohmann::ordered_json& out, const ConversationSummary& summary);
void to_json(nlohmann::ordered_json& out, const UsageReport& report);

}  // namespace nolvi::history
