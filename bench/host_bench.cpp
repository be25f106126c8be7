// Terminal sessions through the session host against the in-process path of
// the same code, in one run: output throughput to a listener on the window's
// event queue, keystroke echo, and reattaching to 20 live sessions with 1 MiB
// of replay each; and keystroke echo to another machine's host over ssh.
//
//   bench_host NOLVI_HOST [throughput|echo|reattach|remote]...   (the first three when none is named)
//
// `remote` reaches the ssh destination $NOLVI_BENCH_MACHINE, where nolvi-host
// is installed (bench/remote_echo.sh starts a server on the loopback for it).
//
// The host runs with a runtime folder and home of its own, made and removed here.
#include "listener.hpp"
#include "parts.hpp"
#include "bridge/events.hpp"
#include "host/connect.hpp"
#include "host/link.hpp"
#include "platform/base64.hpp"
#include "pty/sessions.hpp"
#include "remote/machine.hpp"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace nolvi;
using bench::Listener;
using Clock = std::chrono::steady_clock;
using bridge::Json;
namespace fs = std::filesystem;

namespace {

// 256u << 20 is 268,435,456 bytes (256 MiB). Throughput writes it as 32 cats of an 8 MiB file, and
// every round must count exactly this many decoded bytes at the listener.
constexpr std::size_t total_bytes = 256u << 20;
constexpr int rounds = 3;
std::string host_program;

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Takes a copy, so sorting leaves the caller's vector alone. For an even size it picks the upper
// middle: with 3 rounds it is index 1, and with 4 values it is index 2.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

// A shell writing log-like lines of a file `repeat` times.
std::string output_script(std::size_t file_bytes, int repeat, const std::string& tail = "") {
    // The name carries the size, so throughput's 8 MiB file and reattach's 1.5 MiB file are
    // separate files. Each call rewrites its file.
    std::string path = "/tmp/nolvi-bench-host-" + std::to_string(file_bytes) + ".txt";
    std::ofstream out(path, std::ios::binary);
    std::string line;
    std::size_t written = 0;
    // Lines are generated until exactly file_bytes are written, and the last line is cut short.
    // That exact total is what the byte-count checks compare against.
    for (unsigned i = 0; written < file_bytes; ++i) {
        line = "2026-01-01T00:00:00Z INFO worker " + std::to_string(i % 97) + " processed item " + std::to_string(i) +
               " in 12ms, queue depth " + std::to_string(i % 13) + "\n";
        if (written + line.size() > file_bytes) line.resize(file_bytes - written);
        out << line;
        written += line.size();
    }
    // stty -onlcr keeps each newline a single byte instead of CR LF, so the bytes received equal
    // repeat × file size. `tail` runs after the loop, for example an exec sleep that keeps the
    // session alive.
    return "stty -onlcr; for i in $(seq " + std::to_string(repeat) + "); do cat " + path + "; done" + tail;
}

// The two paths under the same calls.
struct Sessions {
    virtual ~Sessions() = default;
    // Blocks until the answer is known. The two remote paths wait on a promise that the link's
    // callback fills.
    virtual bridge::Outcome call(const std::string& cmd, const Json& args) = 0;
    // A call whose answer nobody waits for, as the window's keystrokes.
    virtual void send(const std::string& cmd, const Json& args) = 0;
    // Starts `sh -c script` and returns the new session's id. A failed spawn ends the whole
    // program with status 1.
    std::string spawn(const std::string& script) {
        auto out = call("pty_spawn", {{"label", "bench"}, {"cwd", ""}, {"command", "sh"}, {"args", {"-c", script}},
                                      {"rows", 24}, {"cols", 80}});
        if (!out.is_ok()) {
            std::fprintf(stderr, "spawn: %s\n", out.error().c_str());
            std::exit(1);
        }
        return out.value()["id"];
    }
};

// Calls go straight to a pty::Registry whose events land on the listener's queue, with no socket
// in between.
struct InProcess : Sessions {
    pty::Registry registry;
    explicit InProcess(bridge::EventSink& events) : registry(events) {}
    bridge::Outcome call(const std::string& cmd, const Json& args) override {
        // Only the three commands the benchmark sends are mapped, and anything else is treated as
        // a kill. Spawn takes only "args" from the JSON and passes fixed values for the rest.
        if (cmd == "pty_spawn")
            return registry.spawn({"bench", "", "sh", args["args"].get<std::vector<std::string>>(), 24, 80});
        if (cmd == "pty_write") return registry.write(args["id"], args["dataB64"].get<std::string>());
        return registry.kill(args["id"]);
    }
    // In-process calls return at once, so sending is calling and dropping the outcome.
    void send(const std::string& cmd, const Json& args) override { call(cmd, args); }
};

// A private runtime folder and home, and the host started there.
struct HostPlace {
    std::string root;
    // The folder name carries this process's id. XDG_RUNTIME_DIR and HOME point into it, so
    // host::host_place() and any host attached to afterwards resolve their socket here.
    HostPlace() {
        root = (fs::temp_directory_path() / ("nolvi-bench-host-" + std::to_string(::getpid()))).string();
        fs::create_directories(root + "/run");
        // Replaces the folder's mode with read, write and execute for the owner only.
        fs::permissions(root + "/run", fs::perms::owner_all);
        ::setenv("XDG_RUNTIME_DIR", (root + "/run").c_str(), 1);
        ::setenv("HOME", root.c_str(), 1);
    }
    ~HostPlace() {
        // host_pid returns 0 when no host answers, and then nothing is signalled.
        if (auto pid = host_pid()) {
            ::kill(pid, SIGTERM);
            // A fixed pause gives the host time to exit after SIGTERM before its folder is
            // removed. Nothing waits on the process itself.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
        fs::remove_all(root);
    }
    // Connects to the host socket, sends a hello, and reads one reply line for up to 5 seconds. It
    // returns 0 if the socket can't be reached or the reply is not a valid hello.
    pid_t host_pid() {
        int error;
        auto fd = host::connect_socket(host::host_place().socket(), error);
        if (!fd) return 0;
        host::write_all(fd.get(), host::hello_line({host::protocol, "bench", "", 0, false, {}}) + "\n");
        host::LineReader reader(fd.get());
        auto line = reader.next(std::chrono::seconds(5));
        auto hello = line ? host::read_hello(*line) : std::nullopt;
        return hello ? static_cast<pid_t>(hello->pid) : 0;
    }
};

// Attaches to a host of host_program, with the version read from that program, and builds a
// HostLink that puts the host's events on the given sink.
struct ThroughHost : Sessions {
    std::unique_ptr<host::HostLink> link;
    explicit ThroughHost(bridge::EventSink& events) {
        auto attach = host::attach_to_host(host_program, "bench", host::program_version(host_program), {});
        if (!attach.attached) {
            std::fprintf(stderr, "attach: %s\n", attach.error.c_str());
            std::exit(1);
        }
        // HostLink takes a second descriptor for the same socket, so the attached one is
        // duplicated here.
        platform::Descriptor out(::dup(attach.attached->fd.get()));
        link = std::make_unique<host::HostLink>(std::move(attach.attached->fd), std::move(out),
                                                std::move(attach.attached->reader), events, nullptr);
    }
    bridge::Outcome call(const std::string& cmd, const Json& args) override {
        // The promise turns the callback answer into a blocking call. The by-reference capture
        // holds because future.get() returns only after set_value has run.
        std::promise<bridge::Outcome> answer;
        auto future = answer.get_future();
        link->call(cmd, args, [&](bridge::Outcome o) { answer.set_value(std::move(o)); });
        return future.get();
    }
    // The empty callback means keystroke writes are not waited on. Echo time is measured to the
    // output event, not to the answer.
    void send(const std::string& cmd, const Json& args) override { link->call(cmd, args, [](bridge::Outcome) {}); }
};

// The command name in field 2 may hold spaces or parentheses, so parsing starts after the last
// ')'. Skipping 11 fields (3 to 13) leaves utime and stime, fields 14 and 15, in clock ticks;
// dividing by _SC_CLK_TCK gives seconds.
double cpu_seconds_of(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    std::getline(stat, text);
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string skip;
    for (int i = 0; i < 11; ++i) fields >> skip;
    double user = 0, system = 0;
    fields >> user >> system;
    return (user + system) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// Times one session from spawn to its pty:exit, using a fresh listener and path object each time.
// `bytes` receives the decoded byte count the listener saw.
template <typename Path>
double throughput_of(const std::string& script, std::size_t& bytes) {
    Listener listener;
    Path sessions(listener.queue);
    auto start = Clock::now();
    sessions.spawn(script);
    listener.wait([&] { return listener.exits == 1; });
    double elapsed = seconds_since(start);
    bytes = listener.bytes;
    return elapsed;
}

void throughput() {
    auto script = output_script(total_bytes / 32, 32);
    HostPlace place;
    {
        // A session that keeps the host there between the rounds.
        Listener listener;
        ThroughHost(listener.queue).spawn("exec sleep 100000");
    }
    // Read once, after the keeper session exists, so every round's CPU figure comes from the same
    // pid.
    const pid_t pid = place.host_pid();
    std::vector<double> ours, host;
    const double mb = static_cast<double>(total_bytes) / 1e6;
    double host_cpu = 0;
    for (int i = 0; i < rounds; ++i) {
        std::size_t bytes = 0;
        // In-process and host runs alternate within each round, so load changes hit both. MB/s is
        // 268.4 MB over elapsed seconds: 0.5 s gives 536.9 MB/s.
        ours.push_back(mb / throughput_of<InProcess>(script, bytes));
        if (bytes != total_bytes) std::exit(1);
        double before = cpu_seconds_of(pid);
        host.push_back(mb / throughput_of<ThroughHost>(script, bytes));
        // Only the host process's CPU between the two readings is summed. The print divides by mb
        // × rounds, giving milliseconds per MB over all rounds.
        host_cpu += cpu_seconds_of(pid) - before;
        if (bytes != total_bytes) {
            std::fprintf(stderr, "byte counts differ: %zu, expected %zu\n", bytes, total_bytes);
            std::exit(1);
        }
    }
    double o = median(ours), h = median(host);
    std::printf("output throughput, 256 MiB to a listener on the window's queue, median of %d\n", rounds);
    std::printf("  in-process (today):   %7.1f MB/s\n", o);
    std::printf("  through the host:     %7.1f MB/s  (host process %.2f CPU ms per MB)\n", h,
                host_cpu * 1e3 / (mb * rounds));
    std::printf("  ratio: %.2fx in-process (target >= 0.80)\n", h / o);
}

// Another machine's host, over ssh; calls wait for the connection.
struct ThroughMachine : Sessions {
    remote::Machine machine;
    explicit ThroughMachine(bridge::EventSink& events) : machine(std::getenv("NOLVI_BENCH_MACHINE"), events, host_program) {}
    bridge::Outcome call(const std::string& cmd, const Json& args) override {
        std::promise<bridge::Outcome> answer;
        auto future = answer.get_future();
        machine.call(cmd, args, [&](bridge::Outcome o) { answer.set_value(std::move(o)); });
        return future.get();
    }
    void send(const std::string& cmd, const Json& args) override { machine.call(cmd, args, [](bridge::Outcome) {}); }
};

constexpr int keystrokes = 1000;
// raw -echo turns off the terminal's own echo and line buffering, so each byte reaches cat at once
// and comes back once. The R marks the child as ready.
const std::string echo_script = "stty raw -echo; printf R; exec cat";

template <typename Path>
std::vector<double> echo_of() {
    Listener listener;
    Path sessions(listener.queue);
    auto id = sessions.spawn(echo_script);
    // Waits for the one-byte R, so shell start-up is not in the first keystroke's time.
    listener.wait([&] { return listener.bytes == 1; });
    std::string key;
    platform::base64_append(key, "a");
    auto ms = listener.echo_times(keystrokes, [&] { sessions.send("pty_write", {{"id", id}, {"dataB64", key}}); });
    // call waits for the kill's answer before the listener and path go out of scope.
    sessions.call("pty_kill", {{"id", id}});
    return ms;
}

void echo() {
    // Lives across both runs; its destructor terminates the host the second run attached to.
    HostPlace place;
    auto ours = echo_of<InProcess>();
    auto host = echo_of<ThroughHost>();
    std::printf("keystroke echo, %d one-byte writes\n", keystrokes);
    std::printf("  in-process (today):   p50 %.3f ms, p95 %.3f ms, p99 %.3f ms\n", median(ours), percentile(ours, 0.95),
                percentile(ours, 0.99));
    std::printf("  through the host:     p50 %.3f ms, p95 %.3f ms, p99 %.3f ms\n", median(host), percentile(host, 0.95),
                percentile(host, 0.99));
    std::printf("  p95 added: %+.3f ms (target <= +1)\n", percentile(host, 0.95) - percentile(ours, 0.95));
}

void remote_echo() {
    // The ssh destination comes only from this variable. Without it the part ends with status 2
    // before any host starts.
    if (!std::getenv("NOLVI_BENCH_MACHINE")) {
        std::fprintf(stderr, "remote: set NOLVI_BENCH_MACHINE to an ssh destination with nolvi-host installed\n");
        std::exit(2);
    }
    HostPlace place;
    // The local host's echo is measured in the same run, as the baseline the remote figures are
    // subtracted from.
    auto host = echo_of<ThroughHost>();
    auto remote = echo_of<ThroughMachine>();
    std::printf("keystroke echo, %d one-byte writes\n", keystrokes);
    std::printf("  through the local host:       p50 %.3f ms, p95 %.3f ms, p99 %.3f ms\n", median(host),
                percentile(host, 0.95), percentile(host, 0.99));
    std::printf("  through ssh to %s: p50 %.3f ms, p95 %.3f ms, p99 %.3f ms\n", std::getenv("NOLVI_BENCH_MACHINE"),
                median(remote), percentile(remote, 0.95), percentile(remote, 0.99));
    std::printf("  p50 added: %+.3f ms (target <= +2), p95 added: %+.3f ms\n", median(remote) - median(host),
                percentile(remote, 0.95) - percentile(host, 0.95));
}

// 20 sessions that wrote more than their replay holds and wait; a new link
// (a window that starts) lists them and asks every replay at once.
void reattach() {
    constexpr int count = 20;
    HostPlace place;
    // Each session writes 1,572,864 bytes (1.5 MiB), more than a 1 MiB replay holds, then sleeps
    // so it stays live.
    auto script = output_script(1536u << 10, 1, "; exec sleep 100000");
    {
        Listener listener;
        ThroughHost first(listener.queue);
        for (int i = 0; i < count; ++i) first.spawn(script);
        // Waits for 20 × 1,572,864 = 31,457,280 bytes at the first link, so every session has
        // finished writing before that link is dropped.
        listener.wait([&] { return listener.bytes >= count * (1536u << 10); });
    }
    std::vector<double> totals;
    std::size_t replayed = 0;
    // Each round times a fresh link: attach, pty_list, then one pty_replay per session, all sent
    // before any answer is awaited.
    for (int i = 0; i < rounds; ++i) {
        Listener listener;
        auto start = Clock::now();
        ThroughHost window(listener.queue);
        auto list = window.call("pty_list", Json::object()).value();
        // One promise per listed session, indexed by position, so answers may arrive in any order.
        std::vector<std::promise<bridge::Outcome>> answers(list.size());
        for (std::size_t s = 0; s < list.size(); ++s)
            window.link->call("pty_replay", {{"id", list[s]["id"]}},
                              [&answers, s](bridge::Outcome o) { answers[s].set_value(std::move(o)); });
        replayed = 0;
        for (auto& answer : answers) {
            // As the window does, the answer's text is passed on unparsed; its bytes are decoded here.
            auto text = answer.get_future().get().text();
            // 11 is the length of the searched key text, so `start` points at the first base64
            // character. Decoding gives the bytes actually replayed.
            auto start = text.find(R"("dataB64":")") + 11;
            replayed += platform::base64_decode(std::string_view(text).substr(start, text.find('"', start) - start)).bytes.size();
        }
        // The clock stops after every replay has been decoded, so decoding is included in the
        // figure.
        totals.push_back(seconds_since(start) * 1e3);
    }
    // `replayed` holds the last round's total.
    std::printf("reattach: %d live sessions, %.1f MiB of replay in all, median of %d\n", count,
                static_cast<double>(replayed) / (1 << 20), rounds);
    std::printf("  attach + list + every replay: %.1f ms (the window's drawing: bench/host_reattach.mjs)\n",
                median(totals));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_host NOLVI_HOST [throughput|echo|reattach|remote]...\n");
        return 2;
    }
    host_program = fs::absolute(argv[1]).string();
    // The part names follow the host path. remote is left out of the defaults, so naming no part
    // runs throughput, echo and reattach.
    return bench::run_parts({argv + 2, argv + argc}, {{"throughput", throughput},
                                                      {"echo", echo},
                                                      {"reattach", reattach},
                                                      {"remote", remote_echo, false}});
}
