// The history commands through the real executable's JSON-lines bridge.
#include "fake_store.hpp"
#include "support/headless_client.hpp"

#include <gtest/gtest.h>

using nolvi::test::billed;
using nolvi::test::fixture;
using nolvi::test::HeadlessClient;
using nolvi::test::Json;
using nolvi::test::jsonl;
using nolvi::test::TempHome;
using nolvi::test::user;
using nolvi::test::write_transcript;

TEST(HistoryHeadless, SessionCommands) {
    TempHome home;
    // The two last-write times, 2000 and 1000, make this transcript the newer of the two.
    write_transcript(home, "-src-deep-manifest", "a7da6a22.jsonl", fixture(nolvi::test::head17), 2000);
    write_transcript(home, "-src-deep-manifest", "quiet.jsonl", jsonl({user("no usage")}), 1000);
    HeadlessClient nolvi;
    auto listed = nolvi.call("list_claude_sessions", {{"cwd", "/src/deep-manifest"}});
    ASSERT_TRUE(listed.ok) << listed.error;
    // Sessions are listed by file name without the .jsonl suffix.
    EXPECT_EQ(listed.value, (Json{"a7da6a22", "quiet"}));
    EXPECT_EQ(nolvi.call("claude_session_exists", {{"cwd", "/src/deep-manifest"}, {"sessionId", "a7da6a22"}}).value, true);
    // An id holding path characters is answered with false, not with an error.
    EXPECT_EQ(nolvi.call("claude_session_exists", {{"cwd", "/src/deep-manifest"}, {"sessionId", "..\\x"}}).value, false);
    auto stats = nolvi.call("claude_session_stats", {{"cwd", "/src/deep-manifest"}, {"sessionId", "a7da6a22"}});
    ASSERT_TRUE(stats.ok) << stats.error;
    EXPECT_EQ(stats.value["message_count"], 1);
    EXPECT_DOUBLE_EQ(stats.value["cost_usd"].get<double>(), 0.08306375);
    // A transcript without usage has no stats, which arrive as null.
    EXPECT_EQ(nolvi.call("claude_session_stats", {{"cwd", "/src/deep-manifest"}, {"sessionId", "quiet"}}).value, nullptr);
    auto missing = nolvi.call("claude_session_exists", {{"cwd", "/w"}});
    EXPECT_FALSE(missing.ok);
    // A missing required key makes the call fail, and the error names the key.
    EXPECT_EQ(missing.error, "command claude_session_exists missing required key sessionId");

    // A folder that is gone, and the conversation continued in another.
    EXPECT_EQ(nolvi.call("folder_exists", {{"path", home.path()}}).value, true);
    // A folder that does not exist on disk is reported as false.
    EXPECT_EQ(nolvi.call("folder_exists", {{"path", "/src/deep-manifest"}}).value, false);
    auto copied = nolvi.call("claude_copy_conversation",
                             {{"fromCwd", "/src/deep-manifest"}, {"sessionId", "a7da6a22"}, {"toCwd", home.path()}});
    ASSERT_TRUE(copied.ok) << copied.error;
    EXPECT_EQ(nolvi.call("claude_session_exists", {{"cwd", home.path()}, {"sessionId", "a7da6a22"}}).value, true);
    // Copying an unknown conversation fails with an error naming the id and the folder.
    EXPECT_EQ(nolvi.call("claude_copy_conversation", {{"fromCwd", "/w"}, {"sessionId", "x"}, {"toCwd", home.path()}}).error,
              "no conversation x in /w");
}

TEST(HistoryHeadless, ScansRunInTheBackgroundAndCheckTheirArguments) {
    TempHome home;
    write_transcript(home, "-w", "s.jsonl", jsonl({user("find the quokka"), billed("claude-opus-4", 0, 1'000'000)}));
    HeadlessClient nolvi;
    // A null limit is accepted, and it behaves as the absent limit on the next check does.
    auto hits = nolvi.call("search_conversations", {{"query", "QUOKKA"}, {"limit", nullptr}});
    ASSERT_TRUE(hits.ok) << hits.error;
    ASSERT_EQ(hits.value.size(), 1u);
    EXPECT_EQ(hits.value[0]["snippet"], "find the quokka");
    EXPECT_EQ(nolvi.call("search_conversations", {{"query", "QUOKKA"}}).value.size(), 1u);
    // Argument errors name the key, the command, the value given and the type expected.
    EXPECT_EQ(nolvi.call("search_conversations", {{"query", "QUOKKA"}, {"limit", -1}}).error,
              "invalid args `limit` for command `search_conversations`: invalid value: integer `-1`, expected u64");
    EXPECT_EQ(nolvi.call("search_conversations", {{"query", 5}}).error,
              "invalid args `query` for command `search_conversations`: invalid type: integer `5`, expected a string");
    auto listed = nolvi.call("list_all_conversations");
    ASSERT_TRUE(listed.ok);
    ASSERT_EQ(listed.value.size(), 1u);
    EXPECT_EQ(listed.value[0]["first_message"], "find the quokka");
    auto usage = nolvi.call("compute_usage_stats");
    ASSERT_TRUE(usage.ok);
    // The 1,000,000 output tokens from the billed record above show up as 75.0 in the report.
    EXPECT_EQ(usage.value["total"]["cost_usd"], 75.0);
    EXPECT_EQ(nolvi.call("list_codex_sessions_since", {{"afterMs", 1.5}}).error,
              "invalid args `afterMs` for command `list_codex_sessions_since`: invalid type: floating point `1.5`, expected u64");
    // With no Codex store, the listing is an empty array rather than an error.
    EXPECT_EQ(nolvi.call("list_codex_sessions_since", {{"afterMs", 0}}).value, Json::array());
}
