// The usage report over the whole transcript store.
#include "fake_store.hpp"
#include "history/history.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

using namespace nolvi::history;
using nolvi::test::billed;
using nolvi::test::fixture;
using nolvi::test::Json;
using nolvi::test::jsonl;
using nolvi::test::TempHome;
using nolvi::test::write_transcript;

namespace {

// The record is taken by value and returned with its timestamp set, so one billed record can be
// stamped many ways.
Json at(Json record, const std::string& timestamp) {
    record["timestamp"] = timestamp;
    return record;
}

}  // namespace

// Even with no transcripts, or with one that holds only an unparseable line, the report keeps all
// totals at zero and all three lists present and empty.
TEST(UsageStats, EmptyStore) {
    TempHome home;
    Json expected = {{"total",
                      {{"cost_usd", 0.0},
                       {"input_tokens", 0},
                       {"output_tokens", 0},
                       {"cache_creation_tokens", 0},
                       {"cache_read_tokens", 0},
                       {"messages", 0}}},
                     {"daily", Json::array()},
                     {"per_project", Json::array()},
                     {"per_model", Json::array()}};
    EXPECT_EQ(Json(compute_usage_stats()), expected);
    home.write(".claude/projects/-w/s.jsonl", "not json\n");
    EXPECT_EQ(Json(compute_usage_stats()), expected);
}

// A record is priced by the last model seen earlier in its own file, or by the default sonnet
// prices. In a.jsonl that gives 3.0, then opus 75.0, 18.75 and 1.5. In b.jsonl it gives 15.0, 3.0,
// 3.0 and 0. A day takes the first ten characters of a string timestamp, so "2025" is a day of its
// own, while empty and numeric timestamps give no day.
TEST(UsageStats, ModelsDaysProjectsAndTotals) {
    TempHome home;
    // First file: a record before any model, then an opus model.
    write_transcript(home, "-p1", "a.jsonl",
                     jsonl({at(billed("", 1'000'000, 0), "2025-01-31T23:59:59.000Z"),
                            at(billed("claude-opus-4", 0, 1'000'000), "2025-02-01T00:00:00.000Z"),
                            billed("", 0, 0, 1'000'000, 0),  // the model stays; no timestamp: no day
                            at(billed("", 0, 0, 0, 1'000'000), "2025-01-31")}));
    // The model does not carry over into the next file.
    Json numeric_time = billed("", 1'000'000, 0);
    numeric_time["timestamp"] = 20250201;
    write_transcript(home, "-p1", "b.jsonl",
                     jsonl({at(billed("", 0, 1'000'000), "2025-02-01T10:00:00Z"), numeric_time, at(billed("", 1'000'000, 0), ""),
                            at(billed("", 0, 0), "2025")}));
    // Model ids that differ in letter case are two models.
    write_transcript(home, "-p2", "c.jsonl",
                     jsonl({at(billed("Claude-Haiku", 0, 1'000'000), "2025-01-15T00:00:00Z"),
                            at(billed("claude-haiku", 0, 1'000'000), "2025-01-15T00:00:00Z"),
                            {{"message", {{"model", "never-billed"}}}}}));
    UsageReport r = compute_usage_stats();
    // Ten messages: eight billed records in -p1 and two in -p2. The "never-billed" record has no
    // usage.
    EXPECT_EQ(r.total.messages, 10u);
    EXPECT_EQ(r.total.tokens.input, 3'000'000u);
    EXPECT_EQ(r.total.tokens.output, 4'000'000u);
    EXPECT_EQ(r.total.tokens.cache_creation, 1'000'000u);
    EXPECT_EQ(r.total.tokens.cache_read, 1'000'000u);
    // Costs here are exact in binary, so the listing order cannot move them.
    const double p1 = 3.0 + 75.0 + 18.75 + 1.5 + 15.0 + 3.0 + 3.0, p2 = 4.0 + 4.0;
    EXPECT_EQ(r.total.cost_usd, p1 + p2);

    // Days sort as strings, so "2025" comes before "2025-01-15". 2025-01-31 holds records at 3.0
    // and 1.5, and 2025-02-01 holds 75.0 and 15.0.
    ASSERT_EQ(r.daily.size(), 4u);
    EXPECT_EQ(r.daily[0].date, "2025");
    EXPECT_EQ(r.daily[1].date, "2025-01-15");
    EXPECT_EQ(r.daily[1].messages, 2u);
    EXPECT_EQ(r.daily[1].output_tokens, 2'000'000u);
    EXPECT_EQ(r.daily[1].cost_usd, 8.0);
    EXPECT_EQ(r.daily[2].date, "2025-01-31");
    EXPECT_EQ(r.daily[2].cost_usd, 3.0 + 1.5);
    EXPECT_EQ(r.daily[2].messages, 2u);
    EXPECT_EQ(r.daily[3].date, "2025-02-01");
    EXPECT_EQ(r.daily[3].output_tokens, 2'000'000u);
    EXPECT_EQ(r.daily[3].cost_usd, 75.0 + 15.0);

    ASSERT_EQ(r.per_project.size(), 2u);
    EXPECT_EQ(r.per_project[0].project_dir, "-p1");
    EXPECT_EQ(r.per_project[0].cost_usd, p1);
    EXPECT_EQ(r.per_project[0].messages, 8u);
    // No record carries a cwd, so the project's cwd stays empty.
    EXPECT_EQ(r.per_project[0].cwd, "");
    EXPECT_EQ(r.per_project[1].project_dir, "-p2");
    EXPECT_EQ(r.per_project[1].cost_usd, p2);

    // Records priced without a model are left out of per_model. Opus gathers its output,
    // cache-write and cache-read records: 75 + 18.75 + 1.5 = 95.25. The two haiku ids tie at 4.0,
    // so only which two ids appear is checked, not their order.
    ASSERT_EQ(r.per_model.size(), 3u);
    EXPECT_EQ(r.per_model[0].model, "claude-opus-4");
    EXPECT_EQ(r.per_model[0].cost_usd, ((75.0 + 18.75) + 1.5));
    EXPECT_EQ(r.per_model[0].messages, 3u);
    std::set<std::string> haikus = {r.per_model[1].model, r.per_model[2].model};
    EXPECT_EQ(haikus, (std::set<std::string>{"Claude-Haiku", "claude-haiku"}));
    EXPECT_EQ(r.per_model[1].cost_usd, 4.0);

    // In the Json form, per_model entries carry model, cost and messages. Daily and per-project
    // entries carry input and output tokens but no cache tokens, and per-project entries also
    // carry the cwd.
    Json j = r;
    EXPECT_EQ(j["per_model"][0], (Json{{"model", "claude-opus-4"}, {"cost_usd", 95.25}, {"messages", 3}}));
    EXPECT_EQ(j["daily"][0], (Json{{"date", "2025"}, {"cost_usd", 0.0}, {"input_tokens", 0}, {"output_tokens", 0}, {"messages", 1}}));
    EXPECT_EQ(j["per_project"][1], (Json{{"project_dir", "-p2"}, {"cwd", ""}, {"cost_usd", 8.0}, {"input_tokens", 0}, {"output_tokens", 2'000'000}, {"messages", 2}}));
}

TEST(UsageStats, ProjectCwdFromALaterFile) {
    TempHome home;
    // Listing order inside a project is the file system's: the cwd may only
    // come from the file that carries it, at or after its record.
    write_transcript(home, "-w", "a.jsonl", jsonl({billed("", 1, 0)}));
    write_transcript(home, "-w", "b.jsonl",
                     jsonl({billed("", 1, 0), {{"cwd", "/w/real"}}, {{"cwd", "/w/later"}}, billed("", 1, 0)}));
    write_transcript(home, "-x", "c.jsonl", jsonl({{{"cwd", "/x"}}}));  // no billed record: no entry
    UsageReport r = compute_usage_stats();
    ASSERT_EQ(r.per_project.size(), 1u);
    // The first cwd seen in the project is kept ("/w/real" rather than "/w/later"). "-x" has no
    // entry because its only transcript has no billed record.
    EXPECT_EQ(r.per_project[0].cwd, "/w/real");
}

TEST(UsageStats, ResponsesCountOnceAcrossTheStore) {
    TempHome home;
    // A resumed session copies earlier records into a new file.
    std::vector<Json> first = {billed("claude-opus-4", 5, 1, 0, 0, "msg_1", "req_1"),
                               billed("claude-opus-4", 5, 9, 0, 0, "msg_1", "req_1")};
    write_transcript(home, "-w", "first.jsonl", jsonl(first));
    first.push_back(billed("claude-opus-4", 2, 2, 0, 0, "msg_2", "req_2"));
    write_transcript(home, "-w", "resumed.jsonl", jsonl(first));
    write_transcript(home, "-v", "other.jsonl", jsonl({billed("claude-opus-4", 5, 3, 0, 0, "msg_1", "req_1")}));
    // The copies of msg_1/req_1 in "first", "resumed" and "-v" count once, as the largest copy
    // (input 5, output 9). Adding msg_2 gives input 5+2 = 7 and output 9+2 = 11. "-v" gets no
    // entry because its only record is a smaller copy.
    UsageReport r = compute_usage_stats();
    EXPECT_EQ(r.total.messages, 2u);
    EXPECT_EQ(r.total.tokens.input, 7u);
    EXPECT_EQ(r.total.tokens.output, 11u);
    ASSERT_EQ(r.per_project.size(), 1u);
    EXPECT_EQ(r.per_project[0].project_dir, "-w");
}

// A transcript of exactly 26,214,400 bytes (25 × 1024 × 1024) is skipped, and one byte less is
// read. The file with bytes the reader rejects and the name ending in ".json" are also left out,
// so only below.jsonl's one message counts.
TEST(UsageStats, SizeLimitAndInvalidFiles) {
    TempHome home;
    std::string line = jsonl({billed("", 1, 0)});
    // Newlines pad the one record line to exactly the given size without adding records; size must
    // be at least the line's length.
    auto sized = [&](std::size_t size) { return line + std::string(size - line.size(), '\n'); };
    write_transcript(home, "-w", "at_limit.jsonl", sized(26'214'400));
    write_transcript(home, "-w", "below.jsonl", sized(26'214'399));
    write_transcript(home, "-w", "bad.jsonl", line + "\xf8\x88\x80\x80\x80\n");
    write_transcript(home, "-w", "ignored.json", line);
    EXPECT_EQ(compute_usage_stats().total.messages, 1u);
}

TEST(UsageStats, RealExcerptsMatchCountingOncePerResponse) {
    TempHome home;
    write_transcript(home, "-src-deep-manifest", "a7da6a22-facc-4fcd-8bab-f83c87862004.jsonl", fixture(nolvi::test::head17));
    write_transcript(home, "-src-deep-manifest", "agent-c8d9b115.jsonl", fixture(nolvi::test::agent6));
    // Two real transcripts from one project: each response counts once, both fall on one day, the
    // project's cwd comes from their records, and each response is priced under its own model.
    UsageReport r = compute_usage_stats();
    EXPECT_EQ(r.total.messages, 2u);
    EXPECT_EQ(r.total.tokens.input, 6u);
    EXPECT_EQ(r.total.tokens.output, 279u);
    EXPECT_EQ(r.total.tokens.cache_creation, 11167u + 15113u);
    EXPECT_EQ(r.total.tokens.cache_read, 12610u);
    ASSERT_EQ(r.daily.size(), 1u);
    EXPECT_EQ(r.daily[0].date, "2025-11-29");
    ASSERT_EQ(r.per_project.size(), 1u);
    EXPECT_EQ(r.per_project[0].cwd, "/src/deep-manifest");
    ASSERT_EQ(r.per_model.size(), 2u);
    EXPECT_EQ(r.per_model[0].model, "claude-opus-4-5-20251101");
    EXPECT_EQ(r.per_model[0].cost_usd, 0.24919125);
    EXPECT_EQ(r.per_model[1].model, "claude-haiku-4-5-20251001");
    EXPECT_EQ(r.per_model[1].cost_usd, 0.0151194);
}

TEST(UsageStats, ScansMayRunAtOnce) {
    TempHome home;
    // Each of the 20 transcripts holds one user line with "hello", so search finds 4 × 5 = 20
    // hits. All transcripts also share one msg/req billed record.
    for (int p = 0; p < 4; ++p)
        for (int s = 0; s < 5; ++s)
            write_transcript(home, "-p" + std::to_string(p), std::to_string(s) + ".jsonl",
                             jsonl({nolvi::test::user("hello there"), at(billed("claude-opus-4", 1000 * p, s), "2025-03-0" + std::to_string(s + 1)),
                                    billed("m", 1, 2, 3, 4, "msg", "req")}));
    Json usage = compute_usage_stats();
    Json listed = list_all_conversations();
    auto hits = search_conversations("hello", 100).size();
    std::vector<std::thread> threads;
    std::atomic<int> same{0};
    // Threads 0 and 3 rerun the usage report, thread 1 the conversation list, and thread 2 the
    // search. Each compares its result with the single-threaded one and adds 1 to same on a match.
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&, i] {
            bool ok = i % 3 == 0   ? Json(compute_usage_stats()) == usage
                      : i % 3 == 1 ? Json(list_all_conversations()) == listed
                                   : search_conversations("hello", 100).size() == hits;
            same += ok;
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(same, 4);
    EXPECT_EQ(hits, 20u);
}

TEST(UsageStats, AResponseInManyFilesKeepsTheFirstLargestInListingOrder) {
    TempHome home;
    // Enough transcripts for every scanning thread to take some; a response
    // copied into all of them must land where a one-by-one reading in listing
    // order puts it, whichever thread reads which file.
    const std::string store = home.path() + "/.claude/projects";
    // Empty files are written first, so that the listing order can be read before the real
    // contents are written into the same names.
    for (int p = 0; p < 12; ++p)
        for (int s = 0; s < 4; ++s)
            write_transcript(home, "-p" + std::to_string(p), std::to_string(s) + ".jsonl", "");
    std::vector<std::string> order;  // every transcript in listing order
    for (const auto& p : nolvi::test::listing_order(store))
        for (const auto& s : nolvi::test::listing_order(store + "/" + p)) order.push_back(p + "/" + s);
    // Two files carry the largest copy (output 5); the first of them counts,
    // with its model and its project.
    const std::size_t largest = 17, tie = 30;
    // With 12 × 4 = 48 transcripts, each holds its own response (output 1) and a copy of the
    // shared one. The copies at positions 17 and 30 have output 5. Position 17 must count, giving
    // 1 + 48 = 49 messages and 5 + 48 = 53 output. Its model appears in per_model and the tie's
    // does not, and its project has 4 + 1 = 5 messages while every other project has 4.
    for (std::size_t i = 0; i < order.size(); ++i) {
        bool big = i == largest || i == tie;
        std::string model = i == largest ? "claude-haiku-first" : i == tie ? "claude-haiku-tie" : "claude-opus-4";
        std::string project = order[i].substr(0, order[i].find('/')), name = order[i].substr(order[i].find('/') + 1);
        write_transcript(home, project, name,
                         jsonl({billed(model, 1, big ? 5 : 1, 0, 0, "msg_shared", "req_shared"),
                                billed("claude-opus-4", 0, 1, 0, 0, "msg_" + order[i], "req")}));
    }
    UsageReport r = compute_usage_stats();
    EXPECT_EQ(r.total.messages, 1 + order.size());
    EXPECT_EQ(r.total.tokens.output, 5 + order.size());
    std::set<std::string> models;
    for (const auto& m : r.per_model) models.insert(m.model);
    EXPECT_EQ(models, (std::set<std::string>{"claude-haiku-first", "claude-opus-4"}));
    for (const auto& p : r.per_project)
        EXPECT_EQ(p.messages, p.project_dir == order[largest].substr(0, order[largest].find('/')) ? 5u : 4u) << p.project_dir;
}

TEST(InvalidUtf8, AnywhereInATranscriptLeavesItOut) {
    // The readers check each byte once: lines the JSON parser takes are
    // checked by it, the rest beside it. A bad sequence in any part must
    // drop the whole transcript from every reader.
    std::string cwd_line = R"({"type":"user","cwd":"/w","message":{"role":"user","content":"hi"}})";
    // A billed line with fixed ids "m" and "r", input 1 and output 2, under the given model.
    auto billed_line = [](const std::string& model) {
        return R"({"type":"assistant","requestId":"r","message":{"id":"m","model":")" + model +
               R"(","usage":{"input_tokens":1,"output_tokens":2}}})";
    };
    // A user line that carries the given text as its content.
    auto plain = [](const std::string& text) { return R"({"type":"user","message":{"content":")" + text + R"("}})"; };
    struct Case {
        const char* name;
        std::string text;
        bool counted;
    };
    const std::string good = billed_line("claude-opus-4");
    const std::vector<Case> cases = {
        {"valid multi-byte text everywhere", plain("\u00e9\u4e2d\U0001F600") + "\n" + cwd_line + "\n" + billed_line("claude-\u00e9") + "\n" + plain("\U0001F600"), true},
        {"in a billed line's string", cwd_line + "\n" + billed_line("claude-\xff") + "\n", false},
        {"overlong form in a billed line", cwd_line + "\n" + billed_line("claude-\xc0\xaf") + "\n", false},
        {"in a billed line that is no JSON either", cwd_line + "\n" + good + "\n" + R"({"message":{"usage":{}},"x":")" "\xff\n", false},
        {"in a line read while the cwd is unknown", plain("\xed\xa0\x80") + "\n" + cwd_line + "\n" + good + "\n", false},
        {"in a line skipped between billed lines", cwd_line + "\n" + good + "\n" + plain("caf\xe9") + "\n" + good + "\n", false},
        {"in the tail after the last billed line", cwd_line + "\n" + good + "\n" + plain("x") + "\n\xf4\x90\x80\x80", false},
        {"a sequence cut short at the end", cwd_line + "\n" + good + "\n\xe2\x82", false},
        {"in a blank-looking line", cwd_line + "\n\xa0\r\n" + good + "\n", false},
    };
    // Each case uses a fresh home with a single transcript, and the usage report, the conversation
    // list and the session stats must all count it or all leave it out.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempHome home;
        write_transcript(home, "-w", "s.jsonl", c.text);
        EXPECT_EQ(compute_usage_stats().total.messages, c.counted ? 1u : 0u);
        EXPECT_EQ(list_all_conversations().size(), c.counted ? 1u : 0u);
        EXPECT_EQ(claude_session_stats("/w", "s").has_value(), c.counted);
    }
}
