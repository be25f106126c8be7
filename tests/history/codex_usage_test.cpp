// Codex's responses counted once each, priced as the provider bills them, in a
// pane's figures, the history list and the usage report.
#include "fake_store.hpp"
#include "history/history.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

using namespace nolvi::history;
using nolvi::test::fixture;
using nolvi::test::Json;
using nolvi::test::jsonl;
using nolvi::test::TempHome;

namespace {

constexpr const char* thread = "01a281c5-4110-7ca1-865d-743f7c4d7156";
constexpr const char* fork_id = "01a281c5-4963-7702-9020-5a8cf5345a38";

// gpt-5.3-codex: $1.75 per million input, $0.175 cached, $14 output.
double codex53(double input, double cached, double output) {
    // Input includes the cached part, so the cached tokens are first taken out of the full-rate
    // input. For example, 1000 input with 400 cached and 50 output costs (600×1.75 + 400×0.175 +
    // 50×14)/1e6 = (1050 + 70 + 700)/1e6 = 0.00182.
    return ((input - cached) * 1.75 + cached * 0.175 + output * 14) / 1e6;
}

// Codex's home is $CODEX_HOME when set; these tests use the temporary home's .codex.
class CodexHome {
public:
    // The constructor saves any CODEX_HOME the test runner has, so the destructor can put it back.
    CodexHome() {
        if (const char* v = std::getenv("CODEX_HOME")) saved_ = v;
        // If this were not unset, a CODEX_HOME from the outer environment would send every lookup
        // away from the temporary home.
        unsetenv("CODEX_HOME");
    }
    // The destructor restores the variable only when one was saved. A test that sets CODEX_HOME
    // itself must unset it again, as CodexHomeFromTheEnvironment does.
    ~CodexHome() {
        if (saved_) setenv("CODEX_HOME", saved_->c_str(), 1);
    }
    std::string write(const std::string& name, const std::string& content) const {
        // The file goes into a dated folder under sessions, and the call returns the path that
        // home.write gives back.
        return home.write(".codex/sessions/2026/12/17/" + name, content);
    }
    // The home is public, so tests can also write Claude transcripts, or files outside .codex,
    // into the same temporary home.
    TempHome home;

private:
    // This stays empty when CODEX_HOME was not set at construction.
    std::optional<std::string> saved_;
};

// Copies the two recorded rollout files into the sessions folder under their own names. The first
// holds the thread, the second its fork; their names carry the ids thread and fork_id.
void write_real_fixture(const CodexHome& codex) {
    for (const char* name : {"rollout-2026-12-17T02-11-57-01a281c5-4110-7ca1-865d-743f7c4d7156.jsonl",
                             "rollout-2026-12-17T02-11-59-01a281c5-4963-7702-9020-5a8cf5345a38.jsonl"})
        codex.write(name, fixture(std::string("codex-0.177.3/") + name));
}

// A Codex usage object in which input_tokens already counts the cached tokens. That is why
// total_tokens is just input plus output. Cache writes and reasoning tokens are fixed at zero.
Json usage(std::uint64_t input, std::uint64_t cached, std::uint64_t output) {
    return {{"input_tokens", input},
            {"cached_input_tokens", cached},
            {"cache_write_input_tokens", 0},
            {"output_tokens", output},
            {"reasoning_output_tokens", 0},
            {"total_tokens", input + output}};
}

// The session_meta record that opens a rollout. forked_from_id is added only when a parent id is
// given, which marks the session as a fork.
Json meta(const std::string& id, const std::string& forked_from = "") {
    Json payload = {{"id", id}, {"cwd", "/home/user/code/proj"}};
    if (!forked_from.empty()) payload["forked_from_id"] = forked_from;
    return {{"timestamp", "2026-12-17T02:00:00.000Z"}, {"type", "session_meta"}, {"payload", payload}};
}

// Counter events carry no model of their own. In the counters-only cases, this turn_context record
// is what names the model used for pricing.
Json turn(const std::string& model) {
    return {{"timestamp", "2026-12-17T02:00:01.000Z"}, {"type", "turn_context"}, {"payload", {{"model", model}}}};
}

// A counter event: this response's usage and the thread's running total.
Json counter(const std::string& time, const Json& last, const Json& total) {
    return {{"timestamp", time},
            {"type", "event_msg"},
            {"payload", {{"type", "token_count"}, {"info", {{"total_token_usage", total}, {"last_token_usage", last}}}}}};
}

// One response's usage, tagged with a response_id. The tests below rely on that id to count a
// record written twice, or copied into another file, only once.
Json record(const std::string& response, const std::string& model, const Json& used) {
    return {{"timestamp", "2026-12-17T02:00:02.000Z"},
            {"type", "token_usage_record"},
            {"payload", {{"response_id", response}, {"model", model}, {"usage", used}}}};
}

// n is appended in decimal. Single digits keep the last group twelve characters long, and the
// tests use only 1, 2 and 9.
std::string id(int n) { return "00000000-0000-0000-0000-00000000000" + std::to_string(n); }
std::string file_of(int n) { return "rollout-2026-12-17T02-00-00-" + id(n) + ".jsonl"; }

}  // namespace

TEST(CodexUsage, RealFilesCountEachResponseOnce) {
    CodexHome codex;
    write_real_fixture(codex);

    // The parent thread on its own, without the fork's response.
    auto own = codex_session_stats(thread);
    ASSERT_TRUE(own);
    EXPECT_EQ(own->message_count, 2u);
    // The fixture's 2003 input tokens include 400 cached ones, and input here holds only the
    // uncached 1603.
    EXPECT_EQ(own->tokens.input, 2003u - 400u);
    EXPECT_EQ(own->tokens.cache_read, 400u);
    EXPECT_EQ(own->tokens.output, 63u);
    EXPECT_EQ(own->model, "gpt-5.3-codex");
    EXPECT_TRUE(own->cost_known);
    // (1603×1.75 + 400×0.175 + 63×14)/1e6 = (2805.25 + 70 + 882)/1e6 = 0.00375725.
    EXPECT_NEAR(own->cost_usd, 0.00375725, 1e-12);

    // The fork's counters carry its parent's totals; only its own response is its.
    auto forked = codex_session_stats(fork_id);
    ASSERT_TRUE(forked);
    EXPECT_EQ(forked->message_count, 1u);
    // Only the sum is checked here. The cost below fixes the split: 33 output tokens cost 462/1e6,
    // and the remaining 1440.25/1e6 fits 1003 input tokens of which 200 are cached.
    EXPECT_EQ(forked->tokens.input + forked->tokens.cache_read, 1003u);
    EXPECT_EQ(forked->tokens.output, 33u);
    EXPECT_NEAR(forked->cost_usd, 0.00190225, 1e-12);

    // Across both files: 2 + 1 responses, cache reads 400 + 200, and a cost of 0.00375725 +
    // 0.00190225.
    UsageReport r = compute_usage_stats();
    EXPECT_EQ(r.total.messages, 3u);
    EXPECT_EQ(r.total.tokens.input + r.total.tokens.cache_read, 3006u);
    EXPECT_EQ(r.total.tokens.cache_read, 600u);
    EXPECT_EQ(r.total.tokens.output, 96u);
    EXPECT_NEAR(r.total.cost_usd, 0.0056595, 1e-12);
    EXPECT_EQ(r.total.unpriced_messages, 0u);
    ASSERT_EQ(r.per_agent.size(), 1u);
    EXPECT_EQ(r.per_agent[0].agent, Agent::codex);
    ASSERT_EQ(r.per_model.size(), 1u);
    EXPECT_EQ(r.per_model[0].model, "gpt-5.3-codex");
    ASSERT_EQ(r.per_project.size(), 1u);
    // This folder comes from the fixture's own session record, not from meta()'s default folder.
    EXPECT_EQ(r.per_project[0].cwd, "/home/user/code/codex-proj");
    ASSERT_EQ(r.daily.size(), 1u);
    EXPECT_EQ(r.daily[0].messages, 3u);

    // Each agent alone.
    EXPECT_EQ(compute_usage_stats(Agent::claude).total.messages, 0u);
    // No Claude transcripts exist, so the Codex-only report must equal the full one. Comparing the
    // JSON forms checks every serialized field.
    EXPECT_EQ(Json(compute_usage_stats(Agent::codex)), Json(r));
}

TEST(CodexUsage, HistoryListsCodexBesideClaude) {
    CodexHome codex;
    write_real_fixture(codex);
    // The last-write time of 1 second makes the Claude transcript older than both Codex files.
    nolvi::test::write_transcript(codex.home, "-p", "c1.jsonl",
                                  jsonl({nolvi::test::user("claude question"), nolvi::test::billed("claude-sonnet-4-5", 10, 5)}),
                                  1);
    auto all = list_all_conversations();
    ASSERT_EQ(all.size(), 3u);
    // Newest first: the fork, its parent, then the old Claude conversation.
    EXPECT_EQ(all[0].agent, Agent::codex);
    EXPECT_EQ(all[0].session_id, fork_id);
    EXPECT_EQ(all[0].first_message, "third turn, forked");
    EXPECT_EQ(all[1].session_id, thread);
    // The instructions and environment Codex sends first are not the prompt.
    EXPECT_EQ(all[1].first_message, "say hi");
    // Two responses, matching the session stats in the first test.
    EXPECT_EQ(all[1].message_count, 2u);
    EXPECT_NEAR(all[1].cost_usd, 0.00375725, 1e-12);
    EXPECT_EQ(all[1].cwd, "/home/user/code/codex-proj");
    EXPECT_EQ(all[2].agent, Agent::claude);
    // The agent serializes as the lowercase string.
    EXPECT_EQ(Json(all[1])["agent"], "codex");
}

TEST(CodexUsage, CountingRules) {
    // a has 400 of its 1000 input tokens cached; b has none.
    const Json a = usage(1000, 400, 50), b = usage(2000, 0, 70);
    // Builds the running total that a counter carries after both responses.
    auto sum = [](const Json& x, const Json& y) {
        return usage(x["input_tokens"].get<std::uint64_t>() + y["input_tokens"].get<std::uint64_t>(),
                     x["cached_input_tokens"].get<std::uint64_t>() + y["cached_input_tokens"].get<std::uint64_t>(),
                     x["output_tokens"].get<std::uint64_t>() + y["output_tokens"].get<std::uint64_t>());
    };
    struct Case {
        const char* name;
        std::vector<Json> lines;
        std::uint32_t responses;
        // Expected figures per case. For example, "counters alone, each moving" expects 1000 +
        // 2000 = 3000 input, 400 cached and 50 + 70 = 120 output. The fork case counts only its
        // last usage b (2000, 0, 70), even though its total includes a.
        std::uint64_t input, cached, output;  // input counts the cached part, as Codex does
    };
    const Case cases[] = {
        {"counters alone, each moving",
         {meta(id(1)), turn("gpt-5.3-codex"), counter("2026-12-17T02:00:02Z", a, a), counter("2026-12-17T02:00:03Z", b, sum(a, b))},
         2, 3000, 400, 120},
        {"a re-emitted counter counts once",
         {meta(id(1)), turn("gpt-5.3-codex"), counter("2026-12-17T02:00:02Z", a, a), counter("2026-12-17T02:00:05Z", a, a)},
         1, 1000, 400, 50},
        {"records with their echoing counters",
         {meta(id(1)), record("resp_1", "gpt-5.3-codex", a), counter("2026-12-17T02:00:02Z", a, a),
          record("resp_2", "gpt-5.3-codex", b), counter("2026-12-17T02:00:03Z", b, sum(a, b))},
         2, 3000, 400, 120},
        {"a record written twice",
         {meta(id(1)), record("resp_1", "gpt-5.3-codex", a), record("resp_1", "gpt-5.3-codex", a)}, 1, 1000, 400, 50},
        {"an older turn with counters, resumed by a newer Codex with records",
         {meta(id(1)), turn("gpt-5.3-codex"), counter("2026-12-17T02:00:02Z", a, a), record("resp_2", "gpt-5.3-codex", b),
          counter("2026-12-17T02:00:03Z", b, sum(a, b))},
         2, 3000, 400, 120},
        {"a fork of counters alone, its totals carrying the parent's",
         {meta(id(1), id(9)), turn("gpt-5.3-codex"), counter("2026-12-17T02:00:02Z", b, sum(a, b))}, 1, 2000, 0, 70},
        {"a counter without figures",
         {meta(id(1)), Json{{"timestamp", "2026-12-17T02:00:02Z"}, {"type", "event_msg"}, {"payload", {{"type", "token_count"}, {"info", nullptr}}}}},
         0, 0, 0, 0},
    };
    // Each iteration makes a new CodexHome, so no case sees another case's file.
    for (const auto& c : cases) {
        CodexHome codex;
        codex.write(file_of(1), jsonl(c.lines));
        auto stats = codex_session_stats(id(1));
        // A counter whose info is null yields no response, and then the session has no stats at
        // all.
        if (c.responses == 0) {
            EXPECT_FALSE(stats) << c.name;
            continue;
        }
        ASSERT_TRUE(stats) << c.name;
        EXPECT_EQ(stats->message_count, c.responses) << c.name;
        // The cases give input including the cached part, while the stats hold it without.
        EXPECT_EQ(stats->tokens.input, c.input - c.cached) << c.name;
        EXPECT_EQ(stats->tokens.cache_read, c.cached) << c.name;
        EXPECT_EQ(stats->tokens.output, c.output) << c.name;
        EXPECT_NEAR(stats->cost_usd, codex53(c.input, c.cached, c.output), 1e-12) << c.name;
        // The report must count the same responses as the per-session stats.
        EXPECT_EQ(compute_usage_stats().total.messages, c.responses) << c.name;
    }
}

TEST(CodexUsage, UnknownModelIsCountedButNotPriced) {
    CodexHome codex;
    codex.write(file_of(1), jsonl({meta(id(1)), record("resp_1", "gpt-unheard-of", usage(1000, 0, 10)),
                                   record("resp_2", "gpt-5.3-codex", usage(1000, 0, 10))}));
    auto stats = codex_session_stats(id(1));
    ASSERT_TRUE(stats);
    EXPECT_EQ(stats->message_count, 2u);
    // Both responses' tokens are counted, priced or not.
    EXPECT_EQ(stats->tokens.input, 2000u);
    EXPECT_FALSE(stats->cost_known);
    // The serialized cost is null rather than the known part's sum.
    EXPECT_TRUE(Json(*stats)["cost_usd"].is_null());

    UsageReport r = compute_usage_stats();
    EXPECT_EQ(r.total.messages, 2u);
    // The report keeps a priced total of the known model and counts the unknown model's response
    // separately.
    EXPECT_EQ(r.total.unpriced_messages, 1u);
    EXPECT_NEAR(r.total.cost_usd, codex53(1000, 0, 10), 1e-12);
    ASSERT_EQ(r.per_model.size(), 2u);
    // Each model carries its own priced flag: true only for the known model here.
    for (const auto& m : r.per_model) EXPECT_EQ(m.priced, m.model == "gpt-5.3-codex") << m.model;
}

TEST(CodexUsage, ResponseCopiedIntoAnotherFileCountsOnce) {
    CodexHome codex;
    const Json a = usage(1000, 0, 10);
    codex.write(file_of(1), jsonl({meta(id(1)), record("resp_1", "gpt-5.3-codex", a)}));
    codex.write(file_of(2), jsonl({meta(id(2)), record("resp_1", "gpt-5.3-codex", a), record("resp_2", "gpt-5.3-codex", a)}));
    // resp_1 appears in both files, so three records come to two responses.
    EXPECT_EQ(compute_usage_stats().total.messages, 2u);
}

TEST(CodexUsage, BothAgentsSplitInTheReport) {
    CodexHome codex;
    codex.write(file_of(1), jsonl({meta(id(1)), record("resp_1", "gpt-5.3-codex", usage(1000, 0, 10))}));
    nolvi::test::write_transcript(codex.home, "-home-user-code-proj", "c1.jsonl",
                                  jsonl({Json{{"cwd", "/home/user/code/proj"}, {"type", "user"}},
                                         nolvi::test::billed("claude-opus-4-1", 0, 1'000'000)}));
    UsageReport r = compute_usage_stats();
    ASSERT_EQ(r.per_agent.size(), 2u);
    // Claude is listed before Codex in per_agent.
    EXPECT_EQ(r.per_agent[0].agent, Agent::claude);
    EXPECT_NEAR(r.per_agent[0].cost_usd, 75.0, 1e-9);
    EXPECT_EQ(r.per_agent[1].agent, Agent::codex);
    EXPECT_NEAR(r.per_agent[1].cost_usd, codex53(1000, 0, 10), 1e-12);
    // One folder is one project, whichever agent worked in it.
    ASSERT_EQ(r.per_project.size(), 1u);
    // Both transcripts name the same folder, so the one project holds one message from each agent.
    EXPECT_EQ(r.per_project[0].messages, 2u);
    EXPECT_EQ(compute_usage_stats(Agent::claude).total.messages, 1u);
    EXPECT_EQ(compute_usage_stats(Agent::codex).total.messages, 1u);
}

TEST(CodexUsage, CodexHomeFromTheEnvironment) {
    CodexHome codex;
    // The rollout sits outside .codex, so the default lookup on the next line finds nothing.
    codex.home.write("elsewhere/sessions/" + file_of(1), jsonl({meta(id(1)), record("resp_1", "gpt-5.3-codex", usage(10, 0, 1))}));
    EXPECT_FALSE(codex_session_stats(id(1)));
    // With CODEX_HOME pointing at that folder, the rollout is found even without the dated
    // subfolders.
    setenv("CODEX_HOME", (codex.home.path() + "/elsewhere").c_str(), 1);
    EXPECT_TRUE(codex_session_stats(id(1)));
    // After time 0, the only session listed is the one just written.
    EXPECT_EQ(list_codex_sessions_since(0), std::vector<std::string>{id(1)});
    // This cleanup is needed because CodexHome's destructor restores only a value it had saved.
    unsetenv("CODEX_HOME");
}

TEST(CodexSearch, PromptsAndAnswersOnly) {
    CodexHome codex;
    write_real_fixture(codex);
    // Three assistant answers match: one in the fork and two in the parent thread.
    auto hits = search_conversations("hi from mock", 10);
    // Newest first: the fork's answer, then the thread's two.
    ASSERT_EQ(hits.size(), 3u);
    EXPECT_EQ(hits[0].session_id, fork_id);
    EXPECT_EQ(hits[0].agent, Agent::codex);
    EXPECT_EQ(hits[0].role, "assistant");
    // The snippet is the whole answer, since it is short.
    EXPECT_EQ(hits[0].snippet, "hi from mock (request 3)");
    EXPECT_EQ(hits[0].cwd, "/home/user/code/codex-proj");
    EXPECT_EQ(hits[1].session_id, thread);
    EXPECT_EQ(Json(hits[1])["agent"], "codex");

    auto prompt = search_conversations("say hi", 10);
    ASSERT_EQ(prompt.size(), 1u);
    // Only the typed prompt matches, as a user hit.
    EXPECT_EQ(prompt[0].role, "user");
    // What Codex sends along that the user never typed is not searched.
    for (const char* inserted : {"environment_context", "current_date", "skills_instructions", "gpt-5.3-codex"})
        EXPECT_TRUE(search_conversations(inserted, 10).empty()) << inserted;
}
