/*
 * Checks a call against its command's declared arguments, then runs the command on one of four
 * paths and answers through a reply callback. read_args reads each ArgSpec from the payload into
 * typed Args values, or fails with a reason built by describe, invalid_type and invalid_value.
 * dispatch then sends forward and answer_later commands through answer_once, which counts the call
 * in Jobs until its single reply. In-order commands run on the caller's thread, and background
 * commands are queued on the Jobs workers. Jobs::unfinished, guarded by the Jobs mutex, is what
 * wait_for_jobs and the destructor block on.
 */
#include "bridge/dispatcher.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <variant>

namespace nolvi::bridge {

// Holds one alternative per ArgType; read_value stores exactly the alternative of the declared
// type, which is the one the matching accessor expects.
struct Args::Value {
    std::variant<std::string, std::vector<std::string>, std::uint16_t, std::uint64_t, std::optional<std::uint64_t>,
                 std::optional<std::string>, Json>
        v;
};

namespace {

// Describes a JSON value the way the reason texts name it ("string \"x\"",
// "integer `-1`", "floating point `1.5`", "map", ...).
std::string describe(const Json& value) {
    switch (value.type()) {
        case Json::value_t::null: return "null";
        case Json::value_t::boolean: return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
        case Json::value_t::string: return "string " + value.dump();
        // Both integer kinds get the same wording, so a reason does not depend on how the parser
        // stored the number.
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned: return "integer `" + value.dump() + "`";
        case Json::value_t::number_float: return "floating point `" + value.dump() + "`";
        case Json::value_t::array: return "sequence";
        case Json::value_t::object: return "map";
        default: return "value";
    }
}

// A wrong kind of JSON value is an invalid type; the right kind but out of range is an invalid
// value, e.g. -1 for a u16 gives "invalid value: integer `-1`, expected u16".
std::string invalid_type(const Json& value, std::string_view expected) {
    return "invalid type: " + describe(value) + ", expected " + std::string(expected);
}

std::string invalid_value(const Json& value, std::string_view expected) {
    return "invalid value: " + describe(value) + ", expected " + std::string(expected);
}

// On return, exactly one of the two is meaningful: value is set on success; otherwise value is
// empty and reason says why.
struct ReadResult {
    std::optional<Args::Value> value;
    std::string reason;
};

// Reads an unsigned integer no larger than `max`; anything else is a reason.
std::optional<std::uint64_t> read_unsigned(const Json& v, std::uint64_t max, std::string_view name, std::string& reason) {
    // Non-negative numbers usually arrive as number_unsigned, but a Json built in code can hold
    // one as a signed integer, so that branch rechecks the sign. Example: 70000 with max 65535
    // fails with an invalid value; "7" fails with an invalid type.
    if (v.is_number_unsigned()) {
        auto n = v.get<std::uint64_t>();
        if (n <= max) return n;
        reason = invalid_value(v, name);
    } else if (v.is_number_integer()) {
        auto n = v.get<std::int64_t>();
        if (n >= 0 && static_cast<std::uint64_t>(n) <= max) return static_cast<std::uint64_t>(n);
        reason = invalid_value(v, name);
    } else {
        reason = invalid_type(v, name);
    }
    return std::nullopt;
}

}  // namespace

using Value = Args::Value;

// A linear scan that returns the first entry with that key; values_ follows the order of the
// command's ArgSpecs.
const Args::Value& Args::find(std::string_view key) const {
    for (const auto& [k, v] : values_)
        if (k == key) return *v;
    throw std::logic_error("undeclared argument " + std::string(key));
}

// Reading an argument with an accessor of another type throws, e.g. u64() on a key declared u16,
// because the stored alternative is std::uint16_t.
template <typename T>
static const T& as(const Args::Value& value, std::string_view key) {
    if (auto p = std::get_if<T>(&value.v)) return *p;
    throw std::logic_error("argument " + std::string(key) + " read as another type");
}

const std::string& Args::string(std::string_view key) const { return as<std::string>(find(key), key); }
const std::vector<std::string>& Args::string_list(std::string_view key) const {
    return as<std::vector<std::string>>(find(key), key);
}
std::uint16_t Args::u16(std::string_view key) const { return as<std::uint16_t>(find(key), key); }
std::uint64_t Args::u64(std::string_view key) const { return as<std::uint64_t>(find(key), key); }
std::optional<std::uint64_t> Args::optional_u64(std::string_view key) const {
    return as<std::optional<std::uint64_t>>(find(key), key);
}
std::optional<std::string> Args::optional_string(std::string_view key) const {
    return as<std::optional<std::string>>(find(key), key);
}
const Json& Args::object(std::string_view key) const { return as<Json>(find(key), key); }

// The aliasing constructor shares ownership of the whole Value, so the Json stays alive as long as
// the handler keeps the pointer, even after Args is destroyed, without copying it.
std::shared_ptr<const Json> Args::shared_object(std::string_view key) const {
    for (const auto& [k, v] : values_)
        if (k == key) return std::shared_ptr<const Json>(v, &as<Json>(*v, key));
    throw std::logic_error("undeclared argument " + std::string(key));
}

static ReadResult read_value(ArgType type, const Json& v) {
    ReadResult r;
    switch (type) {
        case ArgType::string:
            if (v.is_string()) r.value = Value{v.get<std::string>()};
            else r.reason = invalid_type(v, "a string");
            break;
        // Reading stops at the first non-string item, and the reason names that item: ["a", 2]
        // gives "invalid type: integer `2`, expected a string".
        case ArgType::string_list: {
            if (!v.is_array()) {
                r.reason = invalid_type(v, "a sequence");
                break;
            }
            std::vector<std::string> list;
            list.reserve(v.size());
            for (const auto& item : v) {
                if (!item.is_string()) {
                    r.reason = invalid_type(item, "a string");
                    return r;
                }
                list.push_back(item.get<std::string>());
            }
            r.value = Value{std::move(list)};
            break;
        }
        case ArgType::u16:
            if (auto n = read_unsigned(v, std::numeric_limits<std::uint16_t>::max(), "u16", r.reason))
                r.value = Value{static_cast<std::uint16_t>(*n)};
            break;
        case ArgType::u64:
            if (auto n = read_unsigned(v, std::numeric_limits<std::uint64_t>::max(), "u64", r.reason)) r.value = Value{*n};
            break;
        // Null maps to an empty optional; read_args also calls this with null for an absent
        // optional key.
        case ArgType::optional_u64:
            if (v.is_null()) r.value = Value{std::optional<std::uint64_t>{}};
            else if (auto n = read_unsigned(v, std::numeric_limits<std::uint64_t>::max(), "u64", r.reason))
                r.value = Value{std::optional<std::uint64_t>{*n}};
            break;
        case ArgType::optional_string:
            if (v.is_null()) r.value = Value{std::optional<std::string>{}};
            else if (v.is_string()) r.value = Value{std::optional<std::string>{v.get<std::string>()}};
            else r.reason = invalid_type(v, "a string");
            break;
        case ArgType::object:
            if (v.is_object()) r.value = Value{v};
            else r.reason = invalid_type(v, "a map");
            break;
    }
    return r;
}

// Example: ("open", "path", "invalid type: null, expected a string") gives "invalid args `path`
// for command `open`: invalid type: null, expected a string".
std::string invalid_args_error(std::string_view command, std::string_view key, std::string_view reason) {
    return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: " + std::string(reason);
}

namespace {

// The boundary of every command: whatever it throws becomes that call's
// error, and the program goes on.
Outcome internal_error(const Command& command, const std::string& what) {
    // The line is built first and written with one fwrite, so concurrent workers do not interleave
    // pieces of it.
    std::string line = "[nolvi] failed to run " + command.name + ": " + what + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    return Outcome::fail("internal error: " + what);
}

Outcome run_guarded(const Command& command, const Args& args) {
    try {
        return command.run(args);
    } catch (const std::exception& e) {
        return internal_error(command, e.what());
    } catch (...) {
        return internal_error(command, "unknown exception");
    }
}

}  // namespace

// Background jobs run on a fixed set of workers, as many as the machine has
// cores (at least two, so one long scan never holds up every other job).
struct Dispatcher::Jobs {
    // Guards queue, unfinished and stopping; wait_for_jobs locks it directly.
    std::mutex mutex;
    std::condition_variable work;
    std::condition_variable idle;
    std::deque<std::function<void()>> queue;
    std::vector<std::thread> workers;
    // Also counts calls answering later from outside the pool, so idle means no job or pending
    // reply remains.
    int unfinished = 0;  // queued or running
    bool stopping = false;

    explicit Jobs(unsigned count) {
        for (unsigned i = 0; i < count; ++i) workers.emplace_back([this] { serve(); });
    }
    // serve returns only when the queue is empty, so workers drain every queued job before join
    // returns.
    ~Jobs() {
        {
            std::lock_guard lock(mutex);
            stopping = true;
        }
        work.notify_all();
        for (auto& worker : workers) worker.join();
    }

    // A call that answers later, from outside the pool.
    void begin_outside() {
        std::lock_guard lock(mutex);
        ++unfinished;
    }
    void end_outside() {
        std::lock_guard lock(mutex);
        if (--unfinished == 0) idle.notify_all();
    }

    // The push and the count change under one lock, so a waiter never sees zero while a job sits
    // queued.
    void post(std::function<void()> job) {
        {
            std::lock_guard lock(mutex);
            queue.push_back(std::move(job));
            ++unfinished;
        }
        work.notify_one();
    }

    void serve() {
        std::unique_lock lock(mutex);
        for (;;) {
            work.wait(lock, [&] { return stopping || !queue.empty(); });
            // Once stopping is set, workers keep taking jobs until the queue is empty.
            if (queue.empty()) return;  // stopping, nothing left
            auto job = std::move(queue.front());
            queue.pop_front();
            lock.unlock();
            job();
            job = nullptr;  // released before the count says the job is done
            lock.lock();
            if (--unfinished == 0) idle.notify_all();
        }
    }
};

// hardware_concurrency may return 0; the max keeps the pool at two or more workers.
unsigned Dispatcher::worker_count() { return std::max(2u, std::thread::hardware_concurrency()); }

Dispatcher::Dispatcher() : jobs_(std::make_unique<Jobs>(worker_count())) {}

// The body waits for every job and pending reply; then jobs_, declared after commands_, is
// destroyed first and joins its workers while the commands they refer to still exist.
Dispatcher::~Dispatcher() { wait_for_jobs(); }

void Dispatcher::add(Command command) {
    if (commands_.count(command.name)) throw std::logic_error("command registered twice: " + command.name);
    // The name is copied first because moving command empties its name.
    auto name = command.name;
    commands_.emplace(std::move(name), std::move(command));
}

// Returns nullopt on success, or the failure for the first ArgSpec that fails, in declaration
// order. A bytes payload fails only if the command declares arguments. Keys not declared are
// ignored, and a non-object payload counts as missing every key.
std::optional<Outcome> Dispatcher::read_args(const Command& command, const Payload& payload, Args& out) const {
    for (const auto& spec : command.args) {
        if (payload.is_bytes)
            return Outcome::fail("command " + command.name + " expected a value for key " + spec.key +
                                 " but the IPC call used a bytes payload");
        const Json* v = nullptr;
        if (payload.json.is_object()) {
            auto it = payload.json.find(spec.key);
            if (it != payload.json.end()) v = &*it;
        }
        if (!v) {
            if (spec.type == ArgType::optional_u64 || spec.type == ArgType::optional_string) {
                // An absent optional key reads as null, so its accessor returns an empty optional.
                out.values_.emplace_back(spec.key, std::make_shared<const Value>(*read_value(spec.type, nullptr).value));
                continue;
            }
            return Outcome::fail("command " + command.name + " missing required key " + spec.key);
        }
        auto r = read_value(spec.type, *v);
        if (!r.value) return Outcome::fail(invalid_args_error(command.name, spec.key, r.reason));
        out.values_.emplace_back(spec.key, std::make_shared<const Value>(std::move(*r.value)));
    }
    return std::nullopt;
}

void Dispatcher::answer_once(const Command& command, Reply reply, const std::function<void(Reply)>& start) {
    // Counted before start runs, so a reply that arrives from another thread before start returns
    // still finds the call counted.
    jobs_->begin_outside();
    // Answers once: a command that throws after answering keeps its answer.
    auto pending = std::make_shared<std::atomic<bool>>(true);
    Reply once = [pending, jobs = jobs_.get(), reply = std::move(reply)](Outcome outcome) {
        // Only the first call answers and uncounts; later calls, such as the internal error after
        // a throw, are dropped. A call never answered stays counted and keeps wait_for_jobs
        // blocked.
        if (!pending->exchange(false)) return;
        reply(std::move(outcome));
        jobs->end_outside();
    };
    try {
        start(once);
    } catch (const std::exception& e) {
        once(internal_error(command, e.what()));
    } catch (...) {
        once(internal_error(command, "unknown exception"));
    }
}

void Dispatcher::dispatch(std::string_view name, const Payload& payload, Reply reply) {
    auto it = commands_.find(name);
    if (it == commands_.end()) {
        reply(Outcome::fail("Command " + std::string(name) + " not found"));
        return;
    }
    const Command& command = it->second;
    // Forwarded commands skip read_args and get the payload unread.
    if (command.forward) {
        answer_once(command, std::move(reply),
                    [&](Reply once) { command.forward(payload.is_bytes ? Json(nullptr) : payload.json, once); });
        return;
    }
    Args args;
    if (auto error = read_args(command, payload, args)) {
        reply(std::move(*error));
        return;
    }
    // args lives only until dispatch returns, so an answer_later handler must copy what it keeps,
    // or take it through shared_object.
    if (command.answer_later) {
        answer_once(command, std::move(reply), [&](Reply once) { command.answer_later(args, once); });
        return;
    }
    // Background commands fall through and are queued with their own copy of args and the reply.
    if (command.runs == Runs::in_order) {
        reply(run_guarded(command, args));
        return;
    }
    // Commands are registered once and never removed, so the job may refer to this one.
    jobs_->post([&command, args = std::move(args), reply = std::move(reply)] { reply(run_guarded(command, args)); });
}

Outcome Dispatcher::call(std::string_view name, const Json& args) {
    auto it = commands_.find(name);
    if (it == commands_.end()) return Outcome::fail("Command " + std::string(name) + " not found");
    Args read;
    if (auto error = read_args(it->second, Payload{args, false}, read)) return std::move(*error);
    // Argument errors are reported before this check, so a bad call to a transport-only command
    // still gets its argument reason.
    if (!it->second.run) return Outcome::fail("command " + std::string(name) + " answers only through a transport");
    return run_guarded(it->second, read);
}

void Dispatcher::wait_for_jobs() {
    std::unique_lock lock(jobs_->mutex);
    jobs_->idle.wait(lock, [&] { return jobs_->unfinished == 0; });
}

}  // namespace nolvi::bridge
