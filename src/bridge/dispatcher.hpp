#pragma once
// The catalogue of commands the page (or a script) can call. It knows nothing
// of the window: transports hand it a name and a JSON argument object and get
// an Outcome back through a reply callback.
#include "bridge/outcome.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nolvi::bridge {

enum class ArgType { string, string_list, u16, u64, optional_u64, optional_string, object };

struct ArgSpec {
    std::string key;
    ArgType type;
};

// Arguments that passed their readers. Accessors take the key of an ArgSpec of
// the command; asking for an undeclared key or another type is a programming
// error (std::logic_error).
class Args {
public:
    const std::string& string(std::string_view key) const;
    const std::vector<std::string>& string_list(std::string_view key) const;
    std::uint16_t u16(std::string_view key) const;
    std::uint64_t u64(std::string_view key) const;
    std::optional<std::uint64_t> optional_u64(std::string_view key) const;
    std::optional<std::string> optional_string(std::string_view key) const;
    const Json& object(std::string_view key) const;
    // The same object, shared instead of copied, for a handler that keeps it.
    std::shared_ptr<const Json> shared_object(std::string_view key) const;

    struct Value;  // defined where the readers live

private:
    friend class Dispatcher;
    const Value& find(std::string_view key) const;
    std::vector<std::pair<std::string, std::shared_ptr<const Value>>> values_;
};

// Where a command runs: on the caller's thread in call order, or as a
// background job on a worker of a fixed pool so that long scans never hold up
// keystrokes.
enum class Runs { in_order, in_background };

using Reply = std::function<void(Outcome)>;

struct Command {
    std::string name;
    std::vector<ArgSpec> args;
    std::function<Outcome(const Args&)> run;
    Runs runs = Runs::in_order;
    // Set instead of `run` by commands that answer later (after a user acts,
    // after a write reached the disk): they get the reply and call it once,
    // from any thread. Until then the call counts as a running job.
    std::function<void(const Args&, Reply)> answer_later = {};
    // Set instead of `run` by commands served by another process (the
    // session host): they get the arguments as the caller sent them, unread
    // (null for a bytes payload), and answer like `answer_later`.
    std::function<void(const Json& args, Reply)> forward = {};
};

// What arrived as a call's arguments: a JSON value, or raw bytes.
struct Payload {
    Json json = Json::object();
    bool is_bytes = false;
};

class Dispatcher {
public:
    Dispatcher();
    ~Dispatcher();
    Dispatcher(const Dispatcher&) = delete;
    Dispatcher& operator=(const Dispatcher&) = delete;

    // Throws std::logic_error for a name that is already registered: the
    // catalogue is built once at start, so a clash is a build mistake.
    void add(Command command);

    // In-order commands answer before dispatch returns, on the calling
    // thread. Background jobs answer later from a worker thread; the
    // transport marshals the reply where it needs it. A command that throws
    // answers "internal error: <what>".
    void dispatch(std::string_view name, const Payload& payload, Reply reply);

    // Runs a command to completion on the calling thread (tests, scripts);
    // commands that answer later cannot be called this way.
    Outcome call(std::string_view name, const Json& args = Json::object());

    // Blocks until every background job (and every call answering later)
    // started so far has answered.
    void wait_for_jobs();

    // How many background jobs run at once; later ones wait their turn.
    static unsigned worker_count();

private:
    struct Jobs;
    std::optional<Outcome> read_args(const Command& command, const Payload& payload, Args& out) const;
    // Runs `start` with a reply that counts as a running job until it answers.
    void answer_once(const Command& command, Reply reply, const std::function<void(Reply)>& start);
    std::map<std::string, Command, std::less<>> commands_;
    std::unique_ptr<Jobs> jobs_;
};

// The bridge's error texts, shared with commands that validate a record
// argument themselves (state_save).
std::string invalid_args_error(std::string_view command, std::string_view key, std::string_view reason);

}  // namespace nolvi::bridge
