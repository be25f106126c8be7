#pragma once
// The latest output of one session, kept so that a page that starts again
// (a reload, a crashed web process, a window attaching to the session host)
// can refill its terminal. The buffer is a ring of fixed size: a flood costs
// no memory beyond it. Bytes are counted from the session's first: a reader
// that holds the output up to byte N asks for what follows N.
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
    // Carries on the output of a session kept elsewhere until now (a host
    // handing its sessions over): `kept` are its newest bytes, `end` the count
    // of all it has written.
    Replay(std::size_t capacity, std::string_view kept, std::uint64_t end);

    // Keeps `chunk` (dropping the oldest bytes beyond the capacity) and
    // answers the count of bytes the session has written so far.
    std::uint64_t append(std::string_view chunk);
    // The output ended: no byte follows. `exit`: how the program ended, when known.
    void end(std::optional<ExitStatus> exit);
    bool ended() const;

    struct Snapshot {
        std::string bytes;       // the newest bytes, at most the capacity
        std::uint64_t start = 0;  // the count of the bytes before them
        std::uint64_t end = 0;    // the count after them
        bool ended = false;
        std::optional<ExitStatus> exit;
    };
    static constexpr std::uint64_t all = UINT64_MAX;
    // The bytes kept after byte `from` and before byte `to` (all kept bytes
    // from there when older ones are gone: then start > from). Leaves the
    // output events alone.
    Snapshot since(std::uint64_t from, std::uint64_t to = all) const;
    // The newest `last` bytes kept. Output events up to here are in them, so
    // from now on such events are no longer wanted (see `wanted`): for a
    // session with one reader, which then need not compare offsets itself.
    Snapshot take(std::uint64_t last = all);
    // The same, leaving the output events alone.
    Snapshot latest(std::uint64_t last) const;
    // Whether the output event that ends at byte count `end` still has to be
    // delivered: false once a snapshot holds it.
    bool wanted(std::uint64_t end) const;

private:
    Snapshot copy(std::uint64_t from, std::uint64_t to) const;  // under the lock
    std::uint64_t from_last(std::uint64_t last) const;            // under the lock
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
