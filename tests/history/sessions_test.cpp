// Per-folder session listing, existence, statistics and pricing.
#include "fake_store.hpp"
#include "history/history.hpp"
#include "history/pricing.hpp"

#include <gtest/gtest.h>

#include <filesystem>

using namespace nolvi::history;
using namespace nolvi::history::detail;
using nolvi::test::billed;
using nolvi::test::fixture;
using nolvi::test::Json;
using nolvi::test::jsonl;
using nolvi::test::TempHome;
using nolvi::test::write_transcript;

// In these cases claude_project_dir turns every character that is not an ASCII letter or digit
// into "-", while encode_project_dir replaces only the separators "/" and "\" and the drive colon.
// For example, "/w/my_repo x" gives "-w-my-repo-x" and "-w-my_repo x". A trailing separator leaves
// a trailing "-" in both names.
TEST(ProjectDir, NamesOfAWorkingFolder) {
    struct Case {
        std::string cwd, claude, encoded;
    };
    const Case cases[] = {
        {"/home/ana/my.app", "-home-ana-my-app", "-home-ana-my.app"},
        {"/w/my_repo x", "-w-my-repo-x", "-w-my_repo x"},
        {"C:\\Users\\ana\\my.app\\", "C--Users-ana-my-app-", "C--Users-ana-my.app-"},
        {"/w/Café", "-w-Caf-", "-w-Café"},
        {"/w/🚀x", "-w---x", "-w-🚀x"},  // past U+FFFF: two UTF-16 units
        {"/w/plain", "-w-plain", "-w-plain"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(claude_project_dir(c.cwd), c.claude) << c.cwd;
        EXPECT_EQ(encode_project_dir(c.cwd), c.encoded) << c.cwd;
    }
}

TEST(ProjectDir, LongNamesEndInAHashOfThePath) {
    auto repeat = [](const std::string& s, int n) {
        std::string out;
        for (int i = 0; i < n; ++i) out += s;
        return out;
    };
    struct Case {
        std::string cwd, claude;
    };
    // Tracing the first case: the path has 5 + 46 × 5 = 235 characters. "-srv" plus 39 "-deep"
    // makes 199 of them, so the 200th is the dash that starts the 40th "deep". That dash and the
    // separator before the hash make the double dash.
    const Case cases[] = {
        // 235 characters: the first 200 of the name, "-", the path's hash in base 36.
        {"/srv/" + repeat("deep/", 46), "-srv" + repeat("-deep", 39) + "--zhlvmh"},
        {"/" + repeat("b", 199), "-" + repeat("b", 199)},  // 200: kept whole
        {"/" + repeat("c", 200), "-" + repeat("c", 199) + "-56axch"},
        // The hash runs over UTF-16 code units.
        {"/home/ana/" + repeat("projects/", 10) + "a-rather-long-folder-name-with-ünïcödé-and-😀-emoji/" + repeat("x", 84),
         "-home-ana" + repeat("-projects", 10) + "-a-rather-long-folder-name-with--n-c-d--and----emoji-" + repeat("x", 48) +
             "-avj89p"},
    };
    // The path of "/" plus 200 c's is 201 characters, one over the limit. Its last "c" falls away
    // before the separator and the hash.
    for (const auto& c : cases) EXPECT_EQ(claude_project_dir(c.cwd), c.claude) << c.cwd;

    // Listing, existence and stats must all find a transcript that is stored under the hashed
    // folder name.
    TempHome home;
    const std::string deep = "/srv/" + repeat("deep/", 46);
    write_transcript(home, claude_project_dir(deep), "s.jsonl", jsonl({billed("", 1, 0)}));
    EXPECT_EQ(list_claude_sessions(deep), std::vector<std::string>{"s"});
    EXPECT_TRUE(claude_session_exists(deep, "s"));
    EXPECT_EQ(claude_session_stats(deep, "s")->tokens.input, 1u);
}

// When an id is not in the price table, a case-insensitive family match picks the prices. "opus"
// is checked before "haiku", so "haiku-opus" gets opus prices. Any other id, the empty one
// included, gets sonnet prices. "op us" shows that the letters must be adjacent, and the
// Kelvin-sign case shows that case folding goes beyond ASCII.
TEST(Pricing, FamiliesForIdsTheTableDoesNotKnow) {
    struct Case {
        std::string model;
        double input, output, cache_write, cache_read, cache_write_1h;
    };
    const Case cases[] = {
        {"claude-opus-9", 15.0, 75.0, 18.75, 1.5, 30.0},
        {"CLAUDE-OPUS", 15.0, 75.0, 18.75, 1.5, 30.0},
        {"haiku-opus", 15.0, 75.0, 18.75, 1.5, 30.0},  // opus is tested first
        {"claude-haiku-9", 0.8, 4.0, 1.0, 0.08, 1.6},
        {"claude-hai\u212Au", 0.8, 4.0, 1.0, 0.08, 1.6},  // KELVIN SIGN lower-cases to k
        {"claude-sonnet-9", 3.0, 15.0, 3.75, 0.3, 6.0},
        {"", 3.0, 15.0, 3.75, 0.3, 6.0},
        {"gpt-5", 3.0, 15.0, 3.75, 0.3, 6.0},
        {"op us", 3.0, 15.0, 3.75, 0.3, 6.0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(find_priced_model(c.model), nullptr) << c.model;
        // at(std::nullopt) asks for the prices that hold when no timestamp is known. The base set
        // is compared here, apart from the long-context prices that are tested below.
        Prices p = ModelPricing(c.model).at(std::nullopt).base;
        EXPECT_EQ(p.input, c.input) << c.model;
        EXPECT_EQ(p.output, c.output) << c.model;
        EXPECT_EQ(p.cache_write, c.cache_write) << c.model;
        EXPECT_EQ(p.cache_read, c.cache_read) << c.model;
        EXPECT_EQ(p.cache_write_1h, c.cache_write_1h) << c.model;
    }
}

TEST(Pricing, ResponsesByModelIdAndTime) {
    const std::int64_t before = 1'767'225'600;  // 2026-01-01
    const std::int64_t after = 1'790'812'800;   // 2026-10-01
    struct Case {
        std::string model;
        Tokens tokens;  // input, output, cache write, cache read, of which written for an hour
        std::optional<std::int64_t> when;
        double cost;
    };
    const Case cases[] = {
        // A current model at its own price, not the old opus one.
        {"claude-opus-4-5-20251101", {3, 278, 11167, 12610}, after, (3 * 5.0 + 278 * 25.0 + 11167 * 6.25 + 12610 * 0.5) / 1e6},
        {"  Claude-Opus-4-5 ", {1'000'000, 0, 0, 0}, after, 5.0},
        // An old model priced as before.
        {"claude-3-opus-20240229", {1'000'000, 1'000'000, 0, 0}, after, 90.0},
        {"claude-3-5-haiku-20241022", {0, 0, 1'000'000, 1'000'000}, after, 1.08},
        {"claude-3-5-sonnet-20241022", {0, 1'000'000, 0, 0}, after, 15.0},
        // Unknown ids: the family rule.
        {"claude-opus-9", {1'000'000, 0, 0, 0}, after, 15.0},
        {"", {0, 1'000'000, 0, 0}, std::nullopt, 15.0},
        // Writes kept for an hour have their own price.
        {"claude-sonnet-4-5", {0, 0, 100'000, 0, 40'000}, after, 0.06 * 3.75 + 0.04 * 6.0},
        {"claude-sonnet-4-5", {0, 0, 10, 0, 99}, after, 10 * 6.0 / 1e6},  // more 1-hour writes than writes
        // Above 200,000 input tokens (cache included) every token pays the long-context price.
        {"claude-sonnet-4-5", {140'000, 1'000, 0, 60'000}, after, (140'000 * 3.0 + 1'000 * 15.0 + 60'000 * 0.3) / 1e6},
        {"claude-sonnet-4-5", {140'001, 1'000, 0, 60'000}, after, (140'001 * 6.0 + 1'000 * 22.5 + 60'000 * 0.6) / 1e6},
        // A model whose long-context price ended on 2026-03-13.
        {"claude-opus-4-6", {300'000, 0, 0, 0}, before, 3.0},
        {"claude-opus-4-6", {300'000, 0, 0, 0}, after, 1.5},
        {"claude-opus-4-6", {300'000, 0, 0, 0}, std::nullopt, 1.5},
    };
    // For hour-long writes, 60,000 plain writes pay 3.75 per million and 40,000 pay 6.0. When the
    // hour count (99) exceeds the writes (10), it is capped, so all 10 writes pay 6.0. In the
    // long-context cases, 140,000 + 60,000 input is exactly 200,000 and stays at base prices. One
    // more input token moves input, output and cache read to 6.0, 22.5 and 0.6. For opus-4-6,
    // 300,000 input costs 3.0 at the earlier time and 1.5 at the later one, and no timestamp is
    // priced like the later time.
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(response_cost(c.tokens, ModelPricing(c.model).at(c.when)), c.cost) << c.model;
}

TEST(Pricing, TheTableComesFromThePinnedPriceList) {
    // The source string must begin with the pinned price-list package name and a space. A dated id
    // then resolves to the table entry whose id drops the date suffix.
    EXPECT_EQ(price_table_source.rfind("@pydantic/genai-prices ", 0), 0u);
    EXPECT_NE(find_priced_model("claude-haiku-4-5-20251001"), nullptr);
    EXPECT_EQ(find_priced_model("claude-haiku-4-5-20251001")->id, "claude-haiku-4-5");
}

// Only names ending in exactly lower-case ".jsonl" with a non-empty stem are listed, and
// directories count too. Entries are sorted by modification time, newest first. "b.JSONL" at 3000
// is left out by its case, ".jsonl" by its empty stem, and "c.jsonl.bak" by its ending. "..jsonl"
// is kept with stem ".", even though it is the oldest.
TEST(ListClaudeSessions, OnlyJsonlNamesNewestFirst) {
    TempHome home;
    write_transcript(home, "-w-app", "a.jsonl", "", 1000);
    write_transcript(home, "-w-app", "b.JSONL", "", 3000);
    write_transcript(home, "-w-app", "c.jsonl.bak", "", 3000);
    write_transcript(home, "-w-app", ".jsonl", "", 3000);
    write_transcript(home, "-w-app", "d.jsonl", "", 2000);
    write_transcript(home, "-w-app", "..jsonl", "", 500);  // stem "."
    // A directory named like a transcript is listed like one; here it is given the newest time,
    // 4000.
    std::filesystem::create_directories(home.path() + "/.claude/projects/-w-app/e.jsonl");
    nolvi::test::set_mtime(home.path() + "/.claude/projects/-w-app/e.jsonl", 4000);
    EXPECT_EQ(list_claude_sessions("/w/app"), (std::vector<std::string>{"e", "d", "a", "."}));
    // An empty cwd, and a folder with no project directory, both give an empty list rather than an
    // error.
    EXPECT_TRUE(list_claude_sessions("").empty());
    EXPECT_TRUE(list_claude_sessions("/w/other").empty());
}

// Five sessions share time 7000, and the expected order takes them as the file system lists them.
// The sort therefore has to keep the listing order among equal times, while "new" at 9000 still
// leads.
TEST(ListClaudeSessions, EqualTimesKeepTheListingOrder) {
    TempHome home;
    for (const char* name : {"s1", "s2", "s3", "s4", "s5"}) write_transcript(home, "-w", std::string(name) + ".jsonl", "", 7000);
    write_transcript(home, "-w", "new.jsonl", "", 9000);
    std::vector<std::string> expected = {"new"};
    for (const auto& name : nolvi::test::listing_order(home.path() + "/.claude/projects/-w"))
        if (name != "new.jsonl") expected.push_back(name.substr(0, name.size() - 6));
    EXPECT_EQ(list_claude_sessions("/w"), expected);
}

// The two names are merged into one list by time. "new" appears in both folders but is listed
// once, at the place of its newer copy (3000). Its copy at 500 does not appear again after "old".
TEST(ListClaudeSessions, BothDirectoryNamesMergedNewestFirst) {
    TempHome home;
    // Claude Code's name for /w/my.app, and the older name.
    write_transcript(home, "-w-my-app", "new.jsonl", "", 3000);
    write_transcript(home, "-w-my-app", "old.jsonl", "", 1000);
    write_transcript(home, "-w-my.app", "middle.jsonl", "", 2000);
    write_transcript(home, "-w-my.app", "new.jsonl", "", 500);
    EXPECT_EQ(list_claude_sessions("/w/my.app"), (std::vector<std::string>{"new", "middle", "old"}));
}

// An id that could act as a path is rejected even when the file it would reach exists;
// "sub/s3.jsonl" and "a\b.jsonl" are written here for that purpose. "../-w-my-app/s1" would lead
// back to s1. Cut at its NUL, the last id would read "nul", the name of a file written above.
TEST(ClaudeSessionExists, LooksUnderBothNamesAndRejectsPathIds) {
    TempHome home;
    write_transcript(home, "-w-my-app", "s1.jsonl", "");
    write_transcript(home, "-w-my.app", "s2.jsonl", "");
    write_transcript(home, "-w-my-app", "sub/s3.jsonl", "");
    write_transcript(home, "-w-my-app", "a\\b.jsonl", "");
    write_transcript(home, "-w-my-app", "nul", "");
    struct Case {
        std::string cwd, id;
        bool exists;
    };
    const Case cases[] = {
        {"/w/my.app", "s1", true},
        {"/w/my.app", "s2", true},
        {"/w/my.app", "s9", false},
        {"/w/other", "s1", false},
        {"", "s1", false},
        {"/w/my.app", "", false},
        {"/w/my.app", "sub/s3", false},
        {"/w/my.app", "a\\b", false},
        {"/w/my.app", "../-w-my-app/s1", false},
        {"/w/my.app", std::string("nul\0x", 5), false},
    };
    // Every id that does not exist must also yield no stats, so existence and stats reject the
    // same ids.
    for (const auto& c : cases) {
        EXPECT_EQ(claude_session_exists(c.cwd, c.id), c.exists) << c.cwd << " " << c.id;
        if (!c.exists) {
            EXPECT_FALSE(claude_session_stats(c.cwd, c.id).has_value()) << c.cwd << " " << c.id;
        }
    }
}

// A conversation whose folder is gone is continued in another: Claude Code
// then finds it among that folder's conversations; the original stays.
TEST(CopyConversation, IntoAnotherFolder) {
    TempHome home;
    std::string original = write_transcript(home, "-w-old", "s1.jsonl", "{\"type\":\"user\"}\n");
    write_transcript(home, "-w-kept", "s1.jsonl", "already here\n");
    struct Case {
        std::string from, id, to;
        std::optional<std::string> error;
    };
    const Case cases[] = {
        {"/w/old", "s1", "/w/new place", std::nullopt},
        {"/w/old", "s1", "/w/kept", std::nullopt},
        {"/w/old", "s9", "/w/new", "no conversation s9 in /w/old"},
        {"/w/old", "../-w-old/s1", "/w/new", "no conversation ../-w-old/s1 in /w/old"},
        {"/w/old", "s1", "", "no folder for the conversation of "},
    };
    // copy_conversation returns std::nullopt on success and a message otherwise. Copying into
    // /w/kept, where s1 already exists, still succeeds, but that file keeps its old content
    // (checked below). With an empty destination, the message ends in the empty folder name.
    for (const auto& c : cases) EXPECT_EQ(copy_conversation(c.from, c.id, c.to), c.error) << c.to;
    // "/w/new place" is stored under "-w-new-place", the name that claude_session_exists looks
    // under.
    EXPECT_EQ(home.read(".claude/projects/-w-new-place/s1.jsonl"), "{\"type\":\"user\"}\n");
    EXPECT_TRUE(claude_session_exists("/w/new place", "s1"));
    EXPECT_EQ(home.read(".claude/projects/-w-kept/s1.jsonl"), "already here\n");
    // The copy leaves the source transcript where it was.
    EXPECT_TRUE(std::filesystem::exists(original));
}

// The cost is that of one response at the opus-4-5 prices from the pricing test: (3×5 + 278×25 +
// 11167×6.25 + 12610×0.5)/1e6 = 0.08306375.
TEST(ClaudeSessionStats, TheRealExcerptCountsEachResponseOnce) {
    TempHome home;
    write_transcript(home, "-src-deep-manifest", "a7da6a22.jsonl", fixture(nolvi::test::head17));
    auto stats = claude_session_stats("/src/deep-manifest", "a7da6a22");
    ASSERT_TRUE(stats);
    // Four records of one response: input and cache figures once, the last
    // record's final output count.
    EXPECT_EQ(stats->tokens.input, 3u);
    EXPECT_EQ(stats->tokens.output, 278u);
    EXPECT_EQ(stats->tokens.cache_creation, 11167u);
    EXPECT_EQ(stats->tokens.cache_read, 12610u);
    EXPECT_EQ(stats->message_count, 1u);
    EXPECT_EQ(stats->model, "claude-opus-4-5-20251101");
    EXPECT_DOUBLE_EQ(stats->cost_usd, 0.08306375);
    // The Json form uses these key names and carries the cost as computed, so comparing it with
    // stats->cost_usd involves no rounding.
    Json j = *stats;
    EXPECT_EQ(j, (Json{{"input_tokens", 3},
                       {"output_tokens", 278},
                       {"cache_creation_tokens", 11167},
                       {"cache_read_tokens", 12610},
                       {"message_count", 1},
                       {"model", "claude-opus-4-5-20251101"},
                       {"cost_usd", stats->cost_usd}}));
}

// Records are keyed by message id plus request id, by either id alone when the other is empty, and
// not at all when both are empty. Within a key, the record with the larger output counts, together
// with its input. Totals: input 10+7+1+3+2+2 = 25 and output 50+7+2+4+2+2 = 67, over six
// responses.
TEST(ClaudeSessionStats, ResponsesCountOnceByMessageAndRequestId) {
    TempHome home;
    std::string text = jsonl({
        billed("m", 10, 1, 0, 0, "msg_1", "req_1"),
        billed("m", 10, 50, 0, 0, "msg_1", "req_1"),  // the larger record of msg_1 wins
        billed("m", 10, 5, 0, 0, "msg_1", "req_1"),
        billed("m", 7, 7, 0, 0, "msg_1", "req_2"),  // another request: another response
        billed("m", 1, 1, 0, 0, "msg_2"),           // no requestId: keyed by the message id alone
        billed("m", 1, 2, 0, 0, "msg_2"),
        billed("m", 3, 3, 0, 0, "", "req_3"),  // a request id alone keys the response (model calls)
        billed("m", 3, 4, 0, 0, "", "req_3"),
        billed("m", 2, 2),  // no id at all: every record counts
        billed("m", 2, 2),
    });
    write_transcript(home, "-w", "s.jsonl", text);
    auto stats = claude_session_stats("/w", "s");
    ASSERT_TRUE(stats);
    EXPECT_EQ(stats->tokens.input, 10u + 7 + 1 + 3 + 2 + 2);
    EXPECT_EQ(stats->tokens.output, 50u + 7 + 2 + 4 + 2 + 2);
    EXPECT_EQ(stats->message_count, 6u);
}

// Every line whose message is an object with a usage key counts as a message, even when a token
// field holds a value that is not taken as an unsigned 64-bit integer. Such a value ("12.0", "-5",
// "1e2", a string, null, an object, 2^64) adds 0 to the total. The nine usage lines give output 9,
// and together with the lines for "whatever", model 42 and claude-opus-4 they make 12 messages.
TEST(ClaudeSessionStats, ReadingAndTokenRules) {
    TempHome home;
    auto usage_line = [](const std::string& input) {
        return R"({"message":{"usage":{"input_tokens":)" + input + R"(,"output_tokens":1}}})";
    };
    std::string text;
    for (const char* input : {"12.0", "-5", "1e2", "\"7\"", "null", "{}", "18446744073709551616", "0"})
        text += usage_line(input) + "\n";
    text += usage_line("18446744073709551615") + "\r\n";  // CRLF line
    text += "\n   \n\t\r\n";                            // blank lines
    text += "not json\n[1,2]\n\"str\"\n";               // invalid or not objects
    text += R"({"message":{"model":"claude-haiku-4"}})" "\n";
    text += R"({"message":{"usage":"whatever"}})" "\n";  // usage present: a message with no tokens
    text += R"({"message":"text","model":"x"})" "\n";    // message not an object
    text += R"({"message":{"model":42,"usage":{"input_tokens":4}}})" "\n";
    text += R"({"message":{"model":"claude-opus-4","usage":{"input_tokens":5}}})" "\n";
    text += R"({"message":{"usage":{"input_tokens":1000000}})";  // torn last line: skipped
    write_transcript(home, "-w", "s.jsonl", text);
    // The input total is the largest u64 plus 4 plus 5, which wraps around to 8.
    auto stats = claude_session_stats("/w", "s");
    ASSERT_TRUE(stats);
    EXPECT_EQ(stats->tokens.input, 18446744073709551615ull + 4 + 5);  // wraps like any u64 sum
    EXPECT_EQ(stats->tokens.output, 9u);
    EXPECT_EQ(stats->message_count, 12u);
    EXPECT_EQ(stats->model, "claude-opus-4");  // the last string model wins for the whole file
}

// Claude Code's own messages ("No response requested.") are written as
// assistant records of the model "<synthetic>": neither a response nor the
// conversation's model.
TEST(ClaudeSessionStats, SyntheticMessagesAreNoResponses) {
    // The "<synthetic>" record is neither counted as a message nor taken as the model.
    TempHome home;
    write_transcript(home, "-w", "s.jsonl",
                     jsonl({billed("claude-sonnet-4-5", 10, 20, 0, 0, "msg_1", "req_1"),
                            billed("<synthetic>", 0, 0, 0, 0, "msg_2")}));
    auto stats = claude_session_stats("/w", "s");
    ASSERT_TRUE(stats);
    EXPECT_EQ(stats->message_count, 1u);
    EXPECT_EQ(stats->model, "claude-sonnet-4-5");
}

// Three files give no stats at all: one without any usage record, one with bytes the reader
// rejects, and an empty one. A usage record without a model gives stats with a null model, priced
// at the default 3.0 per million input tokens, so 1,000,000 input costs 3.0.
TEST(ClaudeSessionStats, NullAndDefaultPricing) {
    TempHome home;
    write_transcript(home, "-w", "none.jsonl", jsonl({nolvi::test::user("hi"), {{"message", {{"model", "m"}}}}}));
    write_transcript(home, "-w", "nomodel.jsonl", jsonl({billed("", 1'000'000, 0)}));
    write_transcript(home, "-w", "bad.jsonl", jsonl({billed("", 1, 1)}) + "\xff\xfe\n");
    write_transcript(home, "-w", "empty.jsonl", "");
    EXPECT_FALSE(claude_session_stats("/w", "none"));
    EXPECT_FALSE(claude_session_stats("/w", "bad"));
    EXPECT_FALSE(claude_session_stats("/w", "empty"));
    auto stats = claude_session_stats("/w", "nomodel");
    ASSERT_TRUE(stats);
    EXPECT_FALSE(stats->model);
    EXPECT_EQ(stats->cost_usd, 3.0);
    EXPECT_EQ(Json(*stats)["model"], nullptr);
}

// When both folder names hold the same id, the dashed name is read. The dotted name is read only
// for ids that are missing under the dashed one.
TEST(ClaudeSessionStats, FoundUnderClaudeCodesNameFirst) {
    TempHome home;
    write_transcript(home, "-w-my-app", "s.jsonl", jsonl({billed("", 1, 0)}));
    write_transcript(home, "-w-my.app", "s.jsonl", jsonl({billed("", 2, 0)}));
    write_transcript(home, "-w-my.app", "old.jsonl", jsonl({billed("", 3, 0)}));
    EXPECT_EQ(claude_session_stats("/w/my.app", "s")->tokens.input, 1u);
    EXPECT_EQ(claude_session_stats("/w/my.app", "old")->tokens.input, 3u);
}

// A home without a transcript store reads as having no sessions rather than as an error.
TEST(ClaudeSessionStats, MissingStoreOrHome) {
    TempHome home;
    EXPECT_FALSE(claude_session_stats("/w", "s"));
    EXPECT_FALSE(claude_session_exists("/w", "s"));
    EXPECT_TRUE(list_claude_sessions("/w").empty());
}
