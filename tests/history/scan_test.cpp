// Spreading a scan over threads: results are handed on in order, and a
// failure on any thread ends the scan and reaches the caller.
#include "history/store.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

using nolvi::history::detail::run_in_order;
using nolvi::history::detail::scan_threads;

TEST(RunInOrder, HandsOnEveryResultInOrder) {
    for (std::size_t count : {0u, 1u, 2u, 3u, 257u}) {
        std::vector<std::size_t> results(count), handed;
        std::atomic<std::size_t> max_thread{0};
        run_in_order(
            count, scan_threads(),
            [&](std::size_t i, std::size_t thread) {
                // Uneven work, so that later items often finish first.
                if (i % 7 == 0) std::this_thread::sleep_for(std::chrono::microseconds(300));
                results[i] = i * 3;
                max_thread = std::max<std::size_t>(max_thread, thread);
            },
            [&](std::size_t i) { handed.push_back(results[i]); });
        ASSERT_EQ(handed.size(), count);
        for (std::size_t i = 0; i < count; ++i) EXPECT_EQ(handed[i], i * 3);
        EXPECT_LT(max_thread, scan_threads());
    }
}

TEST(RunInOrder, AFailureStopsTheScanAndReachesTheCaller) {
    struct Case {
        const char* name;
        std::size_t work_throws_at, done_throws_at;  // `none` for neither
    };
    constexpr std::size_t none = SIZE_MAX, count = 400;
    const Case cases[] = {{"work, early", 3, none}, {"work, last", count - 1, none}, {"done, early", none, 5}, {"done, last", none, count - 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::size_t handed = 0;
        auto run = [&] {
            run_in_order(
                count, 3,
                [&](std::size_t i, std::size_t) {
                    if (i == c.work_throws_at) throw std::runtime_error("work");
                    std::this_thread::sleep_for(std::chrono::microseconds(50));
                },
                [&](std::size_t i) {
                    if (i == c.done_throws_at) throw std::runtime_error("done");
                    ++handed;
                });
        };
        EXPECT_THROW(run(), std::runtime_error);
        // Nothing from the failure on is handed on.
        EXPECT_LE(handed, std::min(c.work_throws_at, c.done_throws_at));
    }
}
