#pragma once
// Lines over a descriptor (a Unix socket, or one end of a pipe to `ssh`):
// reading them with the descriptors that may travel alongside, and writing
// them whole.
#include "platform/descriptor.hpp"

#include <chrono>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nolvi::host {

class LineReader {
public:
    explicit LineReader(int fd) : fd_(fd) {}
    // The next line, without its line feed, valid until the next call;
    // nothing at the end of the stream, on an error, or once `timeout` has
    // passed without a whole line.
    std::optional<std::string_view> next(std::optional<std::chrono::milliseconds> timeout = std::nullopt);
    // Bytes read but not yet returned as lines.
    std::string_view unread() const { return {buffer_.data() + start_, end_ - start_}; }
    // Descriptors that arrived with the bytes read so far (SCM_RIGHTS), in
    // order, for the caller to take.
    std::deque<platform::Descriptor>& received() { return received_; }

private:
    bool fill(std::optional<std::chrono::steady_clock::time_point> deadline);
    int fd_;
    std::vector<char> buffer_;  // bytes read are [0, end_)
    std::size_t end_ = 0;
    std::size_t start_ = 0;    // of the first unread byte
    std::size_t scanned_ = 0;  // bytes after start_ known to hold no line feed
    std::deque<platform::Descriptor> received_;
};

// Writes all of `bytes` (blocking); false when the peer is gone or on an error.
// Never raises SIGPIPE.
bool write_all(int fd, std::string_view bytes);
// Sends `line` and a line feed with `fds` attached; false on an error.
bool send_with_descriptors(int fd, const std::string& line, const std::vector<int>& fds);

// Whether the process at the other end of a Unix socket runs as this user.
bool peer_is_same_user(int fd);

}  // namespace nolvi::host
