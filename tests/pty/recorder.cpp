/*
 * Collects the events that terminal sessions emit into a list guarded by one mutex, decoding each
 * pty:data chunk once as it arrives, and lets test threads block until a condition on that list
 * holds. emit is the only writer: it appends under the lock and wakes every waiter, and wait,
 * wait_output and wait_exit all re-check their condition under that same lock. Beside the recorder
 * sit readers of /proc folders and files, and ScopedEnv, which sets or unsets one environment
 * variable and puts the earlier state back when its scope ends.
 */
#include "recorder.hpp"

#include "platform/base64.hpp"

#include <dirent.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace nolvi::test {

void Recorder::emit(bridge::Event event) {
    // Payloads are parsed before the lock is taken, so the lock covers only the append. at()
    // throws when the payload has no id.
    Recorded r{event.name, event.payload, "", ""};
    auto payload = nlohmann::json::parse(event.payload);
    r.id = payload.at("id").get<std::string>();
    if (event.name == "pty:data") r.bytes = platform::base64_decode(payload.at("dataB64").get<std::string>()).bytes;
    std::lock_guard lock(mutex_);
    events_.push_back(std::move(r));
    changed_.notify_all();
}

std::vector<Recorded> Recorder::events() {
    std::lock_guard lock(mutex_);
    return events_;
}

bool Recorder::wait(const std::function<bool(const std::vector<Recorded>&)>& done, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    // The predicate is checked before sleeping, so a condition that already holds returns at once.
    // It is re-checked after each notification and gives false only when the timeout passes with
    // done still false.
    return changed_.wait_for(lock, timeout, [&] { return done(events_); });
}

// pty:exit events have empty bytes, so only data chunks add to the output.
static std::string joined(const std::vector<Recorded>& events, const std::string& id) {
    std::string out;
    for (const auto& e : events)
        if (e.id == id) out += e.bytes;
    return out;
}

std::string Recorder::output(const std::string& id) {
    std::lock_guard lock(mutex_);
    return joined(events_, id);
}

bool Recorder::wait_output(const std::string& id, const std::string& needle, std::chrono::milliseconds timeout) {
    return wait([&](const auto& events) { return joined(events, id).find(needle) != std::string::npos; }, timeout);
}

bool Recorder::wait_exit(const std::string& id, std::chrono::milliseconds timeout) {
    return wait(
        [&](const auto& events) {
            for (const auto& e : events)
                if (e.id == id && e.name == "pty:exit") return true;
            return false;
        },
        timeout);
}

// Skips names starting with '.', which includes "." and "..". A folder that cannot be opened
// counts as 0.
std::size_t count_entries(const std::string& folder) {
    std::size_t n = 0;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir))
            if (entry->d_name[0] != '.') ++n;
        closedir(dir);
    }
    return n;
}

std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Each thread of the process has its own /proc/<pid>/task/<tid>/children list, so all of them are
// read. A process that has gone yields an empty list.
std::vector<pid_t> children_of(pid_t pid) {
    std::vector<pid_t> out;
    std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    if (DIR* dir = opendir(tasks.c_str())) {
        while (dirent* entry = readdir(dir)) {
            if (entry->d_name[0] == '.') continue;
            std::istringstream list(read_text(tasks + "/" + entry->d_name + "/children"));
            pid_t child;
            while (list >> child) out.push_back(child);
        }
        closedir(dir);
    }
    return out;
}

// had_ keeps an unset variable apart from one set to "", so the destructor restores the exact
// state. The old value is copied into saved_ before setenv, which may invalidate the pointer
// getenv returned.
ScopedEnv::ScopedEnv(const char* name, const char* value) : name_(name) {
    const char* old = std::getenv(name);
    had_ = old != nullptr;
    if (had_) saved_ = old;
    if (value) setenv(name, value, 1);
    else unsetenv(name);
}

ScopedEnv::~ScopedEnv() {
    if (had_) setenv(name_.c_str(), saved_.c_str(), 1);
    else unsetenv(name_.c_str());
}

}  // namespace nolvi::test
