// Terminal sessions against a plain forkpty loop measured in the same run:
// output throughput to a listener on the event queue, keystroke echo latency,
// and resident memory per idle session.
//
//   bench_pty [throughput|echo|memory]...   (all three when none is named)
#include "listener.hpp"
#include "parts.hpp"
#include "bridge/events.hpp"
#include "platform/base64.hpp"
#include "pty/sessions.hpp"

#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace nolvi;
using bench::Listener;
using Clock = std::chrono::steady_clock;

namespace {

// 268,435,456 bytes. Both paths must deliver exactly this in every round.
constexpr std::size_t total_bytes = 256u << 20;
constexpr int rounds = 3;

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// CPU seconds of this process (all its threads, not the child): a figure the
// load of a shared machine distorts less than wall time.
double cpu_seconds() {
    rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    // The microsecond parts are summed before dividing, so 0.6 s and 0.7 s of tv_usec add
    // correctly to 1.3 s.
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Both sides run the same child: a shell writing log-like lines of a file
// 32 times, 256 MiB in all.
std::string make_output_script() {
    std::string path = "/tmp/nolvi-bench-pty-output.txt";
    std::ofstream out(path, std::ios::binary);
    std::string line;
    std::size_t written = 0;
    // Writes exactly total_bytes / 32 (8 MiB), cutting the last line short, so 32 cats make 256
    // MiB.
    for (unsigned i = 0; written < total_bytes / 32; ++i) {
        line = "2026-01-01T00:00:00Z INFO worker " + std::to_string(i % 97) + " processed item " + std::to_string(i) +
               " in 12ms, queue depth " + std::to_string(i % 13) + "\n";
        if (written + line.size() > total_bytes / 32) line.resize(total_bytes / 32 - written);
        out << line;
        written += line.size();
    }
    // -onlcr keeps each newline one byte, so both sides count exactly the file sizes.
    return "stty -onlcr; for i in $(seq 32); do cat " + path + "; done";
}

pid_t raw_spawn(const std::string& script, int& master) {
    winsize size{24, 80, 0, 0};
    // The child gets the pty as its terminal at 24 rows by 80 columns, the same size the sessions
    // use.
    pid_t pid = forkpty(&master, nullptr, nullptr, &size);
    if (pid == 0) {
        execl("/bin/sh", "sh", "-c", script.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
}

// The plain C loop: forkpty, 8192-byte reads of the master until it ends.
double raw_throughput(const std::string& script, std::size_t& bytes, std::size_t& reads) {
    int master;
    auto start = Clock::now();
    pid_t pid = raw_spawn(script, master);
    char buffer[8192];
    bytes = reads = 0;
    for (;;) {
        // On Linux, reading the master fails once the child side is closed, so n <= 0 ends the
        // loop when the output ends.
        ssize_t n = read(master, buffer, sizeof buffer);
        if (n <= 0) break;
        bytes += static_cast<std::size_t>(n);
        ++reads;
    }
    // Stopped before close and waitpid, so reaping is not timed.
    double elapsed = seconds_since(start);
    close(master);
    waitpid(pid, nullptr, 0);
    return elapsed;
}

// Runs the same script through a pty::Registry, timed until the listener counts its pty:exit.
// `events` counts the pty:data events for the bytes-per-event figure.
double session_throughput(const std::string& script, std::size_t& bytes, std::size_t& events) {
    Listener listener;
    pty::Registry sessions(listener.queue);
    auto start = Clock::now();
    auto out = sessions.spawn({"bench", "", "sh", {"-c", script}, 24, 80});
    if (!out.is_ok()) {
        std::fprintf(stderr, "spawn: %s\n", out.error().c_str());
        std::exit(1);
    }
    listener.wait([&] { return listener.exits == 1; });
    double elapsed = seconds_since(start);
    bytes = listener.bytes;
    events = listener.events;
    return elapsed;
}

// Upper middle for an even size: with 3 rounds it is index 1.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Clamped nearest rank: p 0.99 of 1000 times is index 990.
double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

void throughput() {
    auto script = make_output_script();
    std::vector<double> raw, ours, raw_cpu, our_cpu;
    std::size_t raw_bytes = 0, raw_reads = 0, our_bytes = 0, our_events = 0;
    const double mb = static_cast<double>(total_bytes) / 1e6;
    // Raw and session runs alternate within each round, so load changes hit both. CPU counts only
    // this process, so the raw side's child is excluded while the session path's threads are
    // included.
    for (int i = 0; i < rounds; ++i) {
        double cpu = cpu_seconds();
        raw.push_back(mb / raw_throughput(script, raw_bytes, raw_reads));
        // For example, 0.134 s of CPU over 268.4 MB gives 0.50 ms per MB.
        raw_cpu.push_back((cpu_seconds() - cpu) * 1e3 / mb);
        cpu = cpu_seconds();
        ours.push_back(mb / session_throughput(script, our_bytes, our_events));
        our_cpu.push_back((cpu_seconds() - cpu) * 1e3 / mb);
        // Both totals must equal total_bytes exactly, or the program ends with status 1 before any
        // figure is printed.
        if (raw_bytes != total_bytes || our_bytes != total_bytes) {
            std::fprintf(stderr, "byte counts differ: raw %zu, sessions %zu, expected %zu\n", raw_bytes, our_bytes,
                         total_bytes);
            std::exit(1);
        }
    }
    double r = median(raw), o = median(ours);
    std::printf("output throughput, 256 MiB, median of %d\n", rounds);
    std::printf("  raw forkpty + read(8192):      %7.1f MB/s  (%.0f bytes per read, %.2f CPU ms per MB)\n", r,
                static_cast<double>(raw_bytes) / static_cast<double>(raw_reads), median(raw_cpu));
    std::printf("  pty:data at a queue listener:  %7.1f MB/s  (%.0f bytes per event, %.2f CPU ms per MB)\n", o,
                static_cast<double>(our_bytes) / static_cast<double>(our_events), median(our_cpu));
    std::printf("  ratio: %.2fx raw (target >= 0.70)\n", o / r);
}

constexpr int keystrokes = 1000;
// The child echoes what it reads, as a shell's line editor does in raw mode.
const std::string echo_script = "stty raw -echo; printf R; exec cat";

std::vector<double> raw_echo() {
    int master;
    pid_t pid = raw_spawn(echo_script, master);
    char c;
    // Waits for the ready byte, so shell start-up is not timed.
    if (read(master, &c, 1) != 1) std::exit(1);  // "R"
    std::vector<double> ms;
    for (int i = 0; i < keystrokes; ++i) {
        auto start = Clock::now();
        // One blocking write and one blocking read per key; the read returns the byte cat sends
        // back.
        if (write(master, "a", 1) != 1 || read(master, &c, 1) != 1) std::exit(1);
        ms.push_back(seconds_since(start) * 1e3);
    }
    close(master);
    // cat never exits by itself, so the child is killed and reaped.
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return ms;
}

std::vector<double> session_echo() {
    Listener listener;
    pty::Registry sessions(listener.queue);
    auto out = sessions.spawn({"bench", "", "sh", {"-c", echo_script}, 24, 80});
    std::string id = out.value()["id"];
    listener.wait([&] { return listener.bytes == 1; });
    std::string key;
    platform::base64_append(key, "a");
    // Each write goes straight to the registry, and echo_times measures up to the listener's
    // last_data.
    auto ms = listener.echo_times(keystrokes, [&] { sessions.write(id, key); });
    sessions.kill(id);
    return ms;
}

void echo() {
    auto raw = raw_echo();
    auto ours = session_echo();
    std::printf("keystroke echo, %d one-byte writes\n", keystrokes);
    std::printf("  raw write + read:              median %.4f ms, p99 %.4f ms\n", median(raw), percentile(raw, 0.99));
    std::printf("  pty_write -> pty:data:         median %.4f ms, p99 %.4f ms (targets < 0.1, < 0.5)\n", median(ours),
                percentile(ours, 0.99));
}

long resident_kib() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return 0;
}

void memory() {
    constexpr int count = 50;
    bridge::EventQueue queue;
    pty::Registry sessions(queue);
    // One session first, so that one-time costs (the reaper thread, code
    // pages) are not charged to the fifty.
    auto warm = sessions.spawn({"bench", "", "sleep", {"1000"}, 24, 80});
    // Pauses so the warm session's one-time costs are already counted in the baseline reading.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    long before = resident_kib();
    std::vector<std::string> ids;
    for (int i = 0; i < count; ++i) ids.push_back(sessions.spawn({"bench", "", "sleep", {"1000"}, 24, 80}).value()["id"]);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    long after = resident_kib();
    // The growth divided by 50: 10,240 KiB of growth gives 204.8 KiB per session.
    std::printf("idle sessions: %d, resident %ld KiB -> %ld KiB, %.1f KiB per session (target < 1024)\n", count, before,
                after, static_cast<double>(after - before) / count);
    for (const auto& id : ids) sessions.kill(id);
    sessions.kill(warm.value()["id"]);
}

}  // namespace

int main(int argc, char** argv) {
    // Every Part here keeps by_default true, so naming none runs all three parts.
    return bench::run_parts({argv + 1, argv + argc}, {{"throughput", throughput}, {"echo", echo}, {"memory", memory}});
}
