#pragma once
// The output pump: one reader thread per session turns what each read of the
// terminal finds (with whatever else is there at that moment) into one
// "pty:data" event, kept in the session's replay as well, and the end of the
// output into one "pty:exit" that says how the program ended when it knows.
#include "bridge/events.hpp"
#include "pty/replay.hpp"
#include "pty/terminal.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace nolvi::pty {

// Who reads a session's output, and so how the seam between a replay and the
// events after it is kept: by one reader whose snapshot (Replay::take) drops
// the events it already holds, or by several, each of which drops events by
// their byte offsets itself.
enum class Readers { one, several };

class Pumps {
public:
    // A reader suspended by its master hands its output back through
    // `parked`, from its own thread, instead of ending the session.
    using Parked = std::function<void(const std::string& id, std::unique_ptr<Output> output)>;
    Pumps(bridge::EventSink& events, Readers readers, Parked parked);
    // Waits until every reader thread has sent its "pty:exit" and let go of
    // its terminal: release the masters first.
    ~Pumps();
    Pumps(const Pumps&) = delete;
    Pumps& operator=(const Pumps&) = delete;

    // Throws std::system_error when no thread can be started.
    void start(std::unique_ptr<Output> output, std::string id, std::shared_ptr<Replay> replay,
               std::shared_ptr<ExitWatch> exit);
    // Blocks until no reader thread runs (each has ended or parked).
    void wait_stopped();

private:
    struct Running;
    bridge::EventSink& events_;
    Readers readers_;
    Parked parked_;
    std::shared_ptr<Running> running_;
};

// The payload of "pty:data": {"id":ID,"end":N,"dataB64":TEXT}, where N counts
// the session's bytes up to the end of this chunk. Built by hand: it is the
// hot path, and the id is a UUID that needs no escaping.
std::string output_payload(std::string_view id, std::uint64_t end, std::string_view bytes);
// The id and end of such a payload, read from its head alone.
struct OutputHead {
    std::string_view id;
    std::uint64_t end = 0;
};
std::optional<OutputHead> read_output_head(std::string_view payload);

}  // namespace nolvi::pty
