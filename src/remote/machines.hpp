#pragma once
// The other machines the window reaches, by ssh destination, and the commands
// on them: machine_connect {machine} adds a machine and answers its status,
// machine_retry and machine_install {machine} try again now (installing the
// session host there first), machine_disconnect {machine} lets it go (its
// sessions run on there), machine_list answers each one's status. Every
// command of live sessions, and every one that reads a machine's files, goes
// to the machine its "machine" argument names; without one, to `sessions` and
// `files` given to add_commands, which answer for this computer.
#include "bridge/dispatcher.hpp"
#include "bridge/events.hpp"
#include "remote/machine.hpp"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>

namespace nolvi::remote {

using Forward = std::function<void(std::string_view cmd, const bridge::Json& args, bridge::Reply reply)>;

class Machines {
public:
    // `host_program` is this machine's nolvi-host, installed where missing.
    Machines(bridge::EventSink& events, std::string host_program);
    ~Machines();
    Machines(const Machines&) = delete;
    Machines& operator=(const Machines&) = delete;

    void add_commands(bridge::Dispatcher& dispatcher, Forward sessions, Forward files);
    // Adds the machine (connecting to it) unless known; the reason when the
    // destination is refused.
    std::optional<std::string> add(const std::string& destination);
    // A call on a machine added before.
    void call(const std::string& destination, std::string_view cmd, const bridge::Json& args, bridge::Reply reply);

private:
    void route(bridge::Dispatcher& dispatcher, std::span<const std::string_view> names, Forward local);
    std::shared_ptr<Machine> find(const std::string& destination);
    bridge::EventSink& events_;
    std::string host_program_;
    std::mutex mutex_;
    std::map<std::string, std::shared_ptr<Machine>> machines_;
};

}  // namespace nolvi::remote
