#include "pty/replay.hpp"

#include <algorithm>
#include <cstring>

namespace nolvi::pty {

Replay::Replay(std::size_t capacity) : ring_(std::max<std::size_t>(capacity, 1)) {}

std::uint64_t Replay::append(std::string_view chunk) {
    std::lock_guard lock(mutex_);
    total_ += chunk.size();
    const std::size_t capacity = ring_.size();
    if (chunk.size() >= capacity) {
        chunk.remove_prefix(chunk.size() - capacity);
        std::memcpy(ring_.data(), chunk.data(), capacity);
        start_ = 0;
        size_ = capacity;
        return total_;
    }
    // Write after the newest byte, wrapping once at most.
    std::size_t at = (start_ + size_) % capacity;
    std::size_t first = std::min(chunk.size(), capacity - at);
    std::memcpy(ring_.data() + at, chunk.data(), first);
    std::memcpy(ring_.data(), chunk.data() + first, chunk.size() - first);
    size_ += chunk.size();
    if (size_ > capacity) {
        start_ = (start_ + size_ - capacity) % capacity;
        size_ = capacity;
    }
    return total_;
}

void Replay::end(std::optional<ExitStatus> exit) {
    std::lock_guard lock(mutex_);
    ended_ = true;
    exit_ = exit;
}

Replay::Snapshot Replay::take() {
    std::lock_guard lock(mutex_);
    Snapshot out;
    out.bytes.reserve(size_);
    std::size_t first = std::min(size_, ring_.size() - start_);
    out.bytes.append(ring_.data() + start_, first);
    out.bytes.append(ring_.data(), size_ - first);
    out.ended = ended_;
    out.exit = exit_;
    taken_ = total_;
    return out;
}

bool Replay::wanted(std::uint64_t end) const {
    std::lock_guard lock(mutex_);
    return end > taken_;
}

}  // namespace nolvi::pty
