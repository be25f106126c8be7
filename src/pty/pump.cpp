#include "pty/pump.hpp"

#include "platform/base64.hpp"
#include "pty/replay.hpp"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace nolvi::pty {

struct Pumps::Running {
    std::mutex mutex;
    std::condition_variable idle;
    int count = 0;
};

namespace {

constexpr std::size_t read_size = 8192;
// Output of one session the transport has not taken yet. The reader waits
// above this, so a session the page pauses stops within this much output
// rather than a whole queue's worth, and Ctrl+C in a flood shows its prompt
// soon after.
constexpr std::size_t max_untaken = 128 * 1024;

class Untaken {
public:
    /** Counts `bytes` until the returned handle is dropped. */
    std::shared_ptr<void> lease(std::size_t bytes) {
        {
            std::lock_guard lock(state_->mutex);
            state_->bytes += bytes;
        }
        return std::shared_ptr<void>(nullptr, [state = state_, bytes](void*) {
            std::lock_guard lock(state->mutex);
            state->bytes -= bytes;
            state->fell.notify_all();
        });
    }

    void wait_below(std::size_t limit) {
        std::unique_lock lock(state_->mutex);
        state_->fell.wait(lock, [&] { return state_->bytes < limit; });
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable fell;
        std::size_t bytes = 0;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

// The child has normally been reaped by the time its output ends, but on a
// busy machine the reaper can take a while; one that still runs after this
// (it closed the terminal and went on) ends unknown.
constexpr auto exit_wait = std::chrono::seconds(2);

void pump(Output& output, const std::string& id, const std::shared_ptr<Replay>& replay, ExitWatch& exit,
          bridge::EventSink& events) {
    std::vector<char> buffer(read_size);
    // The payload is built by hand on this hot path; the id is a UUID and
    // needs no escaping.
    const std::string head = R"({"id":")" + id + R"(","dataB64":")";
    Untaken untaken;
    while (std::size_t n = output.read(buffer)) {
        std::string payload;
        payload.reserve(head.size() + (n + 2) / 3 * 4 + 3);
        payload += head;
        platform::base64_append(payload, std::string_view(buffer.data(), n));
        payload += "\"}";
        untaken.wait_below(max_untaken);
        // Kept before it is sent: a page asking for the replay meanwhile gets
        // these bytes there, and the event is dropped instead of doubling them.
        auto end = replay->append(std::string_view(buffer.data(), n));
        events.emit({"pty:data", std::move(payload), untaken.lease(n),
                     [replay, end] { return replay->wanted(end); }});
    }
    auto status = exit.wait_for(exit_wait);
    replay->end(status);
    std::string payload = R"({"id":")" + id + "\"";
    if (status && status->signal) payload += R"(,"signal":)" + std::to_string(status->signal);
    else if (status) payload += R"(,"code":)" + std::to_string(status->code);
    events.emit({"pty:exit", payload + "}"});
}

}  // namespace

Pumps::Pumps(bridge::EventSink& events) : events_(events), running_(std::make_shared<Running>()) {}

Pumps::~Pumps() {
    std::unique_lock lock(running_->mutex);
    running_->idle.wait(lock, [&] { return running_->count == 0; });
}

void Pumps::start(std::unique_ptr<Output> output, std::string id, std::shared_ptr<Replay> replay,
                  std::shared_ptr<ExitWatch> exit) {
    {
        std::lock_guard lock(running_->mutex);
        ++running_->count;
    }
    try {
        std::thread([running = running_, &events = events_, output = std::move(output), id = std::move(id),
                     replay = std::move(replay), exit = std::move(exit)]() mutable {
            pump(*output, id, replay, *exit, events);
            output.reset();
            std::lock_guard lock(running->mutex);
            if (--running->count == 0) running->idle.notify_all();
        }).detach();
    } catch (...) {
        std::lock_guard lock(running_->mutex);
        --running_->count;
        throw;
    }
}

}  // namespace nolvi::pty
