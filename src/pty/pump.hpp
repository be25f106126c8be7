#pragma once
// The output pump: one reader thread per session turns every read of the
// terminal into one "pty:data" event (kept in the session's replay as well)
// and the end of the output into one "pty:exit" that says how the program
// ended when it knows.
#include "bridge/events.hpp"
#include "pty/replay.hpp"
#include "pty/terminal.hpp"

#include <memory>
#include <string>

namespace nolvi::pty {

class Pumps {
public:
    explicit Pumps(bridge::EventSink& events);
    // Waits until every reader thread has sent its "pty:exit" and let go of
    // its terminal: release the masters first.
    ~Pumps();
    Pumps(const Pumps&) = delete;
    Pumps& operator=(const Pumps&) = delete;

    // Throws std::system_error when no thread can be started.
    void start(std::unique_ptr<Output> output, std::string id, std::shared_ptr<Replay> replay,
               std::shared_ptr<ExitWatch> exit);

private:
    struct Running;
    bridge::EventSink& events_;
    std::shared_ptr<Running> running_;
};

}  // namespace nolvi::pty
