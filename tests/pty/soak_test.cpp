// Many spawn/kill cycles leave nothing behind: no child (running or zombie),
// no descriptor, no thread.
#include "pty/sessions.hpp"
#include "recorder.hpp"
#include "support/temp_home.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

using namespace nolvi;

TEST(Soak, SpawnAndKillLeaveNothingBehind) {
    test::TempHome home;
    test::Recorder events;
    pty::Registry sessions(events);
    auto cycle = [&](const std::string& script) {
        auto out = sessions.spawn({"soak", "", "sh", {"-c", script}, 24, 80});
        ASSERT_TRUE(out.is_ok()) << out.error();
        sessions.kill(out.value()["id"]);
    };
    auto settled = [&](std::size_t fds, std::size_t tasks) {
        return test::eventually([&] {
            return test::children_of(getpid()).empty() && test::count_entries("/proc/self/fd") == fds &&
                   test::count_entries("/proc/self/task") == tasks;
        });
    };
    // The first spawn starts the process-wide reaper thread.
    cycle("exec sleep 30");
    ASSERT_TRUE(test::eventually([&] { return test::children_of(getpid()).empty(); }));
    ASSERT_TRUE(events.wait([](const auto& all) { return all.size() == 1; }));
    // The first session's reader may still be on its way out, its output
    // descriptor still open: the baseline is the fewest threads and
    // descriptors seen over a moment.
    std::size_t fds = test::count_entries("/proc/self/fd");
    std::size_t tasks = test::count_entries("/proc/self/task");
    for (int i = 0; i < 40; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
        fds = std::min(fds, test::count_entries("/proc/self/fd"));
        tasks = std::min(tasks, test::count_entries("/proc/self/task"));
    }
    ASSERT_TRUE(settled(fds, tasks));

    for (int i = 0; i < 200; ++i) {
        // Every twentieth child ignores the hang-up and needs the forced kill.
        cycle(i % 20 == 0 ? "trap '' HUP; exec sleep 30" : "exec sleep 30");
    }
    EXPECT_TRUE(events.wait([](const auto& all) { return all.size() == 201; }));
    EXPECT_TRUE(settled(fds, tasks)) << "children " << test::children_of(getpid()).size() << ", descriptors "
                                     << test::count_entries("/proc/self/fd") << " (were " << fds << "), threads "
                                     << test::count_entries("/proc/self/task") << " (were " << tasks << ")";
    for (const auto& e : events.events()) EXPECT_EQ(e.name, "pty:exit");
}
