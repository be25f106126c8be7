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

TEST(Search, ShortQueriesTouchNothing) {
    TempHome home;
    write_transcript(home, "-w", "s.jsonl", jsonl({user("a b ab")}));
    EXPECT_TRUE(search_conversations("a", 100).empty());
    EXPECT_TRUE(search_conversations("  a ", 100).empty());
    EXPECT_TRUE(search_conversations("", 100).empty());
    EXPECT_EQ(search_conversations("ab", 100).size(), 1u);
    EXPECT_TRUE(search_conversations("ab", 0).empty());
}

TEST(Search, CaseAndSpacesAsTyped) {
    TempHome home;
    write_transcript(home, "-w", "s.jsonl",
                     jsonl({user("say HELLO world"), user("hello"), user("Hello there"), user("CAFÉ au lait")}));
    EXPECT_EQ(snippets(search_conversations("Hello", 100)),
              (std::vector<std::string>{"say HELLO world", "hello", "Hello there"}));
    EXPECT_EQ(snippets(search_conversations("hello ", 100)), (std::vector<std::string>{"say HELLO world", "Hello there"}));
    EXPECT_EQ(snippets(search_conversations("café", 100)), (std::vector<std::string>{"CAFÉ au lait"}));
}

TEST(Search, CharactersWhoseLowerCaseIsAscii) {
    TempHome home;
    // U+212A KELVIN SIGN lower-cases to "k"; U+0130 to "i" + U+0307.
    write_transcript(home, "-w", "s.jsonl", jsonl({user("the \u212Aey"), user("plain"), user("MAX\u0130MUM")}));
    EXPECT_EQ(snippets(search_conversations("key", 100)), (std::vector<std::string>{"the \u212Aey"}));
    EXPECT_EQ(snippets(search_conversations("xi", 100)), (std::vector<std::string>{"MAX\u0130MUM"}));
    EXPECT_TRUE(search_conversations("xim", 100).empty());
}

TEST(Search, SnippetWindow) {
    TempHome home;
    const std::string e = "\u2026";
    struct Case {
        std::string text, query, snippet;
    };
    std::string tail = repeat("t", 300);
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
        write_transcript(home, "-w", "s" + std::to_string(n++) + ".jsonl", jsonl({user(c.text)}));
        auto hits = search_conversations(c.query, 100);
        ASSERT_EQ(hits.size(), 1u) << c.text;
        EXPECT_EQ(hits[0].snippet, c.snippet) << c.text;
        std::filesystem::remove_all(home.path() + "/.claude");
    }
}

TEST(Search, MessageTextOrTheRawLine) {
    TempHome home;
    std::string text = jsonl({
        {{"type", "assistant"}, {"message", {{"content", {{{"type", "text"}, {"text", "first"}}, {{"text", 5}}, {{"text", "second hit"}}}}}}},
        {{"type", "user"}, {"message", {{"content", Json::array()}}}, {"note", "hit in a member"}},
        {{"type", 7}, {"timestamp", 3}, {"message", {{"content", 12}}}, {"x", "hit"}},
    });
    text += "{\"broken\": \"hit\"\r\n";     // not JSON: the raw line, without the CR before LF
    text += "{\"tail\": \"hit\"}\r";         // the last line keeps its CR
    write_transcript(home, "-w", "s.jsonl", text);
    auto hits = search_conversations("hit", 100);
    ASSERT_EQ(hits.size(), 5u);
    EXPECT_EQ(hits[0].snippet, "first second hit");
    EXPECT_EQ(hits[0].role, "assistant");
    EXPECT_EQ(hits[1].snippet, "");
    EXPECT_EQ(hits[2].snippet, R"({"type":7,"timestamp":3,"message":{"content":12},"x":"hit"})");
    EXPECT_FALSE(hits[2].role);
    EXPECT_FALSE(hits[2].timestamp);
    EXPECT_EQ(hits[3].snippet, "{\"broken\": \"hit\"");
    EXPECT_EQ(hits[4].snippet, "{\"tail\": \"hit\"}\r");
}

TEST(Search, MatchOnlyInAMemberName) {
    TempHome home;
    write_transcript(home, "-w", "s.jsonl",
                     jsonl({{{"type", "assistant"},
                             {"timestamp", "2025-01-02T03:04:05.000Z"},
                             {"message", {{"content", "Reply text"}, {"usage", {{"input_tokens", 3}}}}}}}));
    auto hits = search_conversations("input_tokens", 100);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].snippet, "Reply text");
    EXPECT_EQ(hits[0].timestamp, "2025-01-02T03:04:05.000Z");
}

TEST(Search, CwdKnownAtOrBeforeTheLine) {
    TempHome home;
    write_transcript(home, "-w-proj", "s.jsonl",
                     jsonl({user("hit one"), {{"type", "user"}, {"cwd", "/w/proj"}, {"message", {{"content", "hit two"}}}},
                            {{"cwd", "/elsewhere"}, {"message", {{"content", "hit three"}}}}}));
    auto hits = search_conversations("hit", 100);
    ASSERT_EQ(hits.size(), 3u);
    EXPECT_EQ(hits[0].cwd, "-w-proj");
    EXPECT_EQ(hits[1].cwd, "/w/proj");
    EXPECT_EQ(hits[2].cwd, "/w/proj");
    EXPECT_EQ(hits[0].project_dir, "-w-proj");
    EXPECT_EQ(hits[0].session_id, "s");
    EXPECT_EQ(Json(hits[0]), (Json{{"project_dir", "-w-proj"},
                                   {"cwd", "-w-proj"},
                                   {"session_id", "s"},
                                   {"snippet", "hit one"},
                                   {"timestamp", nullptr},
                                   {"role", "user"}}));
}

TEST(Search, NewestTranscriptFirstAndEqualTimesInStoreOrder) {
    TempHome home;
    write_transcript(home, "-a", "old.jsonl", jsonl({user("hit old")}), 1000);
    for (const char* p : {"-p1", "-p2", "-p3"})
        for (const char* s : {"x", "y"})
            write_transcript(home, p, std::string(s) + ".jsonl", jsonl({user(std::string("hit ") + p + s)}), 2000);
    write_transcript(home, "-b", "new.jsonl", jsonl({user("hit new 1"), user("hit new 2")}), 3000);
    std::vector<std::string> expected = {"hit new 1", "hit new 2"};
    std::string store = home.path() + "/.claude/projects";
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
    EXPECT_EQ(snippets(search_conversations("hit", 2)), (std::vector<std::string>{"hit 1", "hit 2"}));
    EXPECT_EQ(search_conversations("hit", 5).size(), 5u);
    EXPECT_FALSE(opened());
    EXPECT_EQ(search_conversations("hit", 6).size(), 6u);
    EXPECT_TRUE(opened());
    close(watch);
}

TEST(Search, SkipsOversizedAndInvalidTranscripts) {
    TempHome home;
    std::string line = jsonl({user("hit")});
    auto sized = [&](std::size_t size) { return line + std::string(size - line.size(), ' '); };
    write_transcript(home, "-w", "at_limit.jsonl", sized(26'214'400));
    write_transcript(home, "-w", "below.jsonl", sized(26'214'399));
    write_transcript(home, "-w", "bad.jsonl", line + "\xc3\x28\n");
    auto hits = search_conversations("hit", 100);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].session_id, "below");
}

TEST(Search, RealExcerpt) {
    TempHome home;
    write_transcript(home, "-src-deep-manifest", "a7da6a22.jsonl", fixture(nolvi::test::head17));
    auto hits = search_conversations("pending changes", 100);
    ASSERT_GE(hits.size(), 2u);
    EXPECT_EQ(hits[0].role, "user");
    EXPECT_EQ(hits[0].cwd, "/src/deep-manifest");
    EXPECT_EQ(hits[0].timestamp, "2025-11-29T15:18:16.513Z");
    EXPECT_EQ(hits[0].snippet.rfind("It's been a while - I see that I have pending changes", 0), 0u);
}

TEST(Search, MissingStore) {
    TempHome home;
    EXPECT_TRUE(search_conversations("anything", 100).empty());
}

TEST(Search, ANewerSearchSupersedesARunningOne) {
    TempHome home;
    // Many files full of hits keep the first search busy for a while; the
    // second finds its word in one file.
    const std::string line = jsonl({user("needle in the hay")});
    for (int i = 0; i < 100; ++i)
        write_transcript(home, "-w", "s" + std::to_string(i) + ".jsonl", repeat(line, 1000), 1000 + i);
    write_transcript(home, "-w", "other.jsonl", jsonl({user("a quokka")}), 10);
    for (int attempt = 0; attempt < 3; ++attempt) {
        std::optional<std::vector<SearchHit>> first;
        std::thread running([&] { first = search_newest("needle", 1'000'000); });
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        auto second = search_newest("quokka", 100);
        running.join();
        // Under a heavy load the first search may not have begun before the
        // second; then the first is the newer one and the second stops.
        if (!second) continue;
        EXPECT_FALSE(first) << "the running search went on to " << first->size() << " hits";
        ASSERT_EQ(second->size(), 1u);
        EXPECT_EQ((*second)[0].snippet, "a quokka");
        return;
    }
    FAIL() << "the second search never started after the first";
}
