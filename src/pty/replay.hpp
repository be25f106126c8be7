#pragma once
// The latest output of one session, kept so that a page that starts again
// (a reload, a crashed web process) can refill its terminal. The buffer is a
// ring of fixed size: a flood costs no memory beyond it.
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pty/terminal.hpp"

namespace nolvi::pty {

class Replay {
public:
    static constexpr std::size_t default_capacity = 1u << 20;
    explicit Replay(std::size_t capacity = default_capacity);

    // Keeps `chunk` (dropping the oldest bytes beyond the capacity) and
    // answers the count of bytes the session has written so far.
    std::uint64_t append(std::string_view chunk);
    // The output ended: no byte follows. `exit`: how the program ended, when known.
    void end(std::optional<ExitStatus> exit);

    struct Snapshot {
        std::string bytes;  // the newest bytes, at most the capacity
        bool ended = false;
        std::optional<ExitStatus> exit;
    };
    // The kept bytes. Output events up to here are in them, so from now on
    // such events are no longer wanted (see `wanted`).
    Snapshot take();
    // Whether the output event that ends at byte count `end` still has to be
    // delivered: false once a snapshot holds it.
    bool wanted(std::uint64_t end) const;

private:
    mutable std::mutex mutex_;
    std::vector<char> ring_;
    std::size_t start_ = 0;  // index of the oldest kept byte
    std::size_t size_ = 0;
    std::uint64_t total_ = 0;
    std::uint64_t taken_ = 0;
    bool ended_ = false;
    std::optional<ExitStatus> exit_;
};

}  // namespace nolvi::pty
