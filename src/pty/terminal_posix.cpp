// POSIX pseudo-terminals: the child runs in a session of its own with the
// terminal as its controlling tty; the application keeps three descriptors of
// the master side (control, input, output) and one eventfd per terminal that
// wakes the output's reader when the master is released or flow control
// changes.
#include "pty/terminal.hpp"

#include "platform/descriptor.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>

extern char** environ;

namespace nolvi::pty {

namespace {

using platform::Descriptor;
using platform::os_error;

// Moves a descriptor above 0–2 so the child's dup2 onto its standard streams
// cannot overwrite it (the application may run with a standard stream closed).
bool move_above_standard_streams(Descriptor& fd) {
    if (fd.get() > 2) return true;
    int high = fcntl(fd.get(), F_DUPFD_CLOEXEC, 3);
    if (high < 0) return false;
    fd.reset(high);
    return true;
}

void notify(const Descriptor& eventfd) noexcept {
    std::uint64_t one = 1;
    [[maybe_unused]] auto ignored = ::write(eventfd.get(), &one, sizeof one);
}

void clear(const Descriptor& eventfd) noexcept {
    std::uint64_t count;
    [[maybe_unused]] auto ignored = ::read(eventfd.get(), &count, sizeof count);
}

// What the handles of one terminal tell its reader, and how they wake it.
struct ReaderControl {
    Descriptor wake;  // eventfd, readable when the reader should look at the flags again
    std::mutex mutex;
    bool paused = false;
    bool released = false;
    bool suspended = false;
};

// --- Reaping ---

// One thread for the whole process watches every child through a pidfd and
// reaps it as soon as it exits, whether or not its session was killed, and
// delivers the forced kill after the grace of a hang-up. It waits only for its
// own children, never for any pid, so other code's children are left alone.
// A process taken over from another host is not our child: its pidfd still
// says when it ends, and its reaper is whoever inherited it.
class Reaper {
public:
    static Reaper& instance() {
        // Lives until the process ends; its thread is never joined.
        static Reaper* reaper = new Reaper();
        return *reaper;
    }

    void watch(pid_t pid, Descriptor pidfd, std::shared_ptr<ExitWatch> exit) {
        {
            std::lock_guard lock(mutex_);
            children_.push_back({pid, std::move(pidfd), std::move(exit), std::nullopt, false});
        }
        notify(wake_);
    }

    void hang_up(pid_t pid) {
        {
            std::lock_guard lock(mutex_);
            // Only an unreaped child: its pid cannot have been reused.
            for (auto& child : children_)
                if (child.pid == pid && !child.hung_up) {
                    signal_group(pid, SIGHUP);
                    child.hung_up = true;
                    child.kill_at = std::chrono::steady_clock::now() + grace;
                }
        }
        notify(wake_);
    }

private:
    static constexpr auto grace = std::chrono::seconds(1);

    struct Watched {
        pid_t pid;
        Descriptor pidfd;
        std::shared_ptr<ExitWatch> exit;
        std::optional<std::chrono::steady_clock::time_point> kill_at;  // of the forced kill
        bool hung_up = false;
    };

    Reaper() {
        wake_.reset(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
        std::thread([this] { run(); }).detach();
    }

    // The child leads its own process group (it started a session); a child
    // that moved itself to another group still gets the signal directly.
    static void signal_group(pid_t pid, int sig) {
        if (::kill(-pid, sig) != 0) ::kill(pid, sig);
    }

    [[noreturn]] void run() {
        std::vector<pollfd> fds;
        std::vector<pid_t> pids;
        for (;;) {
            fds.assign(1, pollfd{wake_.get(), POLLIN, 0});
            pids.clear();
            int timeout = -1;
            {
                std::lock_guard lock(mutex_);
                auto now = std::chrono::steady_clock::now();
                for (const auto& child : children_) {
                    fds.push_back({child.pidfd.get(), POLLIN, 0});
                    pids.push_back(child.pid);
                    if (child.kill_at) {
                        auto ms = std::chrono::ceil<std::chrono::milliseconds>(*child.kill_at - now).count();
                        int wait = static_cast<int>(ms < 0 ? 0 : ms);
                        timeout = timeout < 0 ? wait : std::min(timeout, wait);
                    }
                }
            }
            if (poll(fds.data(), fds.size(), timeout) < 0) continue;
            clear(wake_);

            std::lock_guard lock(mutex_);
            for (std::size_t i = 1; i < fds.size(); ++i) {
                if (!fds[i].revents) continue;
                int status;
                pid_t reaped = waitpid(pids[i - 1], &status, WNOHANG);
                if (reaped == 0) continue;
                // -1 (ECHILD): a process taken over from another host, which
                // reaps it; it has ended, how is known only there.
                std::optional<ExitStatus> how;
                if (reaped > 0)
                    how = WIFSIGNALED(status) ? ExitStatus{0, WTERMSIG(status)} : ExitStatus{WEXITSTATUS(status), 0};
                for (const auto& child : children_)
                    if (child.pid == pids[i - 1]) child.exit->set(how);
                std::erase_if(children_, [&](const Watched& child) { return child.pid == pids[i - 1]; });
            }
            auto now = std::chrono::steady_clock::now();
            for (auto& child : children_)
                if (child.kill_at && *child.kill_at <= now) {
                    signal_group(child.pid, SIGKILL);
                    child.kill_at.reset();
                }
        }
    }

    Descriptor wake_;  // eventfd: the list or a deadline changed
    std::mutex mutex_;
    std::vector<Watched> children_;
};

// --- Spawning ---

// Everything the child needs, prepared before fork: after it only
// async-signal-safe calls are allowed.
struct Plan {
    std::vector<std::string> strings;  // storage for the pointers below
    std::vector<char*> argv;
    std::vector<char*> envp;
    std::vector<std::string> candidates;  // where to look for the program, in order
    std::vector<char*> sh_argv;           // for a program without a #! line, as execvp does
    const char* cwd = nullptr;
    const char* fallback_cwd = nullptr;
};

std::vector<std::string> child_environment(const ChildSpec& spec) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string_view entry = *e;
        auto name = entry.substr(0, entry.find('='));
        bool replaced = false;
        for (const auto& [key, value] : spec.env) replaced = replaced || key == name;
        if (!replaced) env.emplace_back(entry);
    }
    for (const auto& [key, value] : spec.env) env.push_back(key + "=" + value);
    return env;
}

// The program is searched on the child's PATH, not the application's, so the
// search cannot be left to execvp.
std::vector<std::string> program_candidates(const std::string& program, const std::vector<std::string>& env) {
    if (program.empty()) return {};
    if (program.find('/') != std::string::npos) return {program};
    std::string path = "/bin:/usr/bin";
    for (const auto& entry : env)
        if (entry.starts_with("PATH=")) path = entry.substr(5);
    std::vector<std::string> out;
    std::size_t start = 0;
    for (;;) {
        std::size_t end = path.find(':', start);
        std::string dir = path.substr(start, end == std::string::npos ? std::string::npos : end - start);
        out.push_back((dir.empty() ? std::string(".") : dir) + "/" + program);
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return out;
}

[[noreturn]] void report_and_exit(int report, int code) {
    [[maybe_unused]] auto ignored = ::write(report, &code, sizeof code);
    _exit(127);
}

// Runs in the forked child.
[[noreturn]] void exec_child(Plan& plan, int slave, int report) {
    // A session of its own, so the terminal becomes its controlling tty and a
    // hang-up reaches the child's whole job.
    if (setsid() < 0) report_and_exit(report, errno);
    if (ioctl(slave, TIOCSCTTY, 0) < 0) report_and_exit(report, errno);
    for (int fd = 0; fd < 3; ++fd)
        if (dup2(slave, fd) < 0) report_and_exit(report, errno);
    // Handlers, ignored signals and the blocked mask of the application would
    // otherwise be inherited by the program (an ignored SIGPIPE breaks pipes
    // in the user's shell).
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    for (int sig = 1; sig < NSIG; ++sig) sigaction(sig, &dfl, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // No descriptor but 0–2 survives exec; the report pipe stays open until then.
    close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
    // A folder that is gone (a saved session's project deleted) still starts.
    if (plan.cwd && chdir(plan.cwd) != 0 && plan.fallback_cwd && chdir(plan.fallback_cwd) != 0) {
        // neither exists: the application's own folder it is
    }

    // The search rules of execvp: a candidate that is missing or not a folder
    // is skipped, one that is not executable is remembered, anything else
    // stops the search.
    int error = ENOENT;
    bool denied = false;
    for (auto& candidate : plan.candidates) {
        execve(candidate.c_str(), plan.argv.data(), plan.envp.data());
        error = errno;
        if (error == ENOEXEC) {
            plan.sh_argv[1] = candidate.data();
            execve("/bin/sh", plan.sh_argv.data(), plan.envp.data());
            error = errno;
        }
        if (error == EACCES) denied = true;
        else if (error != ENOENT && error != ENOTDIR && error != ESTALE && error != ENODEV && error != ETIMEDOUT)
            report_and_exit(report, error);
    }
    report_and_exit(report, denied ? EACCES : error);
}

struct Started {
    pid_t pid = -1;
    Descriptor pidfd;
    int error = 0;
};

Started start_child(const ChildSpec& spec, int slave) {
    Plan plan;
    auto env = child_environment(spec);
    plan.candidates = program_candidates(spec.argv.empty() ? std::string() : spec.argv[0], env);
    if (plan.candidates.empty()) return {-1, Descriptor(), ENOENT};
    plan.strings = spec.argv;
    plan.strings.insert(plan.strings.end(), env.begin(), env.end());
    for (std::size_t i = 0; i < spec.argv.size(); ++i) plan.argv.push_back(plan.strings[i].data());
    plan.argv.push_back(nullptr);
    for (std::size_t i = spec.argv.size(); i < plan.strings.size(); ++i) plan.envp.push_back(plan.strings[i].data());
    plan.envp.push_back(nullptr);
    static char sh[] = "/bin/sh";
    plan.sh_argv = {sh, nullptr};
    for (std::size_t i = 1; i < spec.argv.size(); ++i) plan.sh_argv.push_back(plan.argv[i]);
    plan.sh_argv.push_back(nullptr);
    if (!spec.cwd.empty()) plan.cwd = spec.cwd.c_str();
    if (!spec.fallback_cwd.empty()) plan.fallback_cwd = spec.fallback_cwd.c_str();

    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return {-1, Descriptor(), errno};
    Descriptor report_read(ends[0]), report_write(ends[1]);
    if (!move_above_standard_streams(report_write)) return {-1, Descriptor(), errno};

    pid_t pid = fork();
    if (pid < 0) return {-1, Descriptor(), errno};
    if (pid == 0) exec_child(plan, slave, report_write.get());
    report_write.reset();

    // The pipe closes at a successful exec; before that it carries errno.
    int code = 0;
    ssize_t got;
    do got = ::read(report_read.get(), &code, sizeof code);
    while (got < 0 && errno == EINTR);
    Descriptor pidfd;
    if (got != static_cast<ssize_t>(sizeof code)) {
        // Through syscall(): this glibc's <sys/pidfd.h> lacks C linkage for C++.
        pidfd.reset(static_cast<int>(syscall(SYS_pidfd_open, pid, 0)));
        if (pidfd) return {pid, std::move(pidfd), 0};
        code = errno;
        ::kill(pid, SIGKILL);
    }
    // The child has failed (or cannot be watched) and is ending now.
    int status;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return {-1, Descriptor(), code};
}

Descriptor duplicate_of(const Descriptor& fd) { return Descriptor(fcntl(fd.get(), F_DUPFD_CLOEXEC, 3)); }

}  // namespace

// --- Handles ---

struct Master::Impl {
    Descriptor fd;
    std::shared_ptr<ReaderControl> control;
    std::mutex mutex;
};

struct Writer::Impl {
    Descriptor fd;  // non-blocking
    std::shared_ptr<ReaderControl> control;
    std::mutex mutex;
    std::string pending;  // input the terminal has not taken yet, from `offset` on
    std::size_t offset = 0;
    bool reader_alive = true;  // the reader flushes `pending`; without it nothing can wait

    // Writes from `data` until done or the terminal is full; the count
    // written, or -1 with errno set.
    ssize_t write_some(std::string_view data) {
        std::size_t done = 0;
        while (done < data.size()) {
            ssize_t n = ::write(fd.get(), data.data() + done, data.size() - done);
            if (n >= 0) done += static_cast<std::size_t>(n);
            else if (errno == EAGAIN) break;
            else if (errno != EINTR) return -1;
        }
        return static_cast<ssize_t>(done);
    }

    bool has_pending() {
        std::lock_guard lock(mutex);
        return offset < pending.size();
    }

    // Called by the reader when the terminal can take input again. Input
    // that meets an error has nowhere to go and is dropped.
    void flush() {
        std::lock_guard lock(mutex);
        ssize_t n = write_some(std::string_view(pending).substr(offset));
        if (n >= 0) offset += static_cast<std::size_t>(n);
        if (n < 0 || offset == pending.size()) {
            pending.clear();
            offset = 0;
        }
    }

    void drop_pending(bool reader_ends) {
        std::lock_guard lock(mutex);
        reader_alive = reader_alive && !reader_ends;
        pending.clear();
        offset = 0;
    }
};

struct Child::Impl {
    pid_t pid;
    Descriptor process;  // pidfd
    std::mutex mutex;
    bool killed = false;
};

struct Output::Impl {
    Descriptor fd;
    std::shared_ptr<ReaderControl> control;
    std::shared_ptr<Writer::Impl> input;
};

Master::Master(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Master::~Master() {
    impl_->fd.reset();
    {
        std::lock_guard lock(impl_->control->mutex);
        impl_->control->released = true;
    }
    notify(impl_->control->wake);
}

std::string Master::resize(std::uint16_t rows, std::uint16_t cols) {
    std::lock_guard lock(impl_->mutex);
    winsize size{rows, cols, 0, 0};
    if (ioctl(impl_->fd.get(), TIOCSWINSZ, &size) != 0) return os_error(errno);
    return {};
}

void Master::set_suspended(bool suspended) {
    {
        std::lock_guard lock(impl_->control->mutex);
        impl_->control->suspended = suspended;
    }
    notify(impl_->control->wake);
}

Descriptor Master::duplicate() const { return duplicate_of(impl_->fd); }

void Master::set_paused(bool paused) {
    {
        std::lock_guard lock(impl_->control->mutex);
        if (impl_->control->paused == paused) return;
        impl_->control->paused = paused;
    }
    notify(impl_->control->wake);
}

Writer::Writer(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}
Writer::~Writer() = default;

std::string Writer::write(std::string_view bytes) {
    bool queued = false;
    {
        std::lock_guard lock(impl_->mutex);
        if (impl_->offset < impl_->pending.size()) {
            impl_->pending.append(bytes);
            return {};
        }
        ssize_t n = impl_->write_some(bytes);
        if (n < 0) return os_error(errno);
        if (static_cast<std::size_t>(n) < bytes.size()) {
            if (!impl_->reader_alive) return os_error(EAGAIN);
            impl_->pending.assign(bytes.substr(static_cast<std::size_t>(n)));
            impl_->offset = 0;
            queued = true;
        }
    }
    if (queued) notify(impl_->control->wake);
    return {};
}

void ExitWatch::set(std::optional<ExitStatus> status) {
    {
        std::lock_guard lock(mutex_);
        ended_ = true;
        status_ = status;
    }
    reaped_.notify_all();
}

std::optional<ExitStatus> ExitWatch::wait_for(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    reaped_.wait_for(lock, timeout, [&] { return ended_; });
    return status_;
}

Child::Child(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Child::~Child() { kill(); }

void Child::kill() noexcept {
    std::lock_guard lock(impl_->mutex);
    if (impl_->killed) return;
    impl_->killed = true;
    Reaper::instance().hang_up(impl_->pid);
}

int Child::pid() const { return impl_->pid; }

Descriptor Child::duplicate_handle() const { return duplicate_of(impl_->process); }

Output::Output(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

bool Output::suspended() const {
    std::lock_guard lock(impl_->control->mutex);
    return impl_->control->suspended;
}
Output::~Output() { impl_->input->drop_pending(true); }

// Reads first and waits only when there is nothing to read: under a flood of
// output every read finds bytes and no wait is paid for.
std::size_t Output::read(std::span<char> buffer) {
    ReaderControl& control = *impl_->control;
    Writer::Impl& input = *impl_->input;
    for (;;) {
        if (input.has_pending()) input.flush();
        // The read (which never blocks) happens under the flags' lock, so
        // once set_paused(true) has returned no new read starts.
        ssize_t n = 0;
        int error = 0;
        bool paused;
        {
            std::lock_guard lock(control.mutex);
            if (control.released || control.suspended) return 0;
            paused = control.paused;
            if (!paused) {
                n = ::read(impl_->fd.get(), buffer.data(), buffer.size());
                error = errno;
            }
        }
        if (!paused) {
            if (n > 0) return static_cast<std::size_t>(n);
            // End of stream (EIO once the child's side is closed) or any error.
            if (n == 0 || error != EAGAIN) return 0;
        }
        // While paused with no input to deliver the terminal is not watched
        // at all, so its hang-up cannot keep waking this thread.
        bool flushing = input.has_pending();
        short events = static_cast<short>((paused ? 0 : POLLIN) | (flushing ? POLLOUT : 0));
        pollfd fds[2] = {{control.wake.get(), POLLIN, 0}, {impl_->fd.get(), events, 0}};
        if (poll(fds, events ? 2 : 1, -1) < 0) continue;
        if (fds[0].revents) clear(control.wake);
        // Paused, and the child's side is gone: queued input will never be
        // read, and dropping it stops the wake-ups.
        if (paused && (fds[1].revents & (POLLHUP | POLLERR))) input.drop_pending(false);
    }
}

std::size_t Output::read_more(std::span<char> buffer) {
    ReaderControl& control = *impl_->control;
    std::lock_guard lock(control.mutex);
    if (control.released || control.suspended || control.paused) return 0;
    ssize_t n = ::read(impl_->fd.get(), buffer.data(), buffer.size());
    return n > 0 ? static_cast<std::size_t>(n) : 0;
}

std::variant<Terminal, OpenError> open_terminal(const ChildSpec& spec) {
    auto fail = [](OpenStep step, int code) { return OpenError{step, os_error(code)}; };

    Descriptor master(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!master || grantpt(master.get()) != 0 || unlockpt(master.get()) != 0)
        return fail(OpenStep::open_terminal, errno);
    Descriptor slave(ioctl(master.get(), TIOCGPTPEER, O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!slave) return fail(OpenStep::open_terminal, errno);
    winsize size{spec.rows, spec.cols, 0, 0};
    if (ioctl(master.get(), TIOCSWINSZ, &size) != 0) return fail(OpenStep::open_terminal, errno);
    // Input arrives as UTF-8: let the line editor erase whole characters.
    termios modes;
    if (tcgetattr(slave.get(), &modes) == 0) {
        modes.c_iflag |= IUTF8;
        tcsetattr(slave.get(), TCSANOW, &modes);
    }

    auto started = start_child(spec, slave.get());
    if (started.error) return fail(OpenStep::spawn, started.error);
    slave.reset();  // the child holds its side alone from now on
    return adopt_terminal(std::move(master), started.pid, std::move(started.pidfd));
}

std::variant<Terminal, OpenError> adopt_terminal(Descriptor master, int pid, Descriptor process) {
    auto fail = [](OpenStep step, int code) { return OpenError{step, os_error(code)}; };
    auto child_impl = std::make_unique<Child::Impl>(pid);
    child_impl->process = duplicate_of(process);
    auto exit = std::make_shared<ExitWatch>();
    Reaper::instance().watch(pid, std::move(process), exit);
    // From here on a failure hangs the child up with its handle.
    auto child = std::make_shared<Child>(std::move(child_impl));

    auto control = std::make_shared<ReaderControl>();
    auto input = std::make_shared<Writer::Impl>();
    input->fd = duplicate_of(master);
    if (!input->fd) return fail(OpenStep::take_writer, errno);
    // Shared by all three descriptors: reads and writes never block, the
    // reader waits in poll where a release can wake it.
    int flags = fcntl(input->fd.get(), F_GETFL);
    if (flags < 0 || fcntl(input->fd.get(), F_SETFL, flags | O_NONBLOCK) != 0) return fail(OpenStep::take_writer, errno);
    input->control = control;

    auto output = std::make_unique<Output::Impl>();
    output->fd = duplicate_of(master);
    if (!output->fd) return fail(OpenStep::clone_reader, errno);
    control->wake.reset(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!control->wake) return fail(OpenStep::clone_reader, errno);
    output->control = control;
    output->input = input;

    auto master_impl = std::make_unique<Master::Impl>();
    master_impl->fd = std::move(master);
    master_impl->control = control;
    return Terminal{std::make_shared<Master>(std::move(master_impl)), std::make_shared<Writer>(std::move(input)),
                    std::move(child), std::make_unique<Output>(std::move(output)), std::move(exit)};
}

std::string default_shell() {
    if (const char* shell = std::getenv("SHELL"); shell && shell[0]) {
        struct stat info;
        if (stat(shell, &info) == 0 && S_ISREG(info.st_mode) && access(shell, X_OK) == 0) return shell;
    }
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_shell &&
        found->pw_shell[0])
        return found->pw_shell;
    return "/bin/sh";
}

}  // namespace nolvi::pty
