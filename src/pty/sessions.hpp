#pragma once
// The live terminal sessions, keyed by a random id, and the commands on them.
// Every command answers the bridge's Outcome: a JSON value or one error text.
#include "bridge/events.hpp"
#include "bridge/outcome.hpp"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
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

class Pumps;

class Registry {
public:
    // Output events of every session go to `events`, which must outlive the registry.
    explicit Registry(bridge::EventSink& events);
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
    // The session's latest output ({dataB64, exited}), for a page that starts
    // while the session lives; its output events up to here are not delivered.
    bridge::Outcome replay(const std::string& id);
    // Flow control: a paused session's output waits in its terminal.
    bridge::Outcome pause(const std::string& id);
    bridge::Outcome resume(const std::string& id);

private:
    struct Session;
    std::shared_ptr<const Session> find(const std::string& id);
    bridge::Outcome set_paused(const std::string& id, bool paused);

    std::unique_ptr<Pumps> pumps_;
    std::mutex mutex_;
    std::map<std::string, std::shared_ptr<const Session>> sessions_;
};

}  // namespace nolvi::pty
