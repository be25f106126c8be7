/*
 * Builds and runs the ssh connection to another machine's session host: check_destination vets the
 * destination, ssh_arguments builds a non-interactive ssh command line, and bridge_command or
 * install_command supplies the remote shell script it runs. SshProcess::start spawns ssh with one
 * end of a socket pair as its standard input and output and a pipe as its standard error. finish
 * later collects that error text, ends ssh if it lingers and reaps it. describe_failure turns the
 * exit status and collected text into a message for the window plus flags. The marker texts the
 * scripts echo on failure are what describe_failure matches.
 */
#include "remote/ssh.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>

extern char** environ;

namespace nolvi::remote {

using platform::Descriptor;

namespace {

// Standard error is kept to its last 8 KiB; finish lets its buffer grow to twice this before
// trimming, so trimming is rare, and trims to this size at the end.
constexpr std::size_t kept_errors = 8 * 1024;
// Each marker appears both in a remote script's echo and in a describe_failure check, so the two
// must stay identical.
constexpr std::string_view missing_marker = "nolvi-host: not installed";
constexpr std::string_view missing_hook_marker = "nolvi-hook: not installed";
constexpr std::string_view missing_files_marker = "nolvi-host-files: not installed";

// Letters, digits and the characters of user@host, ports, bracketed IPv6 addresses and % zone ids;
// local_platform reuses the same set to vet uname's output.
bool destination_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("._-@%+:[]").find(c) != std::string_view::npos;
}

// The lines ssh writes on every connection, which say nothing about a failure.
bool noise(std::string_view line) {
    return line.empty() || line.starts_with("Warning: Permanently added") || line.starts_with("Could not create directory") ||
           line.starts_with("Failed to add the host to the list");
}

// Returns the last line that is not noise, with a trailing carriage return removed: for
// "a\nWarning: Permanently added x\n" the result is "a", since the warning and the empty tail are
// skipped. Empty when every line is noise.
std::string last_line(std::string_view text) {
    std::string_view last;
    while (!text.empty()) {
        auto end = text.find('\n');
        auto line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!noise(line)) last = line;
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return std::string(last);
}

}  // namespace

std::optional<std::string> check_destination(std::string_view destination) {
    // Emptiness is checked first because the checks after it read front().
    if (destination.empty()) return "a machine needs an ssh destination (user@host or a Host of ~/.ssh/config)";
    if (destination.size() > 255) return "the ssh destination is too long";
    if (destination.front() == '-') return "an ssh destination cannot start with '-'";
    for (char c : destination)
        if (!destination_char(c))
            return "an ssh destination holds only letters, digits and . _ - @ % + : [ ] (not '" + std::string(1, c) + "')";
    return std::nullopt;
}

// Single quotes around the script: every shell a user logs in with (sh, bash,
// zsh, fish, csh) passes it to sh unchanged. Nothing in it comes from outside.
// The hook program must sit beside the host, which names it in the settings
// Claude Code reads there.
std::string bridge_command() {
    return "sh -c 'h=\"$HOME/.local/bin/nolvi-host\"; [ -x \"$h\" ] || h=$(command -v nolvi-host) || "
           "{ echo \"" + std::string(missing_marker) + "\" >&2; exit 127; }; "
           "[ -x \"${h%/*}/nolvi-hook\" ] || { echo \"" + std::string(missing_hook_marker) + "\" >&2; exit 127; }; "
           "[ -f \"${h%/*}/nolvi-host-files.so\" ] || { echo \"" + std::string(missing_files_marker) + "\" >&2; exit 127; }; "
           "exec \"$h\" --stdio'";
}

// For sizes {host 100, hook 20, files 30} the script prints "nolvi-install: ready", then reads
// exactly 100, 20 and 30 bytes with head -c into .part files, so the sender must write the three
// back to back in that order. Since move is built by prepending, the renames run files, hook, then
// host, putting the host in place last before it is executed on the same connection. A platform
// mismatch prints "nolvi-install: platform …" and exits 3.
std::string install_command(std::string_view platform, const InstallSizes& sizes) {
    // `platform` is uname's own output here, checked to be plain words. The
    // hook and the module go in place first, so that a host found there has
    // both beside it.
    const std::pair<std::string_view, std::uint64_t> files[] = {
        {"nolvi-host", sizes.host}, {"nolvi-hook", sizes.hook}, {"nolvi-host-files.so", sizes.files}};
    std::string receive, mode, move;
    for (const auto& [name, size] : files) {
        const std::string part = "\"$d/" + std::string(name) + ".part\"";
        receive += " && head -c " + std::to_string(size) + " > " + part;
        mode += " " + part;
        move = "mv -f " + part + " \"$d/" + std::string(name) + "\" && " + move;
    }
    return "sh -c 'p=$(uname -sm); [ \"$p\" = \"" + std::string(platform) +
           "\" ] || { echo \"nolvi-install: platform $p\"; exit 3; }; "
           "d=\"$HOME/.local/bin\"; mkdir -p \"$d\" && echo \"nolvi-install: ready\"" + receive + " && chmod 755" + mode +
           " && " + move + "exec \"$d/nolvi-host\" --stdio'";
}

// Gives "SYSNAME MACHINE", the form `uname -sm` prints on the other side for install_command to
// compare; a character outside the destination set other than a space turns it into "unknown",
// keeping quotes out of the single-quoted script.
std::string local_platform() {
    struct utsname name {};
    ::uname(&name);
    std::string platform = std::string(name.sysname) + " " + name.machine;
    for (char c : platform)
        if (!destination_char(c) && c != ' ') return "unknown";
    return platform;
}

std::vector<std::string> ssh_arguments(const std::string& destination, const std::string& remote_command) {
    std::vector<std::string> argv{"ssh"};
    // A non-empty NOLVI_SSH_CONFIG names the config file ssh reads, through -F; an empty one is
    // ignored.
    if (const char* config = std::getenv("NOLVI_SSH_CONFIG"); config && *config) argv.insert(argv.end(), {"-F", config});
    // -T asks for no terminal, -x and -a turn off X11 and agent forwarding, and -e none turns off
    // the escape character so no byte on the channel is taken as an ssh command; "--" ends the
    // options before the destination.
    argv.insert(argv.end(), {
        "-T", "-x", "-a", "-e", "none",
        // Nothing may wait on a prompt nobody sees; an unknown host key fails.
        "-o", "BatchMode=yes",
        // A second connection must not fight the first for its forwarded ports.
        "-o", "ClearAllForwardings=yes",
        // A network that went away is noticed within half a minute.
        "-o", "ServerAliveInterval=10", "-o", "ServerAliveCountMax=3", "-o", "ConnectTimeout=15",
        "--", destination, remote_command,
    });
    return argv;
}

SshProcess SshProcess::start(const std::vector<std::string>& argv, std::string& error) {
    int pair[2], errors[2];
    // All four descriptors are close-on-exec, so only the copies dup2 makes reach ssh.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0 || ::pipe2(errors, O_CLOEXEC) != 0) {
        error = "failed to start ssh: " + platform::os_error(errno);
        return {};
    }
    // Descriptor closes each on return; ssh's ends close in this process once start returns, so
    // end-of-file on the channel and on the error pipe comes when ssh itself ends.
    Descriptor ours(pair[0]), theirs(pair[1]), errors_read(errors[0]), errors_write(errors[1]);

    // The child: the channel as standard input and output, a session of its
    // own (no terminal to read a password from, and a Ctrl+C in the terminal
    // that started the window does not reach it), default signals, nothing
    // else of ours.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, theirs.get(), STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, theirs.get(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errors_write.get(), STDERR_FILENO);
    // Closes every descriptor from 3 upward in the child, including any opened elsewhere in the
    // program without close-on-exec.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigfillset(&defaults);
    // An empty mask and default handlers for every signal, so signals this process blocks or
    // ignores are not blocked or ignored in ssh.
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    std::vector<char*> args;
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    SshProcess process;
    // posix_spawnp looks "ssh" up on the PATH and reports failure as its return value, not in
    // errno, which is why `failed` goes to os_error.
    int failed = ::posix_spawnp(&process.pid_, args[0], &actions, &attributes, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (failed != 0) {
        // pid_ is reset since posix_spawnp may have written it; at -1, destroying `process` waits
        // on nothing.
        process.pid_ = -1;
        error = failed == ENOENT ? "ssh is not installed (the openssh-client package)"
                                 : "failed to start ssh: " + platform::os_error(failed);
        return {};
    }
    process.channel_ = std::move(ours);
    process.errors_ = std::move(errors_read);
    return process;
}

SshProcess::SshProcess(SshProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)), channel_(std::move(other.channel_)), errors_(std::move(other.errors_)) {}

// The process already held is finished first with no wait, so assigning over a live ssh ends and
// reaps it.
SshProcess& SshProcess::operator=(SshProcess&& other) noexcept {
    if (this != &other) {
        int ignored;
        finish(ignored, 0);
        pid_ = std::exchange(other.pid_, -1);
        channel_ = std::move(other.channel_);
        errors_ = std::move(other.errors_);
    }
    return *this;
}

SshProcess::~SshProcess() {
    int ignored;
    finish(ignored, 0);
}

// Reads standard error until ssh closes it or the deadline passes; at the deadline SIGTERM is sent
// once, and each later poll waits up to a second, one that times out giving up. With wait_ms 0 the
// first poll times out at once unless text is already waiting, so ssh is ended right away.
std::string SshProcess::finish(int& status, int wait_ms) {
    status = -1;
    std::string errors;
    if (pid_ < 0) return errors;
    // Standard error ends when ssh does; past the wait ssh is ended.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
    bool ended = false;
    char buffer[4096];
    while (errors_) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd p{errors_.get(), POLLIN, 0};
        int ready = ::poll(&p, 1, ended ? 1000 : static_cast<int>(std::max<long>(0, left.count())));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) {
            if (ended) break;
            ::kill(pid_, SIGTERM);
            ended = true;
            continue;
        }
        ssize_t n = ::read(errors_.get(), buffer, sizeof buffer);
        if (n <= 0) break;
        errors.append(buffer, static_cast<std::size_t>(n));
        // Past 16 KiB the text is cut to its last 8 KiB, so memory stays near 16 KiB plus one
        // read.
        if (errors.size() > 2 * kept_errors) errors.erase(0, errors.size() - kept_errors);
    }
    // With no wait allowed, ssh is signalled even when its standard error closed first, so waitpid
    // below does not block on an ssh still running.
    if (!ended && wait_ms == 0) ::kill(pid_, SIGTERM);
    // Closing the channel gives ssh end-of-file on its input before waitpid blocks on it.
    channel_.reset();
    errors_.reset();
    reap(status);
    if (errors.size() > kept_errors) errors.erase(0, errors.size() - kept_errors);
    return errors;
}

void SshProcess::reap(int& status) {
    int raw = 0;
    pid_t done;
    // Retries on EINTR; any other failure leaves done negative and the status -1.
    while ((done = ::waitpid(pid_, &raw, 0)) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    // The exit code when ssh exited on its own; ended by a signal, as after SIGTERM, it is -1.
    status = done > 0 && WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

// The checks run from most to least specific and the first match wins: host-key and login failures
// come before the 127 markers, and network failures only after every install case; the last two
// results set the second member.
Failure describe_failure(const std::string& destination, int status, std::string_view errors) {
    auto has = [&](std::string_view words) { return errors.find(words) != std::string_view::npos; };
    const std::string in_terminal = "`ssh " + destination + "` in a terminal";
    if (has("REMOTE HOST IDENTIFICATION HAS CHANGED") || has("Host key for") || has("has changed and you have requested"))
        return {"The host key of " + destination + " has changed since it was accepted, which may be an attack. Check it with " +
                    in_terminal + " before connecting again.",
                false};
    if (has("host key is known for") || has("Host key verification failed"))
        return {"The host key of " + destination + " is not known yet. Connect once with " + in_terminal +
                    " to check and accept it, then try again.",
                false};
    if (has("Permission denied"))
        return {"ssh could not log in to " + destination +
                    " with a key. Load the key into ssh-agent or name it in ~/.ssh/config (Nolvi never asks for a password).",
                false};
    if (status == 127 && has(missing_marker))
        return {"Nolvi's session host is not installed on " + destination + ".", false, true};
    if (status == 127 && has(missing_hook_marker))
        return {"Nolvi's hook program is not installed on " + destination + " beside its session host.", false, true};
    if (status == 127 && has(missing_files_marker))
        return {"Nolvi's history module is not installed on " + destination + " beside its session host.", false, true};
    // The host is built to need only the C library; a host that needs more was
    // installed by an older Nolvi, and installing this one mends it.
    constexpr std::string_view loader_error = "error while loading shared libraries: ";
    // For "error while loading shared libraries: libfoo.so.1: cannot open …" the library is
    // "libfoo.so.1", the text up to the next colon.
    if (auto at = errors.find(loader_error); at != std::string_view::npos) {
        auto library = errors.substr(at + loader_error.size());
        library = library.substr(0, library.find(':'));
        return {"Nolvi's session host on " + destination + " cannot start: it needs " + std::string(library) +
                    ", which is not installed there. Installing this Nolvi's host, which needs no such library, mends it.",
                false, true};
    }
    if (has("version `GLIBC_"))
        return {"Nolvi's session host cannot start on " + destination +
                    ": its C library is older than the one this Nolvi was built with (" + last_line(errors) + ").",
                false};
    auto line = last_line(errors);
    // With no useful error text the status supplies the line: -1 reads "ssh was ended", 255 reads
    // "ssh exited with status 255".
    if (line.empty()) line = status < 0 ? "ssh was ended" : "ssh exited with status " + std::to_string(status);
    // "ssh: connect to host h port 22: Connection refused" becomes "connect to host h port 22:
    // Connection refused".
    if (line.starts_with("ssh: ")) line.erase(0, 5);
    if (has("Could not resolve hostname") || has("Connection refused") || has("timed out") || has("No route to host") ||
        has("Network is unreachable") || has("kex_exchange_identification"))
        return {destination + " cannot be reached: " + line, true};
    return {"The connection to " + destination + " ended: " + line, true};
}

}  // namespace nolvi::remote
