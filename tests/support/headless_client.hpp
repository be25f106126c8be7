#pragma once
// Drives a real `nolvi --headless` child over its JSON-lines transport (or
// another program speaking the same lines on its standard streams, as
// `nolvi-host --stdio`).
#include <nlohmann/json.hpp>

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace nolvi::test {

// Ordered, so that tests see members in the order the backend wrote them.
using Json = nlohmann::ordered_json;

struct Answer {
    bool ok = false;
    Json value;         // the "ok" member
    std::string error;  // the "err" member
};

class HeadlessClient {
public:
    // Starts $NOLVI_BIN (or `binary`) with `args` in the current environment
    // plus `extra_env` ("NAME=value" entries).
    explicit HeadlessClient(std::vector<std::string> extra_env = {}, std::string binary = {},
                            std::vector<std::string> args = {"--headless"});
    ~HeadlessClient();
    HeadlessClient(const HeadlessClient&) = delete;
    HeadlessClient& operator=(const HeadlessClient&) = delete;

    // Sends one request and waits for its answer (throws on timeout).
    Answer call(const std::string& cmd, const Json& args = Json::object(),
                std::chrono::milliseconds timeout = std::chrono::seconds(20));
    // Sends a raw line and returns the next answer line whose id matches `id`.
    Json raw(const std::string& line, const Json& id, std::chrono::milliseconds timeout = std::chrono::seconds(20));

    // Events received so far, in arrival order: {"event": name, "payload": {...}}.
    std::vector<Json> events();
    // Waits until `done(events)` holds; false on timeout.
    bool wait_events(const std::function<bool(const std::vector<Json>&)>& done,
                     std::chrono::milliseconds timeout = std::chrono::seconds(20));

    // Closes stdin and waits for the exit status.
    int finish();
    pid_t pid() const { return pid_; }
    std::string stderr_text();

private:
    void read_loop();
    void read_errors();
    pid_t pid_ = -1;
    int in_fd_ = -1, out_fd_ = -1, err_fd_ = -1;
    std::thread reader_, err_reader_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::map<std::string, Json> answers_;  // by dumped id
    std::vector<Json> events_;
    std::string stderr_;
    long next_id_ = 1;
    int status_ = -1;
    bool exited_ = false;
};

}  // namespace nolvi::test
