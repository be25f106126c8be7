/*
 * Runs the JSON-lines loop. The calling thread reads requests and hands each to the dispatcher,
 * while a pump thread drains the event queue. Both write through one locked writer, so answer and
 * event lines never mix. Shutdown must wait for jobs, then close the queue, then join the pump.
 */
#include "bridge/headless.hpp"

#include "bridge/lines.hpp"
#include "bridge/request.hpp"

#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace nolvi::bridge {

namespace {

// Writes and flushes whole lines under one lock, since answers come from dispatcher threads and
// events from the pump.
class LineWriter {
public:
    explicit LineWriter(std::FILE* out) : out_(out) {}
    void write(const std::string& line) {
        std::lock_guard lock(mutex_);
        std::fwrite(line.data(), 1, line.size(), out_);
        std::fputc('\n', out_);
        std::fflush(out_);
    }

private:
    std::mutex mutex_;
    std::FILE* out_;
};

}  // namespace

void dispatch_line(Dispatcher& dispatcher, std::string_view line, std::function<void(std::string)> answer) {
    std::string error;
    Json request = parse_request(line, error);
    Json id = nullptr;
    // The id is read before the error check, so an invalid but parsable call answers with its id;
    // unparsable text answers with id null.
    if (request.is_object() && request.contains("id")) id = request["id"];
    if (!error.empty()) return answer(answer_line(id, Outcome::fail(error)));
    if (!request.is_object() || !request.contains("cmd") || !request["cmd"].is_string())
        return answer(answer_line(id, Outcome::fail("request must be a JSON object with a string \"cmd\"")));
    Payload payload;
    if (auto args = request.find("args"); args != request.end()) payload.json = *args;
    dispatcher.dispatch(request["cmd"].get<std::string>(), payload,
                        [answer = std::move(answer), id](Outcome outcome) { answer(answer_line(id, outcome)); });
}

void serve_json_lines(Dispatcher& dispatcher, EventQueue& events, std::istream& in, std::FILE* out) {
    LineWriter writer(out);
    std::thread pump([&] {
        std::vector<Event> batch;
        while (events.wait_nonempty()) {
            // Takes at most 1 MiB of payload per batch, but always at least one event.
            events.drain(batch, 1u << 20);
            for (const auto& e : batch) writer.write(event_line(e.name, e.payload));
            // Released before waiting: a session's reader waits for its events
            // to be taken, and would wait on these for ever.
            batch.clear();
        }
    });

    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line == "\r") continue;
        dispatch_line(dispatcher, line, [&writer](std::string answer) { writer.write(answer); });
    }
    // Closing first would discard events the remaining jobs still emit, because emit drops after
    // close.
    dispatcher.wait_for_jobs();
    events.close();
    pump.join();
}

}  // namespace nolvi::bridge
