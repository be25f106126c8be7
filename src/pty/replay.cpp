/*
 * Keeps the newest output of one session in a fixed ring of bytes and counts every byte ever
 * written, so callers can ask for ranges by absolute byte counts. append() writes under the mutex.
 * since(), take() and latest() copy a range under the same mutex. take() also records the count it
 * reached, which wanted() then compares against so that events already in a snapshot are skipped.
 * end() marks the close, and a copy ending at the last byte carries it.
 */
#include "pty/replay.hpp"

#include <algorithm>
#include <cstring>

namespace nolvi::pty {

// A capacity of 0 is raised to 1 so the modulo arithmetic in append() and copy() never divides by
// zero.
Replay::Replay(std::size_t capacity) : ring_(std::max<std::size_t>(capacity, 1)) {}

Replay::Replay(std::size_t capacity, std::string_view kept, std::uint64_t end) : Replay(capacity) {
    append(kept);
    // Taking the larger keeps total_ from falling below the bytes actually kept when `end` is
    // smaller than `kept`.
    total_ = std::max<std::uint64_t>(end, kept.size());
}

std::uint64_t Replay::append(std::string_view chunk) {
    std::lock_guard lock(mutex_);
    total_ += chunk.size();
    const std::size_t capacity = ring_.size();
    // A chunk at least as large as the ring replaces it whole: only its last `capacity` bytes
    // survive, starting at index 0.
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
        // Advances the oldest index past the overwritten bytes. With capacity 8, start 2, size 5
        // and a 5-byte chunk: at = 7, one byte goes to 7 and four to 0..3, size becomes 10, so
        // start = (2+10-8)%8 = 4 and size = 8.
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

bool Replay::ended() const {
    std::lock_guard lock(mutex_);
    return ended_;
}

Replay::Snapshot Replay::copy(std::uint64_t from, std::uint64_t to) const {
    Snapshot out;
    out.end = std::min(to, total_);
    // total_ - size_ is the count of the oldest kept byte, so a `from` older than that is raised
    // to it. With total 20 and 8 kept, from 10 gives start 12. When `to` lies below the oldest
    // kept byte, start exceeds end, count is 0, and end is lifted to start.
    out.start = std::max(total_ - size_, std::min(from, out.end));
    std::size_t skip = static_cast<std::size_t>(out.start - (total_ - size_));
    std::size_t count = static_cast<std::size_t>(std::max(out.start, out.end) - out.start);
    std::size_t at = (start_ + skip) % ring_.size();
    std::size_t first = std::min(count, ring_.size() - at);
    out.bytes.reserve(count);
    out.bytes.append(ring_.data() + at, first);
    out.bytes.append(ring_.data(), count - first);
    out.end = std::max(out.start, out.end);
    // The end mark and exit status are reported only when the copy reaches the newest byte.
    out.ended = ended_ && out.end == total_;
    out.exit = out.ended ? exit_ : std::nullopt;
    return out;
}

// Clamps `last` so a request larger than the total starts at byte 0 instead of wrapping.
std::uint64_t Replay::from_last(std::uint64_t last) const { return total_ - std::min(last, total_); }

Replay::Snapshot Replay::since(std::uint64_t from, std::uint64_t to) const {
    std::lock_guard lock(mutex_);
    return copy(from, to);
}

Replay::Snapshot Replay::take(std::uint64_t last) {
    std::lock_guard lock(mutex_);
    taken_ = total_;
    return copy(from_last(last), all);
}

Replay::Snapshot Replay::latest(std::uint64_t last) const {
    std::lock_guard lock(mutex_);
    return copy(from_last(last), all);
}

bool Replay::wanted(std::uint64_t end) const {
    std::lock_guard lock(mutex_);
    return end > taken_;
}

}  // namespace nolvi::pty
