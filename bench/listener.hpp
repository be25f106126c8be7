#pragma once
// The window's end of a benchmark: drains the event queue on its own thread
// as a transport does, counting the bytes each "pty:data" carries and the
// "pty:exit" events.
#include "bridge/events.hpp"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>
#include <vector>

namespace nolvi::bench {

struct Listener {
    bridge::EventQueue queue;
    std::thread thread;
    std::mutex mutex;
    std::condition_variable changed;
    std::size_t bytes = 0, events = 0, exits = 0;
    std::chrono::steady_clock::time_point last_data;

    // `drain_bytes`: how much one turn takes, as the window's main loop takes
    // a batch.
    explicit Listener(std::size_t drain_bytes = 1u << 20) {
        thread = std::thread([this, drain_bytes] {
            std::vector<bridge::Event> batch;
            while (queue.wait_nonempty()) {
                queue.drain(batch, drain_bytes);
                auto now = std::chrono::steady_clock::now();
                std::lock_guard lock(mutex);
                for (const auto& e : batch) {
                    if (e.name == "pty:exit") {
                        ++exits;
                        continue;
                    }
                    // {"id":"<36>","end":N,"dataB64":"<text>"...}: a machine's output says "machine" after it.
                    std::size_t start = e.payload.find("\"dataB64\":\"") + 11, stop = e.payload.find('"', start);
                    std::size_t text = stop - start;
                    std::size_t padding = (e.payload[stop - 1] == '=') + (e.payload[stop - 2] == '=');
                    bytes += text / 4 * 3 - padding;
                    ++events;
                    last_data = now;
                }
                batch.clear();  // before waiting: the pumps wait for these to be taken
                changed.notify_all();
            }
        });
    }
    ~Listener() {
        queue.close();
        thread.join();
    }
    template <typename Pred>
    void wait(Pred done) {
        std::unique_lock lock(mutex);
        changed.wait(lock, done);
    }

    // Milliseconds from each of `count` calls of `write_key` (one keystroke)
    // to the output event it brings back.
    template <typename Write>
    std::vector<double> echo_times(int count, Write write_key) {
        std::vector<double> ms;
        for (int i = 0; i < count; ++i) {
            std::size_t before;
            {
                std::lock_guard lock(mutex);
                before = events;
            }
            auto start = std::chrono::steady_clock::now();
            write_key();
            wait([&] { return events > before; });
            std::lock_guard lock(mutex);
            ms.push_back(std::chrono::duration<double>(last_data - start).count() * 1e3);
        }
        return ms;
    }
};

}  // namespace nolvi::bench
