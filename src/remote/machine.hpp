#pragma once
// Another machine's session host, reached over one `ssh` connection that
// carries every one of its sessions. The connection is made on a thread of
// its own and made again, with back-off, when it drops; the sessions keep
// running there, and once back each one's output resumes after the last byte
// the window received, exactly once ("pty:gap" says how many bytes the
// machine no longer kept). Keys typed while it reconnects are held and sent
// after that output, unless they waited too long or were too many: then none
// of them go, and "pty:unsent" says so. Answers and events about its sessions
// carry "machine": the destination.
#include "bridge/dispatcher.hpp"
#include "bridge/events.hpp"

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace nolvi::host {
class HostLink;
}

namespace nolvi::remote {

class SshProcess;

class Machine final : public bridge::EventSink {
public:
    // `destination` must have passed check_destination. `host_program` is
    // this machine's nolvi-host, copied to a machine that lacks it.
    Machine(std::string destination, bridge::EventSink& events, std::string host_program);
    // Ends the connection (the sessions run on over there).
    ~Machine() override;
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    const std::string& destination() const { return destination_; }
    // A call on the machine's host. While the first connection is being
    // made calls wait for it; while reconnecting, or after a failure, they
    // fail with the reason.
    void call(std::string_view cmd, const bridge::Json& args, bridge::Reply reply);
    // Tries now, without waiting for the back-off; installs the host program
    // there first when `install`.
    void connect(bool install);
    // {"machine", "state": connecting | connected | reconnecting | failed,
    //  "error", "canInstall"}; each change is also the event "machine:state".
    bridge::Json status() const;

    // The link's events, on their way to the window.
    void emit(bridge::Event event) override;

private:
    struct Opened;
    struct Queued {
        std::string cmd;
        bridge::Json args;
        bridge::Reply reply;
    };
    // Keys typed into one session while the connection is down.
    struct HeldInput {
        std::chrono::steady_clock::time_point since;
        std::vector<Queued> writes;
        std::size_t bytes = 0;
        bool dropped = false;
    };
    void run();
    Opened open(bool install);
    // Under mutex_: keeps a pty_write for later, or false when the keys of
    // its session are no longer kept.
    bool hold_input(const bridge::Json& args, bridge::Reply& reply);
    std::string unsent_keys() const;
    // The keys not sent: a "pty:unsent" event for each session, and the calls
    // that typed them, to answer.
    struct Unsent {
        std::vector<bridge::Event> notices;
        std::vector<Queued> writes;
    };
    // Under mutex_: sends the held keys young enough on `link_`, or (without
    // it) none; answers the rest, for refuse once the mutex is released.
    Unsent release_input();
    void refuse(Unsent unsent);
    bridge::Reply watch(std::string_view cmd, const bridge::Json& args, bridge::Reply reply);
    void resume(std::vector<std::pair<std::string, std::uint64_t>> sessions);
    void resumed(const std::string& id, std::uint64_t from, const bridge::Outcome& outcome);
    // Under mutex_; the event to emit once it is released.
    bridge::Event set_status(std::string state, std::string error, bool can_install);
    std::string tag(std::string payload) const;
    std::string tag_output(std::string payload) const;

    const std::string destination_;
    const std::string host_program_;
    const std::string machine_member_;  // `,"machine":"DEST"`
    bridge::EventSink& events_;

    mutable std::mutex mutex_;  // the connection and its state
    std::condition_variable changed_;
    std::unique_ptr<host::HostLink> link_;
    std::unique_ptr<SshProcess> ssh_;
    pid_t opening_ = -1;  // the ssh being started, ended when the machine goes
    std::vector<Queued> queued_;
    std::map<std::string, HeldInput, std::less<>> held_input_;
    bridge::Json status_;
    bool stopping_ = false, lost_ = false, kicked_ = false, install_ = false;

    // What the window holds of each session's output: its byte count; while
    // it resumes, the events that came before the replay's answer.
    std::mutex offsets_mutex_;
    std::map<std::string, std::uint64_t, std::less<>> received_;
    std::map<std::string, std::vector<bridge::Event>, std::less<>> resuming_;

    std::thread thread_;
};

}  // namespace nolvi::remote
