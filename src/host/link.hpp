#pragma once
// The window's side of the session host. HostLink speaks the protocol over
// any stream (the local socket; a machine's ssh channel): calls go out as
// lines, answers come back to their reply, events go on to the window's sink.
// It keeps the seam between a replay and the output after it by byte
// offsets, and when the stream ends it tells every session it knew as live
// that it ended, and why. LocalHost is the link to this machine's host:
// attached at start, and again at the first call after the host went away.
#include "bridge/dispatcher.hpp"
#include "bridge/events.hpp"
#include "host/stream.hpp"
#include "platform/descriptor.hpp"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace nolvi::host {

// What a "pty:exit" the link makes up says when the host went away.
inline constexpr const char* host_stopped = "the session host stopped";

class HostLink {
public:
    // `reader` reads `in` and may hold bytes already. `lost` is told, from
    // the link's own thread, once the stream has ended.
    HostLink(platform::Descriptor in, platform::Descriptor out, LineReader reader, bridge::EventSink& events,
             std::function<void()> lost);
    // Closes the stream and waits for the reader thread.
    ~HostLink();
    HostLink(const HostLink&) = delete;
    HostLink& operator=(const HostLink&) = delete;

    // Sends the call; the reply comes from the link's thread (or at once,
    // failing, when the stream has ended).
    void call(std::string_view cmd, const bridge::Json& args, bridge::Reply reply);
    bool alive() const;

private:
    struct Pending {
        bridge::Reply reply;
        std::function<void(std::string_view value)> on_ok;  // the answer's JSON text
    };
    struct Seam;
    void read_lines();
    void relay_event(std::string_view name, std::string_view payload);
    void answer(std::string_view line);
    void end();

    platform::Descriptor in_, out_;
    LineReader reader_;
    bridge::EventSink& events_;
    std::function<void()> lost_;
    std::shared_ptr<Seam> seam_;

    mutable std::mutex mutex_;
    std::map<long, Pending> pending_;
    std::set<std::string> live_;  // sessions known to run, told to end if the host goes
    long next_id_ = 1;
    bool ended_ = false;
    std::mutex writing_;
    std::thread thread_;
};

class LocalHost {
public:
    // `program` is the host program of this version, started with `host_args`.
    LocalHost(std::string program, std::vector<std::string> host_args, bridge::EventSink& events);
    // Attaches unless attached; the reason when that fails.
    std::optional<std::string> attach();
    void call(std::string_view cmd, const bridge::Json& args, bridge::Reply reply);
    // Registers every command of live sessions on `dispatcher` as a call here.
    void add_forwarders(bridge::Dispatcher& dispatcher);

private:
    std::optional<std::string> attach_locked();
    std::string program_;
    std::vector<std::string> host_args_;
    bridge::EventSink& events_;
    std::mutex mutex_;
    std::unique_ptr<HostLink> link_;
};

}  // namespace nolvi::host
