/*
 * Runs the user's shell as an interactive login shell with a script that prints its environment
 * between two markers, then picks PATH out of that output. The shell's stdout is a pipe read under
 * a deadline. On timeout the shell's process group is killed, and a started shell is waited for in
 * every case. start_reading_login_path runs this once on an async thread and keeps a shared future
 * that login_path waits on.
 */
#include "platform/login_env.hpp"

#include "platform/descriptor.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <mutex>
#include <vector>

extern char** environ;

namespace nolvi::platform {

namespace {

constexpr std::string_view start_marker = "_NOLVI_ENV_START_";
constexpr std::string_view end_marker = "_NOLVI_ENV_END_";

// The PATH= line between the markers; start-up files may print anything around them.
LoginPath find_path(const std::string& output) {
    auto start = output.find(start_marker);
    auto end = start == std::string::npos ? start : output.find(end_marker, start);
    if (end == std::string::npos) return {std::nullopt, "the shell printed no environment"};
    // The view starts right after the start marker, so its first line is the empty rest of that
    // marker's line, which is skipped.
    std::string_view env(output.data() + start + start_marker.size(), end - start - start_marker.size());
    while (!env.empty()) {
        auto line_end = env.find('\n');
        auto line = env.substr(0, line_end);
        // A bare PATH= line is passed over, so an empty value never replaces the inherited PATH.
        if (line.starts_with("PATH=") && line.size() > 5) return {std::string(line.substr(5)), {}};
        if (line_end == std::string_view::npos) break;
        env.remove_prefix(line_end + 1);
    }
    return {std::nullopt, "the shell's environment has no PATH"};
}

// Reads until the end of output or the deadline; false on timeout.
bool read_until(int fd, std::chrono::steady_clock::time_point deadline, std::string& out) {
    char buffer[4096];
    for (;;) {
        // The time left is worked out again on each pass, so output that keeps arriving cannot
        // stretch the wait past the deadline: with 5000 ms allowed and 4200 ms spent, poll waits
        // at most 800 ms.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd p{fd, POLLIN, 0};
        int ready = ::poll(&p, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return ready == 0 ? false : true;
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        // End of file comes only after the shell and every process that inherited its stdout have
        // closed it.
        if (n <= 0) return true;
        out.append(buffer, static_cast<std::size_t>(n));
    }
}

std::once_flag started;
std::shared_future<LoginPath> reading;

}  // namespace

LoginPath read_login_path(const std::string& shell, std::chrono::milliseconds limit) {
    const std::string script = "printf '%s\\n' " + std::string(start_marker) + "; env; printf '%s\\n' " +
                               std::string(end_marker);
    int pipe_fds[2];
    // O_CLOEXEC keeps both ends out of other programs this process starts; the dup2 onto stdout
    // gives the shell a copy without the flag.
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return {std::nullopt, "failed to create a pipe: " + os_error(errno)};

    // The shell gets no terminal (stdin from /dev/null, a session of its
    // own) so that interactive start-up cannot stop on terminal input, and
    // its own process group so that a timeout ends whatever it started.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
    std::vector<char*> argv{const_cast<char*>(shell.c_str()), const_cast<char*>("-l"), const_cast<char*>("-i"),
                            const_cast<char*>("-c"), const_cast<char*>(script.c_str()), nullptr};
    pid_t pid = 0;
    int error = ::posix_spawn(&pid, shell.c_str(), &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    ::close(pipe_fds[1]);
    if (error != 0) {
        ::close(pipe_fds[0]);
        return {std::nullopt, "failed to start " + shell + ": " + os_error(error)};
    }

    std::string output;
    bool finished = read_until(pipe_fds[0], std::chrono::steady_clock::now() + limit, output);
    ::close(pipe_fds[0]);
    // The negative pid names the process group that POSIX_SPAWN_SETSID made the shell lead, so
    // whatever it started is killed too.
    if (!finished) ::kill(-pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!finished) return {std::nullopt, shell + " did not answer within " + std::to_string(limit.count()) + " ms"};
    auto found = find_path(output);
    // A non-zero exit status becomes the error only when no PATH was found; a shell that printed
    // PATH is accepted whatever its status.
    if (!found.path && WIFEXITED(status) && WEXITSTATUS(status) != 0)
        found.error = shell + " exited with status " + std::to_string(WEXITSTATUS(status));
    return found;
}

void start_reading_login_path() {
    std::call_once(started, [] {
        const char* shell = std::getenv("SHELL");
        // posix_spawn does no search, so a relative or empty $SHELL falls back to /bin/sh.
        std::string program = shell && *shell == '/' ? shell : "/bin/sh";
        reading = std::async(std::launch::async, [program] {
                      auto found = read_login_path(program, std::chrono::seconds(5));
                      if (!found.path)
                          std::fprintf(stderr, "[nolvi] failed to read the login shell's PATH: %s; keeping the inherited one\n",
                                       found.error.c_str());
                      return found;
                  }).share();
    });
}

std::optional<std::string> login_path() {
    if (!reading.valid()) return std::nullopt;
    return reading.get().path;
}

}  // namespace nolvi::platform
