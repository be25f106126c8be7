/*
 * Reads lines ending in a line feed from a socket or pipe into a growing buffer, keeps any
 * descriptors sent alongside with SCM_RIGHTS, and writes lines whole. next looks for a line feed
 * only in bytes not yet searched and calls fill when none is there. fill moves the unfinished line
 * to the front, waits until the deadline if one is set, and reads up to read_size more bytes. A
 * view from next points into the buffer, so the next call's move or resize can invalidate it.
 */
#include "host/stream.hpp"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace nolvi::host {

namespace {
constexpr std::size_t read_size = 256 * 1024;
// Control space for up to this many descriptors per recvmsg.
constexpr std::size_t max_descriptors = 8;
}  // namespace

std::optional<std::string_view> LineReader::next(std::optional<std::chrono::milliseconds> timeout) {
    std::optional<std::chrono::steady_clock::time_point> deadline;
    if (timeout) deadline = std::chrono::steady_clock::now() + *timeout;
    for (;;) {
        // A partial line is searched once: with 10 bytes and no line feed, scanned_ becomes 10,
        // and after fill adds 5 only those 5 are searched.
        std::size_t unscanned = end_ - start_ - scanned_;
        const char* from = buffer_.data() + start_ + scanned_;
        if (auto* at = unscanned ? static_cast<const char*>(std::memchr(from, '\n', unscanned)) : nullptr) {
            // The line runs from start_ to the line feed; start_ then also skips the feed.
            std::string_view line(buffer_.data() + start_, static_cast<std::size_t>(at - buffer_.data()) - start_);
            start_ += line.size() + 1;
            scanned_ = 0;
            return line;
        }
        scanned_ = end_ - start_;
        // On end of stream, error or timeout, the partial line stays buffered and unread() still
        // shows it.
        if (!fill(deadline)) return std::nullopt;
    }
}

bool LineReader::fill(std::optional<std::chrono::steady_clock::time_point> deadline) {
    // The bytes of the unfinished line move to the front; what was returned is gone.
    if (start_ > 0) {
        std::memmove(buffer_.data(), buffer_.data() + start_, end_ - start_);
        end_ -= start_;
        start_ = 0;
    }
    // Keeps read_size free bytes after end_, so the buffer only grows as far as an unfinished line
    // needs.
    if (buffer_.size() < end_ + read_size) buffer_.resize(end_ + read_size);
    for (;;) {
        if (deadline) {
            auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now());
            pollfd p{fd_, POLLIN, 0};
            // The time left rounds up and is clamped at zero, so a deadline that has passed still
            // polls once without waiting.
            int ready = ::poll(&p, 1, static_cast<int>(std::max<long>(0, left.count())));
            if (ready < 0 && errno == EINTR) continue;
            if (ready <= 0) return false;
        }
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * max_descriptors)];
        iovec io{buffer_.data() + end_, read_size};
        msghdr message{};
        message.msg_iov = &io;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        ssize_t n = ::recvmsg(fd_, &message, MSG_CMSG_CLOEXEC);
        // A pipe refuses recvmsg with ENOTSOCK; a zero msg_controllen keeps the descriptor loop
        // off the unused control buffer.
        if (n < 0 && errno == ENOTSOCK) {
            message.msg_controllen = 0;
            n = ::read(fd_, buffer_.data() + end_, read_size);
        }
        if (n < 0 && errno == EINTR) continue;
        if (n > 0) end_ += static_cast<std::size_t>(n);
        if (n > 0 && message.msg_controllen > 0)
            for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
                if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) continue;
                // With two descriptors, cmsg_len is CMSG_LEN(8), and 8 bytes divided by
                // sizeof(int) gives 2.
                std::size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
                for (std::size_t i = 0; i < count; ++i) {
                    int fd;
                    std::memcpy(&fd, CMSG_DATA(c) + i * sizeof(int), sizeof fd);
                    received_.emplace_back(fd);
                }
            }
        // Zero bytes (end of stream) or an error ends reading.
        return n > 0;
    }
}

bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        // MSG_NOSIGNAL turns a vanished peer into EPIPE; write on a pipe is the fallback.
        ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == ENOTSOCK) n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

bool send_with_descriptors(int fd, const std::string& line, const std::vector<int>& fds) {
    std::string bytes = line + "\n";
    // The control buffer is attached only when there are descriptors to send.
    std::vector<char> control(CMSG_SPACE(sizeof(int) * fds.size()));
    iovec io{bytes.data(), bytes.size()};
    msghdr message{};
    message.msg_iov = &io;
    message.msg_iovlen = 1;
    if (!fds.empty()) {
        message.msg_control = control.data();
        message.msg_controllen = control.size();
        cmsghdr* c = CMSG_FIRSTHDR(&message);
        c->cmsg_level = SOL_SOCKET;
        c->cmsg_type = SCM_RIGHTS;
        c->cmsg_len = CMSG_LEN(sizeof(int) * fds.size());
        std::memcpy(CMSG_DATA(c), fds.data(), sizeof(int) * fds.size());
    }
    ssize_t n;
    do n = ::sendmsg(fd, &message, MSG_NOSIGNAL);
    while (n < 0 && errno == EINTR);
    if (n < 0) return false;
    // The descriptors went with the first byte; the rest is plain.
    return write_all(fd, std::string_view(bytes).substr(static_cast<std::size_t>(n)));
}

bool peer_is_same_user(int fd) {
    ucred peer{};
    socklen_t size = sizeof peer;
    // The peer's credentials are compared with this process's effective user ID.
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == ::geteuid();
}

}  // namespace nolvi::host
