#include "host/connect.hpp"

#include "host/stream.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

extern char** environ;

namespace nolvi::host {

using platform::Descriptor;
using namespace std::chrono_literals;

namespace {

constexpr auto start_limit = 10s;
constexpr auto hello_limit = 5s;
// A host that answers "ok" because another one is starting is reachable soon after.
constexpr auto connect_limit = 5s;

[[noreturn]] void report_and_exit(int report, const std::string& text) {
    [[maybe_unused]] auto ignored = ::write(report, text.data(), text.size());
    _exit(127);
}

// Runs in the grandchild, which no terminal can ever control: it is not the
// leader of the session its parent made.
[[noreturn]] void exec_host(std::vector<char*>& argv, int report, const std::string& missing,
                            const std::string& failed) {
    int null = ::open("/dev/null", O_RDWR);
    for (int fd = 0; fd < 3; ++fd) ::dup2(null, fd);
    if (null > 2) ::close(null);
    ::dup2(report, 3);  // without close-on-exec: the host reports through it
    // Nothing else of the window's leaks into the host.
    ::close_range(4, ~0U, CLOSE_RANGE_CLOEXEC);
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    for (int sig = 1; sig < NSIG; ++sig) ::sigaction(sig, &dfl, nullptr);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    if (::chdir("/") != 0) {
        // the folder it was started from may go away; / never does
    }
    ::execv(argv[0], argv.data());
    report_and_exit(3, errno == ENOENT ? missing : failed);
}

}  // namespace

std::optional<std::string> start_host(const std::string& program, const std::vector<std::string>& args) {
    // Everything the children need is made before fork.
    std::vector<std::string> strings{program};
    strings.insert(strings.end(), args.begin(), args.end());
    strings.push_back("--ready-fd=3");
    std::vector<char*> argv;
    for (auto& s : strings) argv.push_back(s.data());
    argv.push_back(nullptr);
    const std::string missing = "error: " + program + " is missing\n";
    const std::string failed = "error: cannot run " + program + "\n";

    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return "failed to start the session host: " + platform::os_error(errno);
    Descriptor report_read(ends[0]), report_write(ends[1]);
    pid_t middle = ::fork();
    if (middle < 0) return "failed to start the session host: " + platform::os_error(errno);
    if (middle == 0) {
        // A session of its own, then one fork more: the host is in no process
        // group of ours, and a terminal closing under us cannot hang it up.
        ::setsid();
        pid_t host = ::fork();
        if (host == 0) exec_host(argv, report_write.get(), missing, failed);
        _exit(host < 0 ? 1 : 0);
    }
    report_write.reset();
    int status = 0;
    while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "failed to start the session host: fork failed";

    LineReader reader(report_read.get());
    auto line = reader.next(std::chrono::duration_cast<std::chrono::milliseconds>(start_limit));
    if (!line) return "the session host did not start (see its log)";
    if (*line == "ok") return std::nullopt;
    return std::string(line->starts_with("error: ") ? line->substr(7) : *line);
}

std::string program_version(const std::string& program) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return {};
    Descriptor out_read(ends[0]), out_write(ends[1]);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out_write.get(), STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::string flag = "--version";
    char* argv[] = {const_cast<char*>(program.c_str()), flag.data(), nullptr};
    pid_t pid = 0;
    int error = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    out_write.reset();
    if (error != 0) return {};
    LineReader reader(out_read.get());
    auto line = reader.next(std::chrono::duration_cast<std::chrono::milliseconds>(hello_limit));
    std::string version = line && line->starts_with("nolvi-host ") ? std::string(line->substr(11)) : "";
    int status;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return version;
}

Descriptor connect_socket(const std::string& path, int& error) {
    Descriptor fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd) {
        error = errno;
        return fd;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), std::min(path.size() + 1, sizeof address.sun_path - 1));
    if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        error = errno;
        return Descriptor();
    }
    error = 0;
    return fd;
}

namespace {

// Connects, waiting a little for a host that is starting.
Descriptor connect_soon(const std::string& path, bool wait, int& error) {
    auto deadline = std::chrono::steady_clock::now() + connect_limit;
    for (;;) {
        auto fd = connect_socket(path, error);
        if (fd || !wait || (error != ENOENT && error != ECONNREFUSED) || std::chrono::steady_clock::now() > deadline)
            return fd;
        std::this_thread::sleep_for(20ms);
    }
}

}  // namespace

Attach attach_to_host(const std::string& program, const std::string& client, const std::string& version,
                      const std::vector<std::string>& host_args) {
    auto place = host_place();
    if (!place.error.empty()) return {std::nullopt, place.error};
    const Hello own{protocol, client, version, 0, false, {}};
    bool started = false, taken_over = false;
    std::string take_over_error;
    for (;;) {
        int error = 0;
        auto fd = connect_soon(place.socket(), started, error);
        if (!fd) {
            if (started || (error != ENOENT && error != ECONNREFUSED))
                return {std::nullopt, "failed to reach the session host: " + platform::os_error(error)};
            if (auto why = start_host(program, host_args)) return {std::nullopt, *why};
            started = true;
            continue;
        }
        LineReader reader(fd.get());
        auto answer = write_all(fd.get(), hello_line(own) + "\n") ? reader.next(hello_limit) : std::nullopt;
        auto hello = answer ? read_hello(*answer) : std::nullopt;
        if (!hello) return {std::nullopt, "the session host did not answer"};
        if (hello->version != own.version && !taken_over && program_version(program) == own.version) {
            // Another version serves: this version's host takes its sessions
            // over, live, and the old one leaves.
            fd.reset();
            auto args = host_args;
            args.push_back("--take-over");
            // When the take-over fails the old host keeps its sessions; it
            // may still serve below.
            take_over_error = start_host(program, args).value_or("");
            started = taken_over = true;
            continue;
        }
        // Without a host program of this version (an update that brought only
        // the window), a host of another version still serves if it speaks
        // this protocol: its sessions run on untouched.
        if (hello->protocol != own.protocol)
            return {std::nullopt, "the session host of version " + hello->version + " speaks protocol " +
                                      std::to_string(hello->protocol) + ", this program " + std::to_string(own.protocol) +
                                      ", and " + program + " cannot take its sessions over" +
                                      (take_over_error.empty() ? "" : ": " + take_over_error)};
        if (!hello->error.empty()) return {std::nullopt, hello->error};
        return {Attached{std::move(fd), std::move(reader), std::move(*hello)}, {}};
    }
}

}  // namespace nolvi::host
