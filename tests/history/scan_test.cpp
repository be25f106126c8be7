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

TEST(RunInOrder, HandsOnEveryResultInOrder) {
    // More threads than a small test machine has cores, so that the results
    // come back out of order whatever the machine.
    constexpr std::size_t threads = 4;
    for (std::size_t count : {0u, 1u, 2u, 3u, 257u}) {
        std::vector<std::size_t> results(count), in_order;
        std::atomic<std::size_t> max_thread{0};
        run_in_order(
            count, threads,
            [&](std::size_t i, std::size_t thread) {
                // Uneven work, so that later items often finish first.
                if (i % 7 == 0) std::this_thread::sleep_for(std::chrono::microseconds(300));
                results[i] = i * 3;
                max_thread = std::max<std::size_t>(max_thread, thread);
            },
            [&](std::size_t i) { in_order.push_back(results[i]); });
        ASSERT_EQ(in_order.size(), count);
        for (std::size_t i = 0; i < count; ++i) EXPECT_EQ(in_order[i], i * 3);
        EXPECT_LT(max_thread, threads);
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
        std::size_t done_calls = 0;
        auto run = [&] {
            run_in_order(
                count, 3,
                [&](std::size_t i, std::size_t) {
                    if (i == c.work_throws_at) throw std::runtime_error("work");
                    std::this_thread::sleep_for(std::chrono::microseconds(50));
                },
                [&](std::size_t i) {
                    if (i == c.done_throws_at) throw std::runtime_error("done");
                    ++done_calls;
                });
        };
        EXPECT_THROW(run(), std::runtime_error);
        // Nothing from the failure on is handed on.
        EXPECT_LE(done_calls, std::min(c.work_throws_at, c.done_throws_at));
    }
}
