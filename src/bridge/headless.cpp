#include "bridge/headless.hpp"

#include "bridge/request.hpp"

#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace nolvi::bridge {

namespace {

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

// Invalid UTF-8 in a value (text read from other programs' files) is
// replaced rather than failing the whole line.
std::string to_line(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

// Key order matters to readers of the raw lines: id first.
std::string answer_line(const Json& id, const Outcome& outcome) {
    return R"({"id":)" + to_line(id) +
           (outcome.is_ok() ? R"(,"ok":)" + to_line(outcome.value()) : R"(,"err":)" + to_line(outcome.error())) + "}";
}

}  // namespace

void serve_json_lines(Dispatcher& dispatcher, EventQueue& events, std::istream& in, std::FILE* out) {
    LineWriter writer(out);
    std::thread pump([&] {
        std::vector<Event> batch;
        while (events.wait_nonempty()) {
            batch.clear();
            events.drain(batch, 1u << 20);
            for (const auto& e : batch) writer.write(R"({"event":)" + to_line(e.name) + R"(,"payload":)" + e.payload + "}");
        }
    });

    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line == "\r") continue;
        std::string error;
        Json request = parse_request(line, error);
        Json id = nullptr;
        if (request.is_object() && request.contains("id")) id = request["id"];
        if (!error.empty()) {
            writer.write(answer_line(id, Outcome::fail(error)));
            continue;
        }
        if (!request.is_object() || !request.contains("cmd") || !request["cmd"].is_string()) {
            writer.write(answer_line(id, Outcome::fail("request must be a JSON object with a string \"cmd\"")));
            continue;
        }
        Payload payload;
        if (auto args = request.find("args"); args != request.end()) payload.json = *args;
        dispatcher.dispatch(request["cmd"].get<std::string>(), payload,
                            [&writer, id](Outcome outcome) { writer.write(answer_line(id, outcome)); });
    }
    dispatcher.wait_for_jobs();
    events.close();
    pump.join();
}

}  // namespace nolvi::bridge
