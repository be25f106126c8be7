// Conversation search: matching, snippets, order, limits and skipped files.
#include "fake_store.hpp"
#include "history/history.hpp"

#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <unistd.h>

#include <chrono>
#include <thread>

using namespace nolvi::history;
using nolvi::test::fixture;
using nolvi::test::Json;
using nolvi::test::jsonl;
using nolvi::test::TempHome;
using nolvi::test::user;
using nolvi::test::write_transcript;

namespace {

// The snippets of the hits, in the order the search returned them.
std::vector<std::string> snippets(const std::vector<SearchHit>& hits) {
    std::vector<std::string> out;
    for (const auto& h : hits) out.push_back(h.snippet);
    return out;
}

std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

}  // namespace

// Queries shorter than two characters after trimming give nothing, and so does a limit of 0.
TEST(Search, ShortQueriesTouchNothing) {
    TempHome home;
    write_transcript(home, "-w", "s.jsonl", jsonl({user("a b ab")}));
    EXPECT_TRUE(search_conversations("a", 100).empty());
    // Trimmed, this query is the single character "a", so it is still too short.
    EXPECT_TRUE(search_conversations("  a ", 100).empty());
    EXPECT_TRUE(search_conversations("", 100).empty());
    EXPECT_EQ(search_conversations("ab", 100).size(), 1u);
    EXPECT_TRUE(search_conversations("ab", 0).empty());
}

// Matching ignores case, but spaces count as typed.
TEST(Search, CaseAndSpacesAsTyped) {
    TempHome home;
    write_transcript(home, "-w", "s.jsonl",
                     jsonl({user("say HELLO world"), user("hello"), user("Hello there"), user("CAFÉ au lait")}));
    // The newest line of a transcript comes first.
    EXPECT_EQ(snippets(search_conversations("Hello", 100)),
              (std::vector<std::string>{"Hello there", "hello", "say HELLO world"}));
    // The trailing space is kept, so the bare "hello" line, with nothing after the word, no longer
    // matches.
    EXPECT_EQ(snippets(search_conversations("hello ", 100)), (std::vector<std::string>{"Hello there", "say HELLO world"}));
    // Case folding reaches beyond ASCII: the lower-case query finds the upper-case É.
    EXPECT_EQ(snippets(search_conversations("café", 100)), (std::vector<std::string>{"CAFÉ au lait"}));
}

TEST(Search, CharactersWhoseLowerCaseIsAscii) {
    TempHome home;
    // U+212A KELVIN SIGN lower-cases to "k"; U+0130 to "i" + U+0307.
    write_transcript(home, "-w", "s.jsonl", jsonl({user("the \u212Aey"), user("plain"), user("MAX\u0130MUM")}));
    EXPECT_EQ(snippets(search_conversations("key", 100)), (std::vector<std::string>{"the \u212Aey"}));
    // İ lowers to i followed by a combining dot, so "xi" matches.
    EXPECT_EQ(snippets(search_conversations("xi", 100)), (std::vector<std::string>{"MAX\u0130MUM"}));
    // The combining dot stands between i and M, so "xim" does not match.
    EXPECT_TRUE(search_conversations("xim", 100).empty());
}

TEST(Search, SnippetWindow) {
    TempHome home;
    const std::string e = "\u2026";
    struct Case {
        std::string text, query, snippet;
    };
    std::string tail = repeat("t", 300);
    // The snippet keeps up to 60 characters before the match and 120 after, with an ellipsis where
    // text is cut. In the é case, the match starts at character 71, so the window takes 59 é plus
    // the LF. In the long-query case, the ellipsis, 60 z and 199 Q come to 260 characters, so the
    // cut falls inside the match and no trailing ellipsis is added.
    const Case cases[] = {
        // match at character 60: no leading ellipsis; at 61: one.
        {repeat("a", 60) + "NEEDLE" + repeat("b", 10), "needle", repeat("a", 60) + "NEEDLE" + repeat("b", 10)},
        {repeat("a", 61) + "NEEDLE" + repeat("b", 10), "needle", e + repeat("a", 60) + "NEEDLE" + repeat("b", 10)},
        // 200 characters in, 1,000 long: 60 before, 120 after, both ellipses.
        {repeat("x", 200) + "NEEDLE" + repeat("y", 794), "needle", e + repeat("x", 60) + "NEEDLE" + repeat("y", 120) + e},
        // characters, not bytes, and LF shown as a space.
        {repeat("é", 70) + "\nNEEDLE" + repeat("😀", 130), "needle",
         e + repeat("é", 59) + " NEEDLE" + repeat("😀", 120) + e},
        // a long query: the whole cut at 260 characters.
        {repeat("z", 100) + repeat("Q", 200) + repeat("z", 200), repeat("q", 200), e + repeat("z", 60) + repeat("Q", 199)},
    };
    int n = 0;
    for (const auto& c : cases) {
        // Each case gets a file name of its own.
        write_transcript(home, "-w", "s" + std::to_string(n++) + ".jsonl", jsonl({user(c.text)}));
        auto hits = search_conversations(c.query, 100);
        ASSERT_EQ(hits.size(), 1u) << c.text;
        EXPECT_EQ(hits[0].snippet, c.snippet) << c.text;
        // Removing the store after each case leaves exactly one transcript for the next search.
        std::filesystem::remove_all(home.path() + "/.claude");
    }
}

TEST(Search, OnlyWhatTheUserAndClaudeWrote) {
    TempHome home;
    std::string text = jsonl({
        {{"type", "assistant"}, {"message", {{"content", {{{"type", "text"}, {"text", "first"}}, {{"text", 5}}, {{"text", "second hit"}}}}}}},
        // Found by its type: Claude Code's copy of an API request has a message with the role "user".
        {{"type", "api-request-blob"}, {"message", {{"role", "user"}, {"content", "hit in a request"}}}},
        {{"type", "last-prompt"}, {"lastPrompt", "hit"}},
        {{"type", "queue-operation"}, {"operation", "enqueue"}, {"content", "hit"}},
        {{"type", "attachment"}, {"attachment", {{"type", "hit"}}}},
        {{"type", "cost-state"}, {"modelUsage", {{"hit", 1}}}},
        {{"message", {{"role", "user"}, {"content", "hit without a type"}}}},
        // A match outside the message text: in a member, in a tool's output.
        {{"type", "user"}, {"message", {{"content", Json::array()}}}, {"note", "hit in a member"}},
        {{"type", "user"}, {"message", {{"content", {{{"type", "tool_result"}, {"content", "hit in a tool"}}}}}}},
        // Records Claude Code writes itself.
        {{"type", "user"}, {"isMeta", true}, {"message", {{"content", "Caveat: hit"}}}},
        {{"type", "user"}, {"isCompactSummary", true}, {"message", {{"content", "Summary: hit"}}}},
        // A command, shown without its markup.
        {{"type", "user"}, {"message", {{"content", "<command-name>/hit</command-name>\n<command-args>now</command-args>"}}}},
    });
    // An unfinished JSON line ending in CR LF is skipped without failing the search.
    text += "{\"broken\": \"hit\"\r\n";
    write_transcript(home, "-w", "s.jsonl", text);
    auto hits = search_conversations("hit", 100);
    // Only two records count: the command and the assistant's text blocks.
    ASSERT_EQ(hits.size(), 2u);
    // The command line is the transcript's last, so its hit comes first.
    EXPECT_EQ(hits[0].snippet, "/hit now");
    EXPECT_EQ(hits[0].role, "user");
    // Text blocks are joined with a space, and a text that is not a string is left out.
    EXPECT_EQ(hits[1].snippet, "first second hit");
    EXPECT_EQ(hits[1].role, "assistant");
    // Usage keys are not searched either.
    EXPECT_TRUE(search_conversations("input_tokens", 100).empty());
}

TEST(Search, KeysThatJsonEscapes) {
    TempHome home;
    write_transcript(home, "-w", "s.jsonl", jsonl({user("say \"hi\" to C:\\tmp"), user("two\tcolumns")}));
    // Matching works on the decoded text, so quotes and backslashes are found as typed, not as
    // their JSON escapes.
    EXPECT_EQ(snippets(search_conversations("\"hi\"", 100)), (std::vector<std::string>{"say \"hi\" to C:\\tmp"}));
    EXPECT_EQ(snippets(search_conversations(":\\tmp", 100)), (std::vector<std::string>{"say \"hi\" to C:\\tmp"}));
    // A tab in the query matches the tab in the message.
    EXPECT_EQ(snippets(search_conversations("o\tc", 100)), (std::vector<std::string>{"two\tcolumns"}));
}

TEST(Search, TheFolderOfEachHit) {
    TempHome home;
    // The record's own folder; else the transcript's first; else the project directory.
    write_transcript(home, "-w-proj", "a.jsonl",
                     jsonl({user("hit one"), {{"type", "user"}, {"cwd", "/w/proj"}, {"message", {{"content", "hit two"}}}},
                            {{"type", "user"}, {"cwd", "/elsewhere"}, {"message", {{"content", "hit three"}}}}}), 2000);
    write_transcript(home, "-w-none", "b.jsonl", jsonl({user("hit four")}), 1000);
    auto hits = search_conversations("hit", 100);
    ASSERT_EQ(hits.size(), 4u);
    // The newest record names its own folder.
    EXPECT_EQ(hits[0].cwd, "/elsewhere");
    EXPECT_EQ(hits[1].cwd, "/w/proj");
    EXPECT_EQ(hits[2].cwd, "/w/proj");
    // With no folder in any record, the project directory name is used as it stands.
    EXPECT_EQ(hits[3].cwd, "-w-none");
    // A record without a time serializes its timestamp as null.
    EXPECT_EQ(Json(hits[3]), (Json{{"agent", "claude"},
                                   {"project_dir", "-w-none"},
                                   {"cwd", "-w-none"},
                                   {"session_id", "b"},
                                   {"snippet", "hit four"},
                                   {"timestamp", nullptr},
                                   {"role", "user"}}));
}

TEST(Search, NewestFirstByTheTimeOfEachMessage) {
    TempHome home;
    auto at = [](const char* text, const char* time) {
        return Json{{"type", "user"}, {"timestamp", time}, {"message", {{"content", text}}}};
    };
    // A conversation written to last can hold older messages than another's.
    write_transcript(home, "-a", "a.jsonl", jsonl({at("hit a1", "2025-01-01T10:00:00.000Z"), at("hit a2", "2025-01-03T10:00:00.000Z")}), 3000);
    write_transcript(home, "-b", "b.jsonl", jsonl({at("hit b1", "2025-01-02T10:00:00.000Z")}), 2000);
    // Hits are ordered by each message's own timestamp, not by the files' last-write times.
    EXPECT_EQ(snippets(search_conversations("hit", 100)), (std::vector<std::string>{"hit a2", "hit b1", "hit a1"}));
}

TEST(Search, NewestTranscriptFirstAndEqualTimesInStoreOrder) {
    TempHome home;
    write_transcript(home, "-a", "old.jsonl", jsonl({user("hit old")}), 1000);
    for (const char* p : {"-p1", "-p2", "-p3"})
        for (const char* s : {"x", "y"})
            write_transcript(home, p, std::string(s) + ".jsonl", jsonl({user(std::string("hit ") + p + s)}), 2000);
    write_transcript(home, "-b", "new.jsonl", jsonl({user("hit new 1"), user("hit new 2")}), 3000);
    std::vector<std::string> expected = {"hit new 2", "hit new 1"};
    std::string store = home.path() + "/.claude/projects";
    // The expected order of these tied files follows the directory listing, first of the projects,
    // then of each project's files.
    for (const auto& p : nolvi::test::listing_order(store))
        if (p.rfind("-p", 0) == 0)
            for (const auto& s : nolvi::test::listing_order(store + "/" + p))
                expected.push_back("hit " + p + s.substr(0, 1));
    expected.push_back("hit old");
    EXPECT_EQ(snippets(search_conversations("hit", 100)), expected);
}

TEST(Search, LimitStopsBeforeTheNextTranscript) {
    TempHome home;
    write_transcript(home, "-w", "new.jsonl", jsonl({user("hit 1"), user("hit 2"), user("hit 3"), user("hit 4"), user("hit 5")}), 2000);
    std::string older = write_transcript(home, "-w", "old.jsonl", jsonl({user("hit old")}), 1000);
    // The file system reports every open of the older transcript.
    int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, older.c_str(), IN_OPEN), 0);
    auto opened = [&] {
        char buf[4096];
        return read(watch, buf, sizeof buf) > 0;
    };
    // A limit of 2 gives the two newest lines of the newest transcript.
    EXPECT_EQ(snippets(search_conversations("hit", 2)), (std::vector<std::string>{"hit 5", "hit 4"}));
    EXPECT_EQ(search_conversations("hit", 5).size(), 5u);
    // Five hits fill from the newer file alone, so the older file is never opened.
    EXPECT_FALSE(opened());
    EXPECT_EQ(search_conversations("hit", 6).size(), 6u);
    // The sixth hit needs the older file, so now it is opened.
    EXPECT_TRUE(opened());
    close(watch);
}

TEST(Search, SkipsOversizedAndInvalidTranscripts) {
    TempHome home;
    std::string line = jsonl({user("hit")});
    auto sized = [&](std::size_t size) { return line + std::string(size - line.size(), ' '); };
    // A transcript of exactly 26,214,400 bytes is skipped, while one a single byte smaller is
    // searched.
    write_transcript(home, "-w", "at_limit.jsonl", sized(26'214'400));
    write_transcript(home, "-w", "below.jsonl", sized(26'214'399));
    // The bytes appended make the whole file invalid, so even its valid "hit" line is not found.
    write_transcript(home, "-w", "bad.jsonl", line + "\xc3\x28\n");
    auto hits = search_conversations("hit", 100);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].session_id, "below");
}

TEST(Search, RealExcerpt) {
    TempHome home;
    write_transcript(home, "-src-deep-manifest", "a7da6a22.jsonl", fixture(nolvi::test::head17));
    auto hits = search_conversations("pending changes", 100);
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].role, "assistant");
    EXPECT_EQ(hits[0].snippet, "I'll examine the pending changes in your repository.");
    EXPECT_EQ(hits[1].role, "user");
    EXPECT_EQ(hits[1].cwd, "/src/deep-manifest");
    EXPECT_EQ(hits[1].timestamp, "2025-11-29T15:18:16.513Z");
    // rfind with position 0 checks that the snippet starts with the quoted text.
    EXPECT_EQ(hits[1].snippet.rfind("It's been a while - I see that I have pending changes", 0), 0u);
}

// Claude Code 2.1.348 writes, beside the conversation, records of its own:
// the queued prompt, the last prompt, attachments, its cost account. Only the
// user's and Claude's messages are hits, each with the conversation's folder.
TEST(Search, RealClaudeCodeRecords) {
    TempHome home;
    nolvi::test::copy_claude_fixture(home, "claude-2.1.348");
    auto hits = search_conversations("do it", 100);
    ASSERT_EQ(hits.size(), 2u);
    for (const auto& hit : hits) {
        // Each of the two hits is the user's own prompt; the copies Claude Code keeps elsewhere in
        // its records are not counted.
        EXPECT_EQ(hit.snippet, "do it");
        EXPECT_EQ(hit.role, "user");
        EXPECT_EQ(hit.cwd, "/home/user/code/my.proj_x y/\u00e9");
    }
    EXPECT_EQ(hits[0].timestamp, "2026-12-16T18:55:37.045Z");
    EXPECT_EQ(hits[1].timestamp, "2026-12-16T18:52:56.410Z");
    // Words that occur only in Claude Code's bookkeeping records find nothing.
    for (const char* internal : {"enqueue", "lastPrompt", "deferred_tools_delta", "totalCostUSD", "stop_hook_summary"})
        EXPECT_TRUE(search_conversations(internal, 100).empty()) << internal;
    auto reply = search_conversations("wrote hello", 100);
    ASSERT_EQ(reply.size(), 1u);
    EXPECT_EQ(reply[0].snippet, "Done: wrote hello.txt");
    EXPECT_EQ(reply[0].role, "assistant");
}

TEST(Search, MissingStore) {
    TempHome home;
    // Without a .claude store, the search returns nothing rather than failing.
    EXPECT_TRUE(search_conversations("anything", 100).empty());
}

TEST(Search, ANewerSearchSupersedesARunningOne) {
    TempHome home;
    // Many files full of hits keep the first search busy for a while; the
    // second finds its word in one file.
    const std::string line = jsonl({user("needle in the hay")});
    // 100 files of 1000 matching lines each keep the first search busy.
    for (int i = 0; i < 100; ++i)
        write_transcript(home, "-w", "s" + std::to_string(i) + ".jsonl", repeat(line, 1000), 1000 + i);
    write_transcript(home, "-w", "other.jsonl", jsonl({user("a quokka")}), 10);
    for (int attempt = 0; attempt < 3; ++attempt) {
        std::optional<std::vector<SearchHit>> first;
        // search_newest gives no result when a newer search has taken over.
        std::thread running([&] { first = search_newest("needle", 1'000'000); });
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // The second search starts 50 ms after the first has begun.
        auto second = search_newest("quokka", 100);
        running.join();
        // Under a heavy load the first search may not have begun before the
        // second; then the first is the newer one and the second stops.
        if (!second) continue;
        // The first search must have stopped rather than finishing its hits.
        EXPECT_FALSE(first) << "the running search went on to " << first->size() << " hits";
        ASSERT_EQ(second->size(), 1u);
        EXPECT_EQ((*second)[0].snippet, "a quokka");
        return;
    }
    FAIL() << "the second search never started after the first";
}
