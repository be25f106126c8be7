/*
 * Lets one copy of the program per user and identifier be the primary one. The constructor takes
 * an exclusive lock on a file in the runtime folder and, only when it wins, binds a listening Unix
 * socket beside it. A copy that loses keeps no socket and uses hand_off to send its arguments and
 * working folder to that socket as one JSON object. The primary reads each connection with
 * accept_hand_off, which keeps only a well-formed message from a peer of the same user. The lock's
 * descriptor stays open until destruction, so the lock is held for the object's whole life.
 */
#include "app/single_instance.hpp"

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

namespace nolvi::app {

namespace {

// Largest hand-off accepted; a longer message is dropped whole.
constexpr std::size_t max_message = 64 * 1024;

// $XDG_RUNTIME_DIR when usable, else a private folder of this user in /tmp.
std::string runtime_folder() {
    if (const char* dir = std::getenv("XDG_RUNTIME_DIR"); dir && dir[0] == '/') return dir;
    std::string dir = "/tmp/nolvi-" + std::to_string(getuid());
    // EEXIST is accepted because an earlier run may have made the folder; the lstat below then
    // checks who owns it and how it is shared.
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
        throw std::runtime_error("failed to create " + dir + ": " + std::strerror(errno));
    struct stat st {};
    // Someone else's folder or a symlink in /tmp must not hold our socket.
    if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid() || (st.st_mode & 077))
        throw std::runtime_error("refusing to use " + dir + ": not a private folder of this user");
    return dir;
}

sockaddr_un address_of(const std::string& path) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // sun_path must also hold the terminating zero, so a path exactly as long as the field is
    // refused.
    if (path.size() >= sizeof addr.sun_path) throw std::runtime_error("socket path too long: " + path);
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    return addr;
}

}  // namespace

SingleInstance::SingleInstance(const std::string& identifier) {
    std::string dir = runtime_folder();
    socket_path_ = dir + "/" + identifier + ".sock";
    std::string lock_path = dir + "/" + identifier + ".lock";
    // O_NOFOLLOW makes the open fail when a symlink sits at the lock's name.
    lock_fd_ = open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lock_fd_ < 0) throw std::runtime_error("failed to open " + lock_path + ": " + std::strerror(errno));
    // listen_fd_ stays -1 here, and that is what is_primary reports.
    if (flock(lock_fd_, LOCK_EX | LOCK_NB) != 0) return;  // another copy runs

    // Only the lock holder gets this far, so any socket file at this path belongs to no running
    // copy.
    unlink(socket_path_.c_str());  // left behind by a copy that crashed
    listen_fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    auto addr = address_of(socket_path_);
    // A umask of 077 makes bind create the socket file for this user alone; the old mask is put
    // back before the check, so a failure leaves the process's mask as it was.
    mode_t old = umask(077);
    bool bound = listen_fd_ >= 0 && bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
                 listen(listen_fd_, 8) == 0;
    umask(old);
    if (!bound) throw std::runtime_error("failed to listen on " + socket_path_ + ": " + std::strerror(errno));
}

SingleInstance::~SingleInstance() {
    if (listen_fd_ >= 0) {
        close(listen_fd_);
        unlink(socket_path_.c_str());
    }
    if (lock_fd_ >= 0) close(lock_fd_);
}

void SingleInstance::hand_off(const HandOff& message) const {
    // The replace handler substitutes invalid UTF-8 in an argument or the folder, so dump does not
    // throw.
    std::string payload = nlohmann::json{{"args", message.args}, {"cwd", message.cwd}}.dump(
        -1, ' ', false, nlohmann::json::error_handler_t::replace);
    auto addr = address_of(socket_path_);
    // The running copy may still be starting: its socket appears just after it
    // takes the lock.
    for (int attempt = 0; attempt < 40; ++attempt) {
        int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return;
        if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
            std::size_t off = 0;
            while (off < payload.size()) {
                ssize_t n = send(fd, payload.data() + off, payload.size() - off, MSG_NOSIGNAL);
                // A failed or empty send ends the loop: the message may go only in part, and it is
                // not retried.
                if (n <= 0) break;
                off += static_cast<std::size_t>(n);
            }
            close(fd);
            return;
        }
        close(fd);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

std::optional<HandOff> SingleInstance::accept_hand_off() const {
    // The listening socket is non-blocking, so with no connection waiting this returns at once
    // instead of stalling the caller.
    int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return std::nullopt;
    ucred peer{};
    socklen_t len = sizeof peer;
    // SO_PEERCRED gives the connecting process's uid; a peer of another user is closed without
    // reading.
    bool same_user = getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &len) == 0 && peer.uid == getuid();
    std::string message;
    if (same_user) {
        // A well-behaved peer sends a small message and closes; a silent or
        // flooding one is cut off.
        char buf[4096];
        // A single 250 ms deadline covers the whole read, not each recv.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(250);
        // The loop can stop up to one buffer past max_message: for example, 63 KiB plus a full
        // 4096-byte read is 68608 bytes, which the size check below refuses.
        while (message.size() <= max_message) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd p{fd, POLLIN, 0};
            if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
            ssize_t n = recv(fd, buf, sizeof buf, 0);
            if (n <= 0) break;
            message.append(buf, static_cast<std::size_t>(n));
        }
    }
    close(fd);
    if (!same_user || message.size() > max_message) return std::nullopt;
    // With exceptions off, bad JSON parses to a discarded value, which is not an object and so
    // fails the check below.
    auto json = nlohmann::json::parse(message, nullptr, false);
    if (!json.is_object() || !json.contains("args") || !json["args"].is_array() || !json.contains("cwd") ||
        !json["cwd"].is_string())
        return std::nullopt;
    HandOff h;
    for (const auto& a : json["args"]) {
        // One argument that is not a string rejects the whole hand-off.
        if (!a.is_string()) return std::nullopt;
        h.args.push_back(a.get<std::string>());
    }
    h.cwd = json["cwd"].get<std::string>();
    return h;
}

}  // namespace nolvi::app
