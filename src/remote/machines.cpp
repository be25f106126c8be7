/*
 * Keeps the added machines in a map from ssh destination to a shared Machine, guarded by mutex_,
 * and registers the dispatcher commands that add, retry, install, drop and list them. Session and
 * file commands are registered as forwards: each reads its "machine" argument and either hands the
 * call to the local Forward or relays it to that machine, passing any failure through explain. A
 * machine leaves the map before it is destroyed, and its destruction runs on a detached thread, so
 * neither the dispatcher nor this object's destructor waits for ssh. find hands out shared
 * pointers, so a call already under way keeps its Machine alive after removal.
 */
#include "remote/machines.hpp"

#include "host/protocol.hpp"
#include "remote/ssh.hpp"

#include <thread>

namespace nolvi::remote {

using bridge::Args;
using bridge::ArgType;
using bridge::Json;
using bridge::Outcome;

namespace {

std::string unknown_machine(const std::string& destination) { return "no machine " + destination + " was added"; }

// Ending a connection waits for ssh to go; the caller does not.
void let_go(std::shared_ptr<Machine> machine) {
    // The thread's lambda holds one reference; if a call in progress still holds another, reset
    // only drops this one and the Machine ends when the last holder lets go. A null pointer, as
    // from disconnecting an unknown machine, starts no thread.
    if (machine) std::thread([machine = std::move(machine)]() mutable { machine.reset(); }).detach();
}

// A machine's errors in the window's words: they name the machine, and a host
// of an older version knows only the commands of its time.
Outcome explain(Outcome outcome, std::string_view cmd, const std::string& destination) {
    if (outcome.is_ok()) return outcome;
    // A history error keeps its text after the shared prefix but names the machine: the rest
    // follows "History on DEST ".
    if (outcome.error().starts_with(host::history_error_start))
        return Outcome::fail("History on " + destination + " " + outcome.error().substr(host::history_error_start.size()));
    // Only the exact unknown-command answer is rewritten, so every other error passes through as
    // it came.
    if (outcome.error() != "Command " + std::string(cmd) + " not found") return outcome;
    return Outcome::fail("The session host on " + destination + " is older than this Nolvi and cannot answer " +
                         std::string(cmd) + ": install this version's host there.");
}

}  // namespace

Machines::Machines(bridge::EventSink& events, std::string host_program)
    : events_(events), host_program_(std::move(host_program)) {}

Machines::~Machines() {
    std::lock_guard lock(mutex_);
    // Each machine is moved out under the lock and released on a thread of its own, so this
    // destructor returns without waiting on any ssh.
    for (auto& [destination, machine] : machines_) let_go(std::move(machine));
}

std::optional<std::string> Machines::add(const std::string& destination) {
    // The destination is checked before the lock is taken; adding one already known changes
    // nothing and still succeeds, so machine_connect can be repeated.
    if (auto refused = check_destination(destination)) return refused;
    std::lock_guard lock(mutex_);
    if (!machines_.contains(destination))
        machines_.emplace(destination, std::make_shared<Machine>(destination, events_, host_program_));
    return std::nullopt;
}

std::shared_ptr<Machine> Machines::find(const std::string& destination) {
    std::lock_guard lock(mutex_);
    auto it = machines_.find(destination);
    // The shared pointer is copied out so the caller can keep using the machine after the lock is
    // released, even if it is disconnected meanwhile.
    return it == machines_.end() ? nullptr : it->second;
}

void Machines::call(const std::string& destination, std::string_view cmd, const Json& args, bridge::Reply reply) {
    if (auto machine = find(destination)) return machine->call(cmd, args, std::move(reply));
    reply(Outcome::fail(unknown_machine(destination)));
}

void Machines::route(bridge::Dispatcher& d, std::span<const std::string_view> names, Forward local) {
    for (std::string_view name : names)
        d.add({.name = std::string(name),
               .args = {},
               .run = {},
               .forward = [this, name, local](const Json& args, bridge::Reply reply) {
                   // A missing, non-string or empty "machine" means this computer: {"machine":""}
                   // goes to `local` just as {} does.
                   auto machine = args.is_object() && args.contains("machine") && args["machine"].is_string()
                                      ? args["machine"].get<std::string>()
                                      : "";
                   if (machine.empty()) return local(name, args, std::move(reply));
                   // The reply captures name and machine by value so it can build its error text
                   // after this lambda has returned.
                   call(machine, name, args, [name, machine, reply = std::move(reply)](Outcome outcome) {
                       reply(explain(std::move(outcome), name, machine));
                   });
               }});
}

void Machines::add_commands(bridge::Dispatcher& d, Forward sessions, Forward files) {
    constexpr auto text = ArgType::string;
    d.add({.name = "machine_connect",
           .args = {{"machine", text}},
           .run = [this](const Args& a) {
               const auto& destination = a.string("machine");
               // Because add is idempotent, connecting a known machine just answers its current
               // status.
               if (auto refused = add(destination)) return Outcome::fail(*refused);
               auto machine = find(destination);
               return Outcome::ok(machine->status());
           }});
    d.add({"machine_install", {{"machine", text}}, [this](const Args& a) {
               auto machine = find(a.string("machine"));
               if (!machine) return Outcome::fail(unknown_machine(a.string("machine")));
               // The reply only acknowledges the request; how the attempt goes shows in the
               // machine's status and its "machine:state" events.
               machine->connect(true);
               return Outcome::ok();
           }});
    d.add({"machine_retry", {{"machine", text}}, [this](const Args& a) {
               auto machine = find(a.string("machine"));
               if (!machine) return Outcome::fail(unknown_machine(a.string("machine")));
               machine->connect(false);
               return Outcome::ok();
           }});
    d.add({"machine_disconnect", {{"machine", text}}, [this](const Args& a) {
               std::shared_ptr<Machine> machine;
               {
                   std::lock_guard lock(mutex_);
                   // The machine is taken out of the map under the lock but destroyed outside it,
                   // through let_go; disconnecting an unknown machine still answers ok.
                   if (auto it = machines_.find(a.string("machine")); it != machines_.end()) {
                       machine = std::move(it->second);
                       machines_.erase(it);
                   }
               }
               let_go(std::move(machine));
               return Outcome::ok();
           }});
    d.add({"machine_list", {}, [this](const Args&) {
               Json list = Json::array();
               std::lock_guard lock(mutex_);
               // Statuses come in destination order, since machines_ is an ordered map.
               for (const auto& [destination, machine] : machines_) list.push_back(machine->status());
               return Outcome::ok(std::move(list));
           }});

    route(d, host::session_commands, std::move(sessions));
    route(d, host::file_commands, std::move(files));
}

}  // namespace nolvi::remote
