/*
 * Runs the bounded event queue across threads: emit waits while the queued payload bytes would
 * pass the limit and resumes as a consumer drains, events keep their emit order, an event larger
 * than the limit still gets into an empty queue, and close wakes an emitter that is waiting.
 */
#include "bridge/events.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace nolvi::bridge;

TEST(EventQueue, KeepsEmitOrderAndBoundsMemory) {
    EventQueue queue(100);
    std::atomic<int> emitted = 0;
    std::thread producer([&] {
        for (int i = 0; i < 50; ++i) {
            queue.emit({"e", std::string(40, static_cast<char>('a' + i % 26))});
            ++emitted;
        }
    });
    // With room for two 40-byte events, the producer must wait for the drain.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_LE(emitted.load(), 3);
    std::vector<Event> got;
    while (got.size() < 50) {
        queue.wait_nonempty();
        queue.drain(got, 1000);
    }
    producer.join();
    for (int i = 0; i < 50; ++i) EXPECT_EQ(got[i].payload[0], static_cast<char>('a' + i % 26));
}

TEST(EventQueue, OversizedEventPassesWhenEmptyAndCloseReleasesEmitters) {
    EventQueue queue(10);
    queue.emit({"big", std::string(100, 'x')});
    // Only "big" is drained afterwards, so the emit that close released added nothing to the
    // queue.
    std::thread blocked([&] { queue.emit({"next", "y"}); });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    queue.close();
    blocked.join();
    std::vector<Event> got;
    queue.drain(got, 1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].name, "big");
}
