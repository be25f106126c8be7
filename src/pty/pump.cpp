#include "pty/pump.hpp"

#include "platform/base64.hpp"

#include <condition_variable>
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

void pump(Output& output, const std::string& id, bridge::EventSink& events) {
    std::vector<char> buffer(read_size);
    // The payload is built by hand on this hot path; the id is a UUID and
    // needs no escaping.
    const std::string head = R"({"id":")" + id + R"(","dataB64":")";
    while (std::size_t n = output.read(buffer)) {
        std::string payload;
        payload.reserve(head.size() + (n + 2) / 3 * 4 + 3);
        payload += head;
        platform::base64_append(payload, std::string_view(buffer.data(), n));
        payload += "\"}";
        events.emit({"pty:data", std::move(payload)});
    }
    events.emit({"pty:exit", R"({"id":")" + id + R"("})"});
}

}  // namespace

Pumps::Pumps(bridge::EventSink& events) : events_(events), running_(std::make_shared<Running>()) {}

Pumps::~Pumps() {
    std::unique_lock lock(running_->mutex);
    running_->idle.wait(lock, [&] { return running_->count == 0; });
}

void Pumps::start(std::unique_ptr<Output> output, std::string id) {
    {
        std::lock_guard lock(running_->mutex);
        ++running_->count;
    }
    try {
        std::thread([running = running_, &events = events_, output = std::move(output), id = std::move(id)]() mutable {
            pump(*output, id, events);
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
