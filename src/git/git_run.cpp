#include "git/git_run.hpp"

#include "platform/descriptor.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string_view>

extern char** environ;

namespace nolvi::git {

namespace {

using platform::Descriptor;
using platform::os_error;
using Clock = std::chrono::steady_clock;

// Variables that would make git work on another repository or index than the
// folder's own: a program started from a git hook inherits them.
constexpr std::array<std::string_view, 8> repository_variables = {
    "GIT_DIR=",         "GIT_WORK_TREE=",           "GIT_INDEX_FILE=",
    "GIT_COMMON_DIR=",  "GIT_OBJECT_DIRECTORY=",    "GIT_ALTERNATE_OBJECT_DIRECTORIES=",
    "GIT_NAMESPACE=",   "GIT_PREFIX=",
};

std::vector<std::string> child_environment(const GitOptions& options) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string_view entry(*e);
        bool dropped = entry.starts_with("GIT_TERMINAL_PROMPT=") || entry.starts_with("GIT_OPTIONAL_LOCKS=");
        for (auto name : repository_variables) dropped = dropped || entry.starts_with(name);
        if (!dropped) env.emplace_back(entry);
    }
    // A credential prompt would wait for a terminal nobody sees.
    env.emplace_back("GIT_TERMINAL_PROMPT=0");
    // Reading (status, diff) never takes the index lock an agent's own git may need.
    env.emplace_back("GIT_OPTIONAL_LOCKS=0");
    if (options.index_file) env.push_back("GIT_INDEX_FILE=" + *options.index_file);
    return env;
}

std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> out;
    out.reserve(strings.size() + 1);
    for (auto& s : strings) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

struct Pipe {
    Descriptor read, write;
};

std::optional<Pipe> make_pipe() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return std::nullopt;
    return Pipe{Descriptor(fds[0]), Descriptor(fds[1])};
}

// Reads both pipes until git closes them, the output passes its limit or the
// deadline comes; false on the deadline.
bool drain(Descriptor& out_fd, Descriptor& err_fd, Clock::time_point deadline, std::size_t limit, GitRun& run) {
    char buffer[65536];
    while (out_fd || err_fd) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return false;
        pollfd polls[2] = {{out_fd.get(), POLLIN, 0}, {err_fd.get(), POLLIN, 0}};
        int ready = ::poll(polls, 2, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) return false;
        for (int i = 0; i < 2; ++i) {
            if (polls[i].fd < 0 || polls[i].revents == 0) continue;
            Descriptor& fd = i == 0 ? out_fd : err_fd;
            ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                fd.reset();
                continue;
            }
            std::string& to = i == 0 ? run.out : run.err;
            to.append(buffer, static_cast<std::size_t>(n));
            if (i == 0 && run.out.size() > limit) {
                run.out.resize(limit);
                run.cut = true;
                return true;
            }
        }
    }
    return true;
}

}  // namespace

std::string GitRun::why() const {
    if (failure) return *failure;
    std::string_view text = err;
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.remove_suffix(1);
    // Several lines (hints, then the error): the last "fatal:" or "error:" line says it.
    for (std::string_view prefix : {"fatal: ", "error: "}) {
        auto at = text.rfind(prefix);
        if (at != std::string_view::npos && (at == 0 || text[at - 1] == '\n')) {
            auto line = text.substr(at + prefix.size());
            return std::string(line.substr(0, line.find('\n')));
        }
    }
    if (!text.empty()) return std::string(text);
    return "git exited with status " + std::to_string(status);
}

GitRun run_git(const std::string& folder, const std::vector<std::string>& args, const GitOptions& options) {
    GitRun run;
    auto out = make_pipe();
    auto err = make_pipe();
    if (!out || !err) {
        run.failure = "failed to create a pipe: " + os_error(errno);
        return run;
    }

    // The child, in order: its own process group (so that a timeout ends
    // whatever git started), default signal handling and an empty mask, the
    // repository folder as its working folder, no terminal input, both
    // outputs into our pipes, and no other descriptor of ours.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (int sig : {SIGPIPE, SIGINT, SIGTERM, SIGCHLD, SIGHUP}) sigaddset(&defaults, sig);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out->write.get(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err->write.get(), STDERR_FILENO);
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);

    std::vector<std::string> argv_strings{"git"};
    argv_strings.insert(argv_strings.end(), args.begin(), args.end());
    auto env_strings = child_environment(options);
    auto argv = pointers(argv_strings);
    auto env = pointers(env_strings);
    pid_t pid = 0;
    int error = ::posix_spawnp(&pid, "git", &actions, &attr, argv.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    out->write.reset();
    err->write.reset();
    if (error != 0) {
        // The working folder is the usual culprit: the spawn reports a failed chdir the same way.
        run.failure = std::filesystem::is_directory(folder) ? "failed to start git: " + os_error(error)
                                                            : "folder not found: " + folder;
        return run;
    }

    bool in_time = drain(out->read, err->read, Clock::now() + options.time_limit, options.out_limit, run);
    if (!in_time || run.cut) ::kill(-pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!in_time) {
        run = GitRun{};
        run.failure = "git did not finish within " + std::to_string(options.time_limit.count() / 1000) + " s";
        return run;
    }
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (run.cut) run.status = 0;
    return run;
}

std::optional<std::string> normalised_absolute(const std::string& path) {
    if (path.empty() || path.front() != '/' || path.find('\0') != std::string::npos) return std::nullopt;
    std::string normal = std::filesystem::path(path).lexically_normal().string();
    while (normal.size() > 1 && normal.back() == '/') normal.pop_back();
    return normal;
}

}  // namespace nolvi::git
