/*
 * Runs the program as a child process joined by three pipes and talks to it one JSON line at a
 * time. One thread reads standard output, files each object line under its dumped id (or in the
 * event list when it has an event member), and wakes any waiters; a second thread gathers standard
 * error. raw and call write a request and block until the answer with that id arrives, throwing on
 * timeout. finish closes the input, waits for the exit and joins both threads, while the
 * destructor kills a child that was never finished.
 */
#include "support/headless_client.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

extern char** environ;

namespace nolvi::test {

// All pipe ends are close-on-exec, so the parent's ends do not leak into the program; the dup2
// copies on 0, 1 and 2 lose that flag and survive execve. The environment and argument arrays are
// built before fork.
HeadlessClient::HeadlessClient(std::vector<std::string> extra_env, std::string binary, std::vector<std::string> args) {
    const char* bin = binary.empty() ? std::getenv("NOLVI_BIN") : binary.c_str();
    if (!bin) throw std::runtime_error("NOLVI_BIN is not set");
    int in[2], out[2], err[2];
    if (pipe2(in, O_CLOEXEC) || pipe2(out, O_CLOEXEC) || pipe2(err, O_CLOEXEC)) throw std::runtime_error("pipe failed");

    std::vector<std::string> env_strings;
    for (char** e = environ; *e; ++e) env_strings.emplace_back(*e);
    for (auto& extra : extra_env) env_strings.push_back(extra);
    std::vector<char*> envp;
    for (auto& s : env_strings) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::string bin_s = bin;
    std::vector<char*> argv{bin_s.data()};
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);

    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        execve(bin_s.c_str(), argv.data(), envp.data());
        // Exit code 127 when execve fails, which finish then reports.
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    close(err[1]);
    in_fd_ = in[1];
    out_fd_ = out[0];
    err_fd_ = err[0];
    reader_ = std::thread([this] { read_loop(); });
    err_reader_ = std::thread([this] { read_errors(); });
}

HeadlessClient::~HeadlessClient() {
    if (!exited_) {
        if (in_fd_ >= 0) close(in_fd_);
        in_fd_ = -1;
        // The input is closed first, then SIGKILL and waitpid reap the child. Its pipe ends then
        // close, so the reader threads see end of file and can be joined.
        kill(pid_, SIGKILL);
        int status;
        waitpid(pid_, &status, 0);
    }
    if (reader_.joinable()) reader_.join();
    if (err_reader_.joinable()) err_reader_.join();
    close(out_fd_);
    close(err_fd_);
}

void HeadlessClient::read_loop() {
    std::string pending;
    char buf[65536];
    for (;;) {
        ssize_t n = read(out_fd_, buf, sizeof buf);
        if (n <= 0) break;
        pending.append(buf, static_cast<std::size_t>(n));
        std::size_t start = 0, nl;
        // Splits complete lines off pending, and a partial line stays for the next read. Lines
        // that are not JSON objects are dropped.
        while ((nl = pending.find('\n', start)) != std::string::npos) {
            Json line = Json::parse(pending.substr(start, nl - start), nullptr, false);
            start = nl + 1;
            std::lock_guard lock(mutex_);
            if (line.is_object() && line.contains("event")) events_.push_back(std::move(line));
            else if (line.is_object()) {
                // The key is the id's JSON text, so 1 and "1" are different keys. A second answer
                // with the same id replaces an unclaimed first one.
                auto key = line.contains("id") ? line["id"].dump() : "null";
                answers_[key] = std::move(line);
            }
            changed_.notify_all();
        }
        pending.erase(0, start);
    }
}

void HeadlessClient::read_errors() {
    char buf[4096];
    for (;;) {
        ssize_t n = read(err_fd_, buf, sizeof buf);
        if (n <= 0) break;
        std::lock_guard lock(mutex_);
        stderr_.append(buf, static_cast<std::size_t>(n));
    }
}

Json HeadlessClient::raw(const std::string& line, const Json& id, std::chrono::milliseconds timeout) {
    std::string data = line + "\n";
    std::size_t off = 0;
    while (off < data.size()) {
        ssize_t n = write(in_fd_, data.data() + off, data.size() - off);
        if (n <= 0) throw std::runtime_error("write to nolvi failed");
        off += static_cast<std::size_t>(n);
    }
    std::unique_lock lock(mutex_);
    auto key = id.dump();
    // The answer may have arrived before the wait starts; the map keeps it and the predicate finds
    // it at once. Removing it afterwards lets the same id be waited on again.
    if (!changed_.wait_for(lock, timeout, [&] { return answers_.count(key) > 0; }))
        throw std::runtime_error("no answer for " + line);
    Json answer = std::move(answers_[key]);
    answers_.erase(key);
    return answer;
}

Answer HeadlessClient::call(const std::string& cmd, const Json& args, std::chrono::milliseconds timeout) {
    Json id;
    {
        std::lock_guard lock(mutex_);
        id = next_id_++;
    }
    Json request = {{"id", id}, {"cmd", cmd}, {"args", args}};
    Json line = raw(request.dump(), id, timeout);
    Answer a;
    // An answer with an ok member counts as success even when its value is null.
    if (line.contains("ok")) {
        a.ok = true;
        a.value = line["ok"];
    } else {
        a.error = line.value("err", "");
    }
    return a;
}

std::vector<Json> HeadlessClient::events() {
    std::lock_guard lock(mutex_);
    return events_;
}

bool HeadlessClient::wait_events(const std::function<bool(const std::vector<Json>&)>& done,
                                 std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return done(events_); });
}

int HeadlessClient::finish() {
    if (exited_) return status_;
    close(in_fd_);
    in_fd_ = -1;
    int status = 0;
    waitpid(pid_, &status, 0);
    exited_ = true;
    if (reader_.joinable()) reader_.join();
    if (err_reader_.joinable()) err_reader_.join();
    // A death by signal is reported as 128 plus the signal number.
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return status_;
}

std::string HeadlessClient::stderr_text() {
    std::lock_guard lock(mutex_);
    return stderr_;
}

}  // namespace nolvi::test
