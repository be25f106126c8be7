#include "pty/pump.hpp"

#include "platform/base64.hpp"
#include "pty/replay.hpp"

#include <charconv>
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

// A terminal hands over a few KiB per read; what is already there when a
// read returns travels in the same event, up to this much, so that a flood
// costs fewer events (each is queued, sent and drawn) while a keystroke's
// echo still goes at once.
constexpr std::size_t read_size = 8192;
// Output of one session the transport has not taken yet. The reader waits
// above this, so a session the page pauses stops within this much output
// rather than a whole queue's worth, and Ctrl+C in a flood shows its prompt
// soon after.
constexpr std::size_t max_untaken = 128 * 1024;

constexpr std::string_view id_head = R"({"id":")";
constexpr std::string_view end_head = R"(","end":)";
constexpr std::string_view data_head = R"(,"dataB64":")";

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

// Reads until the output ends (true) or the master suspends the reader (false).
bool pump(Output& output, const std::string& id, const std::shared_ptr<Replay>& replay, ExitWatch& exit,
          Readers readers, bridge::EventSink& events) {
    std::vector<char> storage(read_size);
    std::span<char> buffer(storage);
    Untaken untaken;
    while (std::size_t n = output.read(buffer)) {
        while (n < buffer.size())
            if (std::size_t more = output.read_more(buffer.subspan(n))) n += more;
            else break;
        untaken.wait_below(max_untaken);
        std::string_view bytes(buffer.data(), n);
        // Kept before it is sent: a reader asking for the replay meanwhile
        // gets these bytes there, and drops the event instead of doubling them.
        auto end = replay->append(bytes);
        bridge::Event event{"pty:data", output_payload(id, end, bytes), untaken.lease(n)};
        if (readers == Readers::one) event.wanted = [replay, end] { return replay->wanted(end); };
        events.emit(std::move(event));
    }
    if (output.suspended()) return false;
    auto status = exit.wait_for(exit_wait);
    replay->end(status);
    std::string payload = R"({"id":")" + id + "\"";
    if (status && status->signal) payload += R"(,"signal":)" + std::to_string(status->signal);
    else if (status) payload += R"(,"code":)" + std::to_string(status->code);
    events.emit({"pty:exit", payload + "}"});
    return true;
}

}  // namespace

std::string output_payload(std::string_view id, std::uint64_t end, std::string_view bytes) {
    std::string payload;
    payload.reserve(id_head.size() + id.size() + end_head.size() + 20 + data_head.size() + (bytes.size() + 2) / 3 * 4 + 2);
    payload += id_head;
    payload += id;
    payload += end_head;
    payload += std::to_string(end);
    payload += data_head;
    platform::base64_append(payload, bytes);
    payload += "\"}";
    return payload;
}

std::optional<OutputHead> read_output_head(std::string_view payload) {
    if (!payload.starts_with(id_head)) return std::nullopt;
    payload.remove_prefix(id_head.size());
    auto id_end = payload.find(end_head);
    if (id_end == std::string_view::npos) return std::nullopt;
    OutputHead head{payload.substr(0, id_end)};
    payload.remove_prefix(id_end + end_head.size());
    auto [next, error] = std::from_chars(payload.data(), payload.data() + payload.size(), head.end);
    if (error != std::errc() || !std::string_view(next, payload.data() + payload.size() - next).starts_with(data_head))
        return std::nullopt;
    return head;
}

Pumps::Pumps(bridge::EventSink& events, Readers readers, Parked parked)
    : events_(events), readers_(readers), parked_(std::move(parked)), running_(std::make_shared<Running>()) {}

Pumps::~Pumps() { wait_stopped(); }

void Pumps::wait_stopped() {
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
        std::thread([running = running_, &events = events_, readers = readers_, parked = parked_,
                     output = std::move(output), id = std::move(id), replay = std::move(replay),
                     exit = std::move(exit)]() mutable {
            if (!pump(*output, id, replay, *exit, readers, events)) parked(id, std::move(output));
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
