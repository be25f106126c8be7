// Codex session ids from the names and times of its session files.
#include "fake_store.hpp"
#include "history/history.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>

using namespace nolvi::history;
using nolvi::test::fixture;
using nolvi::test::set_mtime;
using nolvi::test::TempHome;

namespace {

// Copies a fixture session file under .codex/sessions in the temporary home and sets its
// modification time, which is what list_codex_sessions_since compares against.
std::string codex_file(const TempHome& home, const std::string& relative, std::int64_t seconds, long nanoseconds = 0) {
    std::string path = home.write(".codex/sessions/" + relative, fixture("codex/simonw__sample_codex_session.jsonl"));
    set_mtime(path, seconds, nanoseconds);
    return path;
}

}  // namespace

TEST(CodexSessions, NameRule) {
    struct Case {
        std::string name, id;  // empty id: not a session file
    };
    // The id is the last 36 characters before .jsonl, in 8-4-4-4-12 groups of hex digits of either
    // case, with a hyphen or the start of the name before it; a bad digit, another or uppercase
    // extension, an extra suffix, a letter just before the id, a missing group or moved hyphens
    // give no id.
    const Case cases[] = {
        {"rollout-2025-01-02T03-04-05-0f1e2d3c-4b5a-6978-8a9b-0c1d2e3f4a5b.jsonl", "0f1e2d3c-4b5a-6978-8a9b-0c1d2e3f4a5b"},
        {"log-2025-01-02T03-04-05-0f1e2d3c-4b5a-6978-8a9b-0c1d2e3f4a5b.jsonl", "0f1e2d3c-4b5a-6978-8a9b-0c1d2e3f4a5b"},
        {"0F1E2D3C-4B5A-6978-8A9B-0C1D2E3F4A5B.jsonl", "0F1E2D3C-4B5A-6978-8A9B-0C1D2E3F4A5B"},
        {"rollout-0f1e2d3g-4b5a-6978-8a9b-0c1d2e3f4a5b.jsonl", ""},
        {"rollout-0f1e2d3c-4b5a-6978-8a9b-0c1d2e3f4a5b.JSONL", ""},
        {"rollout-0f1e2d3c-4b5a-6978-8a9b-0c1d2e3f4a5b.json", ""},
        {"rollout-0f1e2d3c-4b5a-6978-8a9b-0c1d2e3f4a5b.jsonl.bak", ""},
        {"x0f1e2d3c-4b5a-6978-8a9b-0c1d2e3f4a5b.jsonl", ""},
        {"4b5a-6978-8a9b-0c1d2e3f4a5b.jsonl", ""},
        {"0f1e2d3c-4b5a-6978-8a9b0-c1d2e3f4a5b.jsonl", ""},
        {"simonw__sample_codex_session.jsonl", ""},
    };
    for (const auto& c : cases) {
        // A fresh home for each case, so the listing from time 0 sees only that one file.
        TempHome home;
        codex_file(home, "2025/01/02/" + c.name, 1000);
        auto ids = list_codex_sessions_since(0);
        if (c.id.empty()) {
            EXPECT_TRUE(ids.empty()) << c.name;
        } else {
            EXPECT_EQ(ids, std::vector<std::string>{c.id}) << c.name;
        }
    }
}

// Counting from the sessions folder, files up to six folders deep are found and a seventh level is
// not; a folder whose name fits the pattern is not taken as a session file.
TEST(CodexSessions, DepthSixIsFoundSevenIsNot) {
    TempHome home;
    codex_file(home, "1/2/3/4/5/6/a-00000000-0000-0000-0000-000000000006.jsonl", 1000);
    codex_file(home, "1/2/3/4/5/6/7/a-00000000-0000-0000-0000-000000000007.jsonl", 1000);
    codex_file(home, "top-00000000-0000-0000-0000-000000000000.jsonl", 1000);
    std::filesystem::create_directories(home.path() + "/.codex/sessions/dir-00000000-0000-0000-0000-00000000000d.jsonl");
    auto ids = list_codex_sessions_since(0);
    // Sorted because the order of equal times is not what this test checks.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<std::string>{"00000000-0000-0000-0000-000000000000", "00000000-0000-0000-0000-000000000006"}));
}

TEST(CodexSessions, AfterBoundaryAtMillisecondsAndOrder) {
    TempHome home;
    // 1,700,000,000.123456789 s
    codex_file(home, "a/x-11111111-1111-1111-1111-111111111111.jsonl", 1'700'000'000, 123'456'789);
    codex_file(home, "a/x-22222222-2222-2222-2222-222222222222.jsonl", 1'700'000'100);
    codex_file(home, "a/x-33333333-3333-3333-3333-333333333333.jsonl", 1'600'000'000);
    // The file's time is 1,700,000,000,123.456789 ms: a cutoff of 1,700,000,000,123 keeps it and
    // one of ...124 drops it. Results come newest first, and the file at 1,600,000,000 s is below
    // both cutoffs.
    EXPECT_EQ(list_codex_sessions_since(1'700'000'000'123),
              (std::vector<std::string>{"22222222-2222-2222-2222-222222222222", "11111111-1111-1111-1111-111111111111"}));
    EXPECT_EQ(list_codex_sessions_since(1'700'000'000'124), (std::vector<std::string>{"22222222-2222-2222-2222-222222222222"}));
    EXPECT_EQ(list_codex_sessions_since(0).size(), 3u);
    // The largest possible cutoff returns nothing.
    EXPECT_TRUE(list_codex_sessions_since(UINT64_MAX).empty());
}

TEST(CodexSessions, EqualTimesInWalkingOrder) {
    TempHome home;
    // Six files with the same time, each named by a letter and an id that starts with eight copies
    // of that letter.
    for (char c : std::string("abcdef")) codex_file(home, "d/" + std::string(1, c) + "-" + std::string(8, c) + "-aaaa-aaaa-aaaa-aaaaaaaaaaaa.jsonl", 5000);
    std::vector<std::string> expected;
    // listing_order gives the folder's own listing order, and each id is the 36 characters after
    // the letter and hyphen; equal times must come out in that order.
    for (const auto& name : nolvi::test::listing_order(home.path() + "/.codex/sessions/d"))
        expected.push_back(name.substr(2, 36));
    EXPECT_EQ(list_codex_sessions_since(0), expected);
}

// With no .codex/sessions folder at all, the result is just empty.
TEST(CodexSessions, MissingRoot) {
    TempHome home;
    EXPECT_TRUE(list_codex_sessions_since(0).empty());
}
