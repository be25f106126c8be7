// A process killed in the middle of saving never leaves a torn state.json.
#include "state/state_file.hpp"
#include "support/temp_home.hpp"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <filesystem>
#include <random>

namespace fs = std::filesystem;
using nolvi::state::Json;
using nolvi::test::state_file;
using nolvi::test::TempHome;

namespace {

// Half a megabyte, so that a save takes long enough to be interrupted.
Json large_state(const std::string& cwd) {
    Json state = {{"session_labels", Json::object()}, {"current_cwd", cwd}, {"sessions", Json::array()}, {"tasks", Json::array()}};
    for (int i = 0; i < 200; ++i) {
        std::string id = "session-" + std::to_string(i);
        state["session_labels"][id] = "label " + std::to_string(i);
        state["sessions"].push_back({{"label", "label " + std::to_string(i)},
                                     {"cwd", "/home/u/project-" + std::to_string(i % 20)},
                                     {"kind", "claude"},
                                     {"claude_session_id", id},
                                     {"workspace_id", "ws:" + std::to_string(i % 20)}});
    }
    for (int i = 0; i < 500; ++i)
        state["tasks"].push_back({{"id", i}, {"text", std::string(1000, static_cast<char>('a' + i % 26))}, {"done", i % 3 == 0}});
    return state;
}

}  // namespace

TEST(StateCrash, KilledMidSaveLeavesTheOldOrTheNewFile) {
    TempHome home;
    const std::string path = home.path() + "/" + state_file;
    const Json a = large_state("/a"), b = large_state("/b");
    const std::string bytes_a = nolvi::state::serialize(a), bytes_b = nolvi::state::serialize(b);
    ASSERT_TRUE(nolvi::state::save_state(a).is_ok());

    // Kills land anywhere within about two saves, however fast this machine is.
    auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(nolvi::state::save_state(b).is_ok());
    ASSERT_TRUE(nolvi::state::save_state(a).is_ok());
    auto two_saves = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
    std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<long> delay_us(0, std::max<long>(1000, two_saves.count()));
    const int rounds = 100;
    int interrupted = 0;
    for (int round = 0; round < rounds; ++round) {
        int started[2];
        ASSERT_EQ(pipe(started), 0);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Through the writer thread, as the window saves.
            auto shared_a = std::make_shared<const Json>(a), shared_b = std::make_shared<const Json>(b);
            for (unsigned i = 0;; ++i) {
                nolvi::state::save_state_later(i % 2 ? shared_a : shared_b, [](nolvi::bridge::Outcome) {});
                if (i == 0) (void)!write(started[1], "s", 1);  // the clock starts once saving does
                nolvi::state::wait_for_saves();
            }
        }
        close(started[1]);
        char byte;
        ASSERT_EQ(read(started[0], &byte, 1), 1);
        close(started[0]);
        usleep(static_cast<useconds_t>(delay_us(random)));
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status));

        std::string text = home.read(state_file);
        ASSERT_TRUE(text == bytes_a || text == bytes_b) << "round " << round << ": " << text.size() << " bytes";
        ASSERT_TRUE(nolvi::state::parse_state(text).state) << "round " << round;
        // A temporary file left behind shows the kill landed inside a save.
        for (const auto& entry : fs::directory_iterator(fs::path(path).parent_path()))
            if (entry.path().filename() != "state.json") {
                ++interrupted;
                fs::remove(entry.path());
            }
    }
    std::printf("%d of %d kills landed inside a save\n", interrupted, rounds);
    // Otherwise the rounds above proved nothing about torn writes.
    EXPECT_GT(interrupted, 0);
}
