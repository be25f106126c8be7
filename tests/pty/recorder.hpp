#pragma once
// Test helpers for terminal sessions: an event sink that keeps what the pumps
// emit, and small readers of /proc.
#include "bridge/events.hpp"
#include "support/waiting.hpp"

#include <nlohmann/json.hpp>

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace nolvi::test {

struct Recorded {
    std::string name;
    std::string payload;  // as emitted
    std::string id;
    std::string bytes;  // decoded dataB64 of "pty:data"
};

class Recorder final : public bridge::EventSink {
public:
    void emit(bridge::Event event) override;

    std::vector<Recorded> events();
    // Waits until `done` holds for the events so far; false after `timeout`.
    bool wait(const std::function<bool(const std::vector<Recorded>&)>& done,
              std::chrono::milliseconds timeout = std::chrono::seconds(20));
    // The decoded output of session `id` so far.
    std::string output(const std::string& id);
    bool wait_output(const std::string& id, const std::string& needle,
                     std::chrono::milliseconds timeout = std::chrono::seconds(20));
    bool wait_exit(const std::string& id, std::chrono::milliseconds timeout = std::chrono::seconds(20));

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Recorded> events_;
};

std::size_t count_entries(const std::string& folder);  // entries of a /proc folder
std::vector<pid_t> children_of(pid_t pid);              // live and zombie children
std::string read_text(const std::string& path);

// Sets (or with nullptr unsets) an environment variable for one scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_, saved_;
    bool had_;
};

}  // namespace nolvi::test
