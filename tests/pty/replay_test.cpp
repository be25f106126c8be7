// The replay of a session's latest output: its bound, and its seam with the
// output events that keep flowing while a page asks for it.
#include "platform/base64.hpp"
#include "pty/replay.hpp"
#include "pty/sessions.hpp"
#include "support/temp_home.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

using namespace nolvi;

TEST(Replay, KeepsTheNewestBytesUpToItsCapacity) {
    struct Case {
        const char* name;
        std::vector<std::string> chunks;
        std::string kept;
    };
    const Case cases[] = {
        {"nothing yet", {}, ""},
        {"below the bound", {"abc", "de"}, "abcde"},
        {"exactly the bound", {"abcd", "efgh"}, "abcdefgh"},
        {"wrapping around", {"abcdef", "ghij", "kl"}, "efghijkl"},
        {"one chunk larger than the bound", {"ab", "0123456789xyz"}, "56789xyz"},
        {"many small chunks", {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"}, "cdefghij"},
    };
    for (const auto& c : cases) {
        pty::Replay replay(8);
        std::uint64_t total = 0;
        for (const auto& chunk : c.chunks) {
            total += chunk.size();
            EXPECT_EQ(replay.append(chunk), total) << c.name;
        }
        auto snapshot = replay.take();
        EXPECT_EQ(snapshot.bytes, c.kept) << c.name;
        EXPECT_FALSE(snapshot.ended) << c.name;
    }
}

TEST(Replay, EventsUpToASnapshotAreNoLongerWanted) {
    pty::Replay replay(16);
    auto first = replay.append("one");
    auto second = replay.append("two");
    EXPECT_TRUE(replay.wanted(first));
    EXPECT_EQ(replay.take().bytes, "onetwo");
    EXPECT_FALSE(replay.wanted(first));
    EXPECT_FALSE(replay.wanted(second));
    auto third = replay.append("three");
    EXPECT_TRUE(replay.wanted(third));
    replay.end(pty::ExitStatus{3, 0});
    auto ended = replay.take();
    EXPECT_TRUE(ended.ended);
    ASSERT_TRUE(ended.exit);
    EXPECT_EQ(ended.exit->code, 3);
}

// A page that starts again asks for the replay while the child keeps writing:
// the replay plus the events delivered after it must be the output exactly.
TEST(Replay, NoByteIsDoubledOrLostAtTheSeamWhileOutputFlows) {
    test::TempHome home;
    bridge::EventQueue events(64 * 1024);  // small, so that events wait in it
    pty::Registry sessions(events);
    const int lines = 30000;
    auto spawned = sessions.spawn({"flow", "", "sh", {"-c", "i=0; while [ $i -lt " + std::to_string(lines) + " ]; do echo $i; i=$((i+1)); done"}, 24, 80});
    ASSERT_TRUE(spawned.is_ok()) << spawned.error();
    const std::string id = spawned.value()["id"];

    std::string page;  // what the page shows
    bool replayed = false, exited = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    std::vector<bridge::Event> batch;
    while (!exited && std::chrono::steady_clock::now() < deadline) {
        batch.clear();
        events.drain(batch, 16 * 1024);
        for (const auto& e : batch) {
            auto payload = nlohmann::json::parse(e.payload);
            if (e.name == "pty:exit") exited = true;
            else page += platform::base64_decode(payload.at("dataB64").get<std::string>()).bytes;
        }
        // Mid-flow, as a reloaded page would: what it had is replaced by the replay.
        if (!replayed && page.size() > 20000) {
            auto answer = sessions.replay(id);
            ASSERT_TRUE(answer.is_ok());
            page = platform::base64_decode(answer.value()["dataB64"].get<std::string>()).bytes;
            replayed = true;
        }
        if (batch.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(exited);
    ASSERT_TRUE(replayed);
    std::string expected;
    for (int i = 0; i < lines; ++i) expected += std::to_string(i) + "\r\n";
    ASSERT_EQ(page.size(), expected.size());
    EXPECT_TRUE(page == expected);
    auto after = sessions.replay(id);
    EXPECT_TRUE(after.value()["exited"].get<bool>());
    EXPECT_EQ(after.value()["code"], 0);
    EXPECT_EQ(sessions.replay("nope").error(), "unknown session nope");
}

TEST(Replay, SinceAnswersTheBytesAfterACount) {
    pty::Replay replay(8);
    replay.append("abcdef");
    replay.append("ghij");  // 10 written, "cdefghij" kept
    struct Case {
        std::uint64_t from, to;
        std::string bytes;
        std::uint64_t start, end;
    };
    const auto all = pty::Replay::all;
    const Case cases[] = {
        {0, all, "cdefghij", 2, 10}, {2, all, "cdefghij", 2, 10}, {5, all, "fghij", 5, 10}, {10, all, "", 10, 10},
        {99, all, "", 10, 10},
        // Older output, up to the count a page already holds from there on.
        {0, 7, "cdefg", 2, 7}, {4, 7, "efg", 4, 7}, {0, 2, "", 2, 2}, {0, 1, "", 2, 2}, {7, 7, "", 7, 7},
        {8, 5, "", 5, 5}, {0, 99, "cdefghij", 2, 10},
    };
    for (const auto& c : cases) {
        auto slice = replay.since(c.from, c.to);
        EXPECT_EQ(slice.bytes, c.bytes) << c.from << ".." << c.to;
        EXPECT_EQ(slice.start, c.start) << c.from << ".." << c.to;
        EXPECT_EQ(slice.end, c.end) << c.from << ".." << c.to;
    }
    // Asking for the bytes after a count leaves the output events alone.
    EXPECT_TRUE(replay.wanted(10));
    // The newest bytes, with or without marking the events up to them as delivered.
    struct Last {
        std::uint64_t last;
        std::string bytes;
        std::uint64_t start;
    };
    const Last newest[] = {{3, "hij", 7}, {8, "cdefghij", 2}, {99, "cdefghij", 2}, {0, "", 10}};
    for (const auto& c : newest) {
        auto latest = replay.latest(c.last);
        EXPECT_EQ(latest.bytes, c.bytes) << c.last;
        EXPECT_EQ(latest.start, c.start) << c.last;
        EXPECT_EQ(latest.end, 10u) << c.last;
    }
    EXPECT_TRUE(replay.wanted(10));
    EXPECT_EQ(replay.take(4).bytes, "ghij");
    EXPECT_FALSE(replay.wanted(10));
    // Older output is not where the session ended.
    replay.end(pty::ExitStatus{0, 0});
    EXPECT_FALSE(replay.since(0, 7).ended);
    EXPECT_TRUE(replay.since(0).ended);

    // The output of a session kept elsewhere until now carries on at its count.
    pty::Replay carried(8, "xyz", 100);
    EXPECT_EQ(carried.since(0).start, 97u);
    EXPECT_EQ(carried.since(0).bytes, "xyz");
    EXPECT_EQ(carried.append("w"), 101u);
}

// Suspending stops every reader where it stands; the kept output plus what
// is read after resuming is the output exactly.
TEST(Replay, SuspendedSessionsLoseNothing) {
    test::TempHome home;
    bridge::EventQueue events(64 * 1024);
    pty::Registry sessions(events, pty::Readers::several);
    const int lines = 30000;
    auto spawned = sessions.spawn({"flow", "", "sh", {"-c", "i=0; while [ $i -lt " + std::to_string(lines) + " ]; do echo $i; i=$((i+1)); done"}, 24, 80});
    ASSERT_TRUE(spawned.is_ok()) << spawned.error();
    const std::string id = spawned.value()["id"];
    std::vector<bridge::Event> batch;
    auto take = [&] {
        batch.clear();
        events.drain(batch, SIZE_MAX);
        for (const auto& e : batch)
            if (e.name == "pty:exit") return true;
        return false;
    };
    while (sessions.replay(id).value()["end"].get<std::uint64_t>() < 20000) take();

    auto suspend = std::async(std::launch::async, [&] { return sessions.suspend(); });
    while (suspend.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) take();
    auto handed = suspend.get();
    ASSERT_EQ(handed.size(), 1u);
    EXPECT_EQ(handed[0].info["id"], id);
    EXPECT_TRUE(handed[0].master);
    EXPECT_TRUE(handed[0].process);
    EXPECT_GT(handed[0].pid, 0);
    take();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(sessions.replay(id).value()["end"], handed[0].end) << "nothing is read while suspended";

    sessions.resume();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!take() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::string expected;
    for (int i = 0; i < lines; ++i) expected += std::to_string(i) + "\r\n";
    auto whole = sessions.replay(id).value();
    EXPECT_TRUE(platform::base64_decode(whole["dataB64"].get<std::string>()).bytes == expected);
    EXPECT_TRUE(whole["exited"].get<bool>());
}
