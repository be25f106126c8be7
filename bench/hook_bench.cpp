// One run of the hook program, as Claude Code makes it on every tool call:
// start it, write a PreToolUse payload to its standard input, wait for its
// exit. Baseline: /bin/true fed the same input, in the same run.
// Usage: bench_hook <nolvi-hook> [runs]
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace {

double run_once(const char* program, const std::string& input) {
    int in[2];
    if (::pipe(in) != 0) std::exit(1);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_addclose(&actions, in[1]);
    char* argv[] = {const_cast<char*>(program), nullptr};
    auto start = std::chrono::steady_clock::now();
    pid_t pid;
    if (posix_spawn(&pid, program, &actions, nullptr, argv, environ) != 0) std::exit(1);
    ::close(in[0]);
    // /bin/true may exit before reading: its pipe then breaks, as Claude Code's would.
    [[maybe_unused]] auto n = ::write(in[1], input.data(), input.size());
    ::close(in[1]);
    int status;
    ::waitpid(pid, &status, 0);
    posix_spawn_file_actions_destroy(&actions);
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

struct Figures {
    double median, p95;
};

Figures measure(const char* program, const std::string& input, int runs) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) times.push_back(run_once(program, input));
    std::sort(times.begin(), times.end());
    return {times[times.size() / 2], times[times.size() * 95 / 100]};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_hook <nolvi-hook> [runs]\n");
        return 2;
    }
    int runs = argc > 2 ? std::atoi(argv[2]) : 500;
    ::signal(SIGPIPE, SIG_IGN);
    // A home of its own, so the runs write real pane files and nothing else.
    std::string home = std::filesystem::temp_directory_path() / "nolvi-hook-bench-XXXXXX";
    if (!::mkdtemp(home.data())) return 1;
    std::filesystem::create_directories(home + "/.claude/nolvi");
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("NOLVI_PANE_ID", "0f8e2a4c-5b6d-4e7f-8a9b-0c1d2e3f4a5b", 1);
    const std::string input =
        R"({"session_id":"7d3c1a2b-0e4f-4a5b-9c6d-8e7f6a5b4c3d","transcript_path":"/tmp/x.jsonl","cwd":"/tmp",)"
        R"("hook_event_name":"PreToolUse","tool_name":"Bash","tool_input":{"command":"npm test","description":"Run the tests"},)"
        R"("tool_use_id":"toolu_01"})";
    // Warm both the same way; then interleave so load changes hit both.
    measure(argv[1], input, 20);
    measure("/bin/true", input, 20);
    Figures hook{0, 0}, baseline{0, 0};
    for (int round = 0; round < 5; ++round) {
        Figures h = measure(argv[1], input, runs / 5), b = measure("/bin/true", input, runs / 5);
        hook.median += h.median / 5, hook.p95 += h.p95 / 5;
        baseline.median += b.median / 5, baseline.p95 += b.p95 / 5;
    }
    std::printf("hook run (PreToolUse, %d runs): median %.3f ms, p95 %.3f ms\n", runs, hook.median, hook.p95);
    std::printf("/bin/true, same input:          median %.3f ms, p95 %.3f ms\n", baseline.median, baseline.p95);
    std::printf("ratio of medians: %.2fx (target under 3x)\n", hook.median / baseline.median);
    std::filesystem::remove_all(home);
    return 0;
}
