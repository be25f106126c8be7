#pragma once
// The live terminal sessions, keyed by a random id, and the commands on them.
// Every command answers the bridge's Outcome: a JSON value or one error text.
#include "bridge/events.hpp"
#include "bridge/outcome.hpp"
#include "platform/descriptor.hpp"
#include "pty/pump.hpp"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nolvi::pty {

struct SpawnRequest {
    std::string label;
    std::string cwd;
    std::string command;
    std::vector<std::string> args;
    std::uint16_t rows = 24;
    std::uint16_t cols = 80;
};

class Registry {
public:
    // Output events of every session go to `events`, which must outlive the
    // registry, and are read by `readers` (see Readers).
    explicit Registry(bridge::EventSink& events, Readers readers = Readers::one);
    // Kills every session and waits for the reader threads to send their
    // "pty:exit": the sink must still take events (or drop them, once closed).
    ~Registry();
    Registry(const Registry&) = delete;
    Registry& operator=(const Registry&) = delete;

    bridge::Outcome spawn(const SpawnRequest& request);  // the new session's info
    bridge::Outcome write(const std::string& id, std::string_view data_b64);
    bridge::Outcome resize(const std::string& id, std::uint16_t rows, std::uint16_t cols);
    bridge::Outcome kill(const std::string& id);  // never fails, never waits
    bridge::Outcome rename(const std::string& id, const std::string& label);
    bridge::Outcome list();
    // The session's latest output ({dataB64, exited, start, end}: the kept
    // bytes and the byte counts before and after them), for a page that
    // starts while the session lives. With one reader its output events up to
    // here are no longer delivered. `last` asks for the newest bytes only.
    // `from` asks for the bytes after the reader's own count only, `to` for
    // those before a count it holds from there on (older output a page draws
    // after its last screen; the events are left alone); "gap" then says
    // whether older ones are gone.
    struct ReplayRange {
        std::optional<std::uint64_t> from, to, last;
    };
    bridge::Outcome replay(const std::string& id, ReplayRange range = {});
    // Flow control: a paused session's output waits in its terminal.
    bridge::Outcome pause(const std::string& id);
    bridge::Outcome resume(const std::string& id);
    bridge::Outcome kill_all();
    // Lets every paused session read on (its reader went away).
    void unpause_all();

    // Whether the output of some session has not ended yet.
    bool has_running();
    // Forgets the sessions whose output has ended (nobody is left to see them).
    void forget_ended();

    // Moving the live sessions to another process. A session on its way: its
    // info as list() gives it, its kept output and byte count, and duplicates
    // of its master and of its process's pidfd.
    struct Handed {
        bridge::Json info;
        std::string kept;
        std::uint64_t end = 0;
        platform::Descriptor master;
        int pid = -1;
        platform::Descriptor process;
    };
    // Stops every reader where it stands, so the kept output plus what still
    // waits in each terminal is the whole output, and answers the sessions
    // whose output has not ended. Nothing is read until resume().
    std::vector<Handed> suspend();
    // Reads on. Every reader must be suspended (no session started since).
    void resume();
    // Takes over a session another process suspended, suspended likewise
    // until resume(); answers its info.
    bridge::Outcome adopt(Handed session);

private:
    struct Session;
    std::shared_ptr<const Session> find(const std::string& id);
    bridge::Outcome set_paused(const std::string& id, bool paused);
    bridge::Outcome add(std::shared_ptr<const Session> session, std::unique_ptr<Output> output);

    Readers readers_;
    std::unique_ptr<Pumps> pumps_;
    std::mutex mutex_;
    std::map<std::string, std::shared_ptr<const Session>> sessions_;
    std::map<std::string, std::unique_ptr<Output>> parked_;  // readers stopped by suspend()
};

}  // namespace nolvi::pty
