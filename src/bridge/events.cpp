/*
 * Bounded queue between emitting threads and one draining transport. emit waits on space_ until
 * the payload fits. drain moves events out and wakes emitters. wait_nonempty parks the consumer on
 * items_. close releases both waits. One mutex guards the deque, the byte count, the closed flag
 * and the ready callback.
 */
#include "bridge/events.hpp"

namespace nolvi::bridge {

EventQueue::EventQueue(std::size_t capacity_bytes) : capacity_(capacity_bytes) {}

void EventQueue::on_ready(std::function<void()> notify) {
    std::lock_guard lock(mutex_);
    notify_ = std::move(notify);
}

void EventQueue::emit(Event event) {
    std::function<void()> notify;
    {
        std::unique_lock lock(mutex_);
        // The empty-queue clause admits an oversized event: a 2 MiB payload against 1 MiB capacity
        // still enters, so emit cannot wait for ever.
        space_.wait(lock, [&] { return closed_ || events_.empty() || bytes_ + event.payload.size() <= capacity_; });
        if (closed_) return;
        bool was_empty = events_.empty();
        bytes_ += event.payload.size();
        events_.push_back(std::move(event));
        items_.notify_one();
        // Only the empty-to-nonempty step fires notify, and it runs after unlocking so the
        // callback can call back into the queue without deadlock.
        if (was_empty) notify = notify_;
    }
    if (notify) notify();
}

void EventQueue::drain(std::vector<Event>& out, std::size_t max_bytes) {
    std::vector<Event> dropped;  // released after the lock: a lease may wake its emitter
    {
        std::lock_guard lock(mutex_);
        std::size_t taken = 0;
        bool freed = false;
        // taken == 0 lets the first event through whatever its size; dropped events free queue
        // bytes but do not count toward max_bytes.
        while (!events_.empty() && (taken == 0 || taken + events_.front().payload.size() <= max_bytes)) {
            Event& event = events_.front();
            bytes_ -= event.payload.size();
            freed = true;
            if (event.wanted && !event.wanted()) {
                dropped.push_back(std::move(event));
            } else {
                taken += event.payload.size();
                out.push_back(std::move(event));
            }
            events_.pop_front();
        }
        if (freed) space_.notify_all();
    }
}

bool EventQueue::wait_nonempty() {
    std::unique_lock lock(mutex_);
    items_.wait(lock, [&] { return closed_ || !events_.empty(); });
    return !events_.empty();
}

void EventQueue::close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    space_.notify_all();
    items_.notify_all();
}

}  // namespace nolvi::bridge
