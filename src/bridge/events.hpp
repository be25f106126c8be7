#pragma once
// Events flow from any thread (reader threads) to one transport. The queue
// between them is bounded: when the page falls behind, emitters wait, so a
// flood of terminal output cannot grow memory without limit.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace nolvi::bridge {

struct Event {
    std::string name;
    std::string payload;  // a serialised JSON object
    // Dropped once the transport has taken the event (or the queue dropped
    // it), so an emitter can bound how much of its output is still queued.
    std::shared_ptr<void> lease = {};
    // Asked when the transport takes the event: false drops it (its bytes
    // reached the page another way meanwhile).
    std::function<bool()> wanted = {};
};

class EventSink {
public:
    virtual ~EventSink() = default;
    virtual void emit(Event event) = 0;
};

class EventQueue final : public EventSink {
public:
    // `capacity_bytes` bounds the payload bytes held at once; one event is
    // always accepted when the queue is empty, whatever its size.
    explicit EventQueue(std::size_t capacity_bytes = 1u << 20);

    // Called (from the emitting thread) when the queue turns non-empty, so the
    // transport can schedule a drain.
    void on_ready(std::function<void()> notify);

    // Blocks while the queue is full, unless closed (then the event is dropped).
    void emit(Event event) override;

    // Moves up to `max_bytes` of payload (at least one event when there is
    // one) into `out`, in emit order, leaving out events no longer wanted.
    // Never blocks.
    void drain(std::vector<Event>& out, std::size_t max_bytes);

    // Blocks until an event is queued or the queue is closed; false when closed and empty.
    bool wait_nonempty();

    // Wakes every waiter; later emits are dropped.
    void close();

private:
    std::mutex mutex_;
    std::condition_variable space_;
    std::condition_variable items_;
    std::deque<Event> events_;
    std::size_t bytes_ = 0;
    std::size_t capacity_;
    bool closed_ = false;
    std::function<void()> notify_;
};

}  // namespace nolvi::bridge
