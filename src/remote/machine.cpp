/*
 * Keeps one SSH connection to a remote machine's session host alive on a background thread,
 * reconnecting with doubling backoff and, on request, installing the host programs first. Calls
 * from the window go straight over the current link, wait in a queue during the first connect, or
 * (for typed keys) are held per session during a reconnect and then sent or refused. Output coming
 * back is checked against per-session byte offsets in received_, and after each reconnect every
 * known session is replayed from its offset, so the window sees a gap, the missing bytes or the
 * session's exit. Every event and answer that leaves is tagged with the machine's name. mutex_
 * guards the connection and status, and offsets_mutex_ guards received_ and resuming_.
 */
#include "remote/machine.hpp"

#include "bridge/lines.hpp"
#include "build_info.hpp"
#include "host/files_module.hpp"
#include "host/link.hpp"
#include "host/protocol.hpp"
#include "host/stream.hpp"
#include "pty/pump.hpp"
#include "remote/ssh.hpp"

#include <fcntl.h>
#include <signal.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace nolvi::remote {

using bridge::Json;
using bridge::Outcome;
using namespace std::chrono_literals;

namespace {

// Retry delays double from zero and are clamped into this range: 500 ms, 1 s, 2 s and so on up to
// 30 s. A successful connection sets the delay back to zero.
constexpr auto first_backoff = 500ms;
constexpr auto last_backoff = 30s;
// ssh's own ConnectTimeout is 15 s; logging in and starting the host follow.
constexpr auto hello_limit = 40s;
// The most calls queued while the first connection is being made; beyond this count a call fails
// at once.
constexpr std::size_t queue_limit = 256;
// Keys typed while reconnecting go once back, but not into a screen the user
// stopped waiting for long ago, and not without bound.
constexpr auto held_input_age = 10s;
// Counted on the dataB64 text, not the decoded bytes. A session whose held writes pass this limit
// loses all of them.
constexpr std::size_t held_input_bytes = 16 * 1024;  // of Base64 text

// Gives an empty string when args is not an object or the member is missing or not a string, so
// callers test for empty.
std::string string_member(const Json& args, const char* name) {
    return args.is_object() && args.contains(name) && args[name].is_string() ? args[name].get<std::string>() : "";
}

// Takes the number after the last "end": in the raw reply text, without parsing the JSON. It is 0
// when that key is absent or not followed by digits; for example {"start":0,"end":4096,...} gives
// 4096.
std::uint64_t replay_end(std::string_view text) {
    auto at = text.rfind(R"("end":)");
    std::uint64_t end = 0;
    if (at != std::string_view::npos) std::from_chars(text.data() + at + 6, text.data() + text.size(), end);
    return end;
}

// A program's bytes, to copy to the machine; false when it cannot be read.
bool read_whole(const std::string& path, std::string& bytes) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream read;
    read << file.rdbuf();
    bytes = read.str();
    // Also false for an empty file, so a zero-length program is never copied.
    return file && !bytes.empty();
}

}  // namespace

// The result of open: an ssh process and a link on success. With no link, failure says why and
// whether to retry.
struct Machine::Opened {
    std::unique_ptr<SshProcess> ssh;
    std::unique_ptr<host::HostLink> link;
    Failure failure;
};

// machine_member_ is the pre-escaped ,"machine":"…" text that tag_output splices into output. The
// thread starts in the body, after every member it reads has been set.
Machine::Machine(std::string destination, bridge::EventSink& events, std::string host_program)
    : destination_(std::move(destination)), host_program_(std::move(host_program)),
      machine_member_(R"(,"machine":)" + Json(destination_).dump()), events_(events),
      status_{{"machine", destination_}, {"state", "connecting"}, {"error", ""}, {"canInstall", false}} {
    thread_ = std::thread([this] { run(); });
}

Machine::~Machine() {
    {
        std::lock_guard lock(mutex_);
        // Ends both an ssh still in open's handshake and the connected one, so the blocking reads
        // and waits in run return and join can finish.
        stopping_ = true;
        if (opening_ > 0) ::kill(opening_, SIGTERM);
        if (ssh_) ::kill(ssh_->pid(), SIGTERM);
    }
    changed_.notify_all();
    thread_.join();
}

Json Machine::status() const {
    std::lock_guard lock(mutex_);
    return status_;
}

void Machine::connect(bool install) {
    {
        std::lock_guard lock(mutex_);
        // kicked_ cuts short a backoff wait or the open-ended wait after a failure that is not
        // retried. Install requests accumulate until run consumes one.
        kicked_ = true;
        install_ = install_ || install;
    }
    changed_.notify_all();
}

bridge::Event Machine::set_status(std::string state, std::string error, bool can_install) {
    status_["state"] = std::move(state);
    status_["error"] = std::move(error);
    status_["canInstall"] = can_install;
    return {"machine:state", bridge::to_line(status_)};
}

void Machine::run() {
    auto backoff = std::chrono::milliseconds(0);
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        // Each attempt consumes the install request, so automatic retries do not repeat an
        // install.
        bool install = std::exchange(install_, false);
        kicked_ = false;
        // The failed state is left only after the user kicks; the status shows connecting again
        // before the new attempt.
        if (status_["state"] == "failed") {
            auto again = set_status("connecting", "", false);
            lock.unlock();
            events_.emit(std::move(again));
        } else {
            lock.unlock();
        }
        // open runs unlocked because it can block for up to hello_limit, and call, connect and the
        // destructor must not wait on it.
        auto opened = open(install);
        lock.lock();
        if (stopping_) break;

        if (!opened.link) {
            const auto& failure = opened.failure;
            // A retryable failure keeps the status at connecting when nothing has connected since
            // start or since the last kick; otherwise it reads reconnecting.
            bool first = status_["state"] == "connecting";
            auto queued = std::exchange(queued_, {});
            // Keys wait for a connection that may come back by itself, not
            // for the user to mend one.
            auto unsent = failure.retry ? Unsent{} : release_input();
            auto event = set_status(failure.retry ? (first ? "connecting" : "reconnecting") : "failed", failure.text,
                                    failure.missing_host);
            lock.unlock();
            events_.emit(std::move(event));
            for (auto& call : queued) call.reply(Outcome::fail(failure.text));
            refuse(std::move(unsent));
            lock.lock();
            if (failure.retry) {
                // From zero the delay becomes 500 ms, then 1 s, 2 s and so on, capped at 30 s.
                backoff = std::clamp<std::chrono::milliseconds>(backoff * 2, first_backoff, last_backoff);
                changed_.wait_for(lock, backoff, [&] { return stopping_ || kicked_; });
            } else {
                // Only the user can mend this (a host key, a login, the host
                // program): wait for them to try again.
                backoff = {};
                changed_.wait(lock, [&] { return stopping_ || kicked_; });
            }
            continue;
        }

        link_ = std::move(opened.link);
        ssh_ = std::move(opened.ssh);
        backoff = {};
        std::vector<std::pair<std::string, std::uint64_t>> sessions;
        {
            std::lock_guard offsets(offsets_mutex_);
            for (const auto& [id, end] : received_) {
                // An empty resuming_ entry makes emit buffer this session's live output until
                // resumed handles the replay answer.
                resuming_[id];
                sessions.emplace_back(id, end);
            }
        }
        resume(std::move(sessions));
        // Queued calls go out on the same link after the replay requests.
        for (auto& call : std::exchange(queued_, {})) link_->call(call.cmd, call.args, std::move(call.reply));
        // After the replays asked for: the host answers in order, so the
        // keys reach each session after the output the window has not seen.
        auto unsent = release_input();
        auto event = set_status("connected", "", false);
        lock.unlock();
        events_.emit(std::move(event));
        refuse(std::move(unsent));
        lock.lock();

        // The link's lost callback sets lost_; the destructor sets stopping_.
        changed_.wait(lock, [&] { return stopping_ || lost_; });
        lost_ = false;
        // The link is taken out while the status still says connected, which is why call treats
        // connected without a link as a lost link.
        auto link = std::move(link_);
        auto ssh = std::move(ssh_);
        lock.unlock();
        // ssh ends first, so that the link's reader sees the end of its stream.
        int status = 0;
        auto errors = ssh->finish(status, 0);
        link.reset();
        lock.lock();
        if (stopping_) break;
        // The exit status and error text of ssh become the reconnecting message. backoff is zero
        // here, so the next attempt starts at once.
        auto failure = describe_failure(destination_, status, errors);
        auto lost = set_status("reconnecting", failure.text, false);
        lock.unlock();
        events_.emit(std::move(lost));
        lock.lock();
    }
    // On stop, queued calls and held keys are refused outside the lock, and only then are the ssh
    // process and the link released.
    auto queued = std::exchange(queued_, {});
    auto link = std::move(link_);
    auto ssh = std::move(ssh_);
    auto unsent = release_input();
    lock.unlock();
    for (auto& call : queued) call.reply(Outcome::fail("the connection to " + destination_ + " was closed"));
    refuse(std::move(unsent));
    ssh.reset();
    link.reset();
}

Machine::Opened Machine::open(bool install) {
    Opened opened;
    // The session host and, beside it, the hook program the agents there run
    // and the module that answers history.
    std::string program, hook, files;
    const auto platform = local_platform();
    if (install) {
        const auto folder = std::filesystem::path(host_program_).parent_path();
        // The hook program and the files module are read from the host program's folder. Any
        // unreadable or empty file ends the attempt with a failure that is not retried.
        const auto hook_program = (folder / "nolvi-hook").string(), files_module = (folder / host::files_module_name).string();
        for (auto [path, bytes] : {std::pair{&host_program_, &program}, std::pair{&hook_program, &hook},
                                   std::pair{&files_module, &files}})
            if (!read_whole(*path, *bytes)) {
                opened.failure = {"failed to read " + *path + ", to install on " + destination_, false, true};
                return opened;
            }
    }
    std::string error;
    // The install command gets the three sizes, matching the bytes written after the ready line.
    auto command = install ? install_command(platform, {program.size(), hook.size(), files.size()}) : bridge_command();
    auto ssh = std::make_unique<SshProcess>(SshProcess::start(ssh_arguments(destination_, command), error));
    if (ssh->pid() < 0) {
        opened.failure = {error, false};
        return opened;
    }
    {
        std::lock_guard lock(mutex_);
        // The destructor has already sent its kills. Returning with no link is harmless because
        // run checks stopping_ before it looks at the failure.
        if (stopping_) return opened;
        // opening_ lets the destructor send SIGTERM to this ssh while the handshake blocks.
        opening_ = ssh->pid();
    }
    auto channel = ssh->channel().get();
    host::LineReader reader(channel);
    // Clears opening_, lets ssh finish with a limit of 2000, and uses the given failure or one
    // described from ssh's status and errors.
    auto fail = [&](std::optional<Failure> known = std::nullopt) {
        {
            std::lock_guard lock(mutex_);
            opening_ = -1;
        }
        int status = 0;
        auto errors = ssh->finish(status, 2000);
        opened.failure = known ? *known : describe_failure(destination_, status, errors);
        return std::move(opened);
    };

    if (install) {
        auto line = reader.next(hello_limit);
        if (line && line->starts_with("nolvi-install: platform "))
            return fail(Failure{destination_ + " runs " + std::string(line->substr(24)) +
                                    ", and the session host this Nolvi carries runs on " + platform + " only.",
                                false});
        // Any line other than ready, or no line within hello_limit, is described from ssh's own
        // exit.
        if (!line || *line != "nolvi-install: ready") return fail();
        if (!host::write_all(channel, program) || !host::write_all(channel, hook) || !host::write_all(channel, files))
            return fail();
    }

    const host::Hello own{host::protocol, "nolvi", build_info::version, 0, false, {}};
    auto answer = host::write_all(channel, host::hello_line(own) + "\n") ? reader.next(hello_limit) : std::nullopt;
    auto hello = answer ? host::read_hello(*answer) : std::nullopt;
    if (!hello) return fail();
    if (hello->protocol != own.protocol || !hello->error.empty())
        return fail(Failure{"The session host on " + destination_ + " (version " + hello->version + ") speaks protocol " +
                                std::to_string(hello->protocol) + ", and this Nolvi " + std::to_string(own.protocol) +
                                ": install this version's host there.",
                            false, true});
    {
        std::lock_guard lock(mutex_);
        opening_ = -1;
    }
    // The link gets separate read and write descriptors, each a duplicate above the standard
    // streams.
    platform::Descriptor in(::fcntl(channel, F_DUPFD_CLOEXEC, 3)), out(::fcntl(channel, F_DUPFD_CLOEXEC, 3));
    opened.link = std::make_unique<host::HostLink>(
        std::move(in), std::move(out), std::move(reader), *this,
        [this] {
            {
                std::lock_guard lock(mutex_);
                // Setting lost_ wakes run's wait for the link to go.
                lost_ = true;
            }
            changed_.notify_all();
        },
        host::HostLink::WhenLost::keep_sessions);
    opened.ssh = std::move(ssh);
    return opened;
}

void Machine::call(std::string_view cmd, const Json& args, bridge::Reply reply) {
    reply = watch(cmd, args, std::move(reply));
    std::unique_lock lock(mutex_);
    // link_->call runs under mutex_, so it cannot race run swapping the link.
    if (link_) return link_->call(cmd, args, std::move(reply));
    const auto& state = status_["state"];
    if (state == "connecting" && queued_.size() < queue_limit) {
        queued_.push_back({std::string(cmd), args, std::move(reply)});
        return;
    }
    // Connected here means the link has just gone, not yet told.
    if (cmd == "pty_write" && (state == "reconnecting" || state == "connected")) {
        // Keys are held per session. When hold_input refuses, the write fails with the unsent-keys
        // message.
        if (hold_input(args, reply)) return;
        lock.unlock();
        return reply(Outcome::fail(unsent_keys()));
    }
    // Any other call fails at once: with the stored error when failed, otherwise because the
    // machine is reconnecting.
    std::string why = state == "failed" ? status_["error"].get<std::string>() : destination_ + " is reconnecting";
    lock.unlock();
    reply(Outcome::fail(why));
}

bool Machine::hold_input(const Json& args, bridge::Reply& reply) {
    auto id = string_member(args, "id");
    auto data = string_member(args, "dataB64");
    if (id.empty()) return false;
    auto now = std::chrono::steady_clock::now();
    // since is set at a session's first held write, and the age limit is measured from it.
    auto& held = held_input_[id];
    if (held.writes.empty() && !held.dropped) held.since = now;
    held.bytes += data.size();
    // All of a session's keys go, or none: a command with a piece missing
    // would be worse than one not typed.
    held.dropped = held.dropped || held.bytes > held_input_bytes || now - held.since > held_input_age;
    // For example, writes of 10000 and 7000 Base64 characters total 17000, which is over 16384.
    // The second is refused at once and the first is refused in release_input. Later writes for
    // the session keep failing until release_input clears the map.
    if (held.dropped) return false;
    held.writes.push_back({"pty_write", args, std::move(reply)});
    return true;
}

void Machine::refuse(Unsent unsent) {
    // Notices are emitted before the refused writes get their failed replies.
    for (auto& event : unsent.notices) events_.emit(std::move(event));
    for (auto& write : unsent.writes) write.reply(Outcome::fail(unsent_keys()));
}

std::string Machine::unsent_keys() const {
    return "the keys typed while " + destination_ + " was out of reach were not sent";
}

Machine::Unsent Machine::release_input() {
    Unsent out;
    auto now = std::chrono::steady_clock::now();
    for (auto& [id, held] : std::exchange(held_input_, {})) {
        // Keys are sent only when a link exists, nothing was dropped and the first held key is at
        // most held_input_age old. They go in the order they were typed.
        if (link_ && !held.dropped && now - held.since <= held_input_age) {
            for (auto& write : held.writes) link_->call(write.cmd, write.args, std::move(write.reply));
            continue;
        }
        // Otherwise the window gets one pty:unsent notice per session, tagged with the machine,
        // and every held write is handed back for refusal.
        out.notices.push_back({"pty:unsent", tag(bridge::to_line(Json{{"id", id}}))});
        for (auto& write : held.writes) out.writes.push_back(std::move(write));
    }
    return out;
}

// What the machine learns from the answers: which sessions are its own and
// how much of their output the window holds; and the session records it
// answers name the machine.
bridge::Reply Machine::watch(std::string_view cmd, const Json& args, bridge::Reply reply) {
    std::string id = string_member(args, "id");
    // pty_spawn answers one object: it is tagged, and its id starts at offset 0 (emplace keeps an
    // existing offset). pty_list answers an array whose entries are only tagged.
    if (cmd == "pty_spawn" || cmd == "pty_list")
        return [this, reply = std::move(reply)](Outcome outcome) {
            if (!outcome.is_ok()) return reply(std::move(outcome));
            Json value = outcome.value();
            if (value.is_object()) {
                value["machine"] = destination_;
                std::lock_guard lock(offsets_mutex_);
                received_.emplace(value.value("id", ""), 0);
            } else if (value.is_array()) {
                for (auto& info : value)
                    if (info.is_object()) info["machine"] = destination_;
            }
            reply(Outcome::ok(std::move(value)));
        };
    if (cmd == "pty_replay")
        return [this, id, reply = std::move(reply)](Outcome outcome) {
            if (outcome.is_ok()) {
                auto end = replay_end(outcome.text());
                std::lock_guard lock(offsets_mutex_);
                auto& held = received_[id];
                held = std::max(held, end);
            }
            reply(std::move(outcome));
        };
    if (cmd == "pty_kill") {
        // The session is erased when the kill is sent, before its answer arrives, so it is not
        // resumed after a reconnect.
        std::lock_guard lock(offsets_mutex_);
        received_.erase(id);
    }
    return reply;
}

void Machine::resume(std::vector<std::pair<std::string, std::uint64_t>> sessions) {
    // Each session is replayed from the offset the window already holds.
    for (auto& [id, from] : sessions)
        link_->call("pty_replay", Json{{"id", id}, {"from", from}},
                    [this, id, from](Outcome outcome) { resumed(id, from, outcome); });
}

void Machine::resumed(const std::string& id, std::uint64_t from, const Outcome& outcome) {
    std::vector<bridge::Event> out;
    {
        std::lock_guard lock(offsets_mutex_);
        // Takes the live output buffered while this replay was outstanding. When the host stopped,
        // these events are discarded but received_ is kept, so the next connection's replay covers
        // them.
        auto held = std::move(resuming_[id]);
        resuming_.erase(id);
        if (!outcome.is_ok()) {
            // The connection went again (the next one resumes), or the host
            // no longer knows the session: it ended while nobody was attached.
            if (outcome.error() == host::host_stopped) return;
            received_.erase(id);
            out.push_back({"pty:exit", tag(bridge::to_line(Json{{"id", id}}))});
        } else {
            const Json& replay = outcome.value();
            auto start = replay.value("start", std::uint64_t{0}), end = replay.value("end", std::uint64_t{0});
            // For example, with from 1000 and start 1500 the host no longer holds 500 bytes, and
            // the window gets lostBytes 500.
            if (start > from)
                out.push_back({"pty:gap", tag(bridge::to_line(Json{{"id", id}, {"lostBytes", start - from}}))});
            auto data = replay.value("dataB64", std::string());
            if (end > from && !data.empty())
                out.push_back({"pty:data", tag_output(R"({"id":")" + id + R"(","end":)" + std::to_string(end) +
                                                      R"(,"dataB64":")" + data + R"("})")});
            received_[id] = end;
            // Buffered live events already covered by the replay are skipped. With end 2000, an
            // event ending at 1800 is skipped, while one ending at 2100 is sent and raises the
            // offset.
            for (auto& event : held) {
                auto head = pty::read_output_head(event.payload);
                if (!head || head->end <= received_[id]) continue;
                received_[id] = head->end;
                event.payload = tag_output(std::move(event.payload));
                out.push_back(std::move(event));
            }
            if (replay.value("exited", false)) {
                received_.erase(id);
                out.push_back({"pty:exit", tag(bridge::to_line(Json{{"id", id}}))});
            }
        }
    }
    // Events are emitted only after offsets_mutex_ is released.
    for (auto& event : out) events_.emit(std::move(event));
}

void Machine::emit(bridge::Event event) {
    if (event.name == "pty:data") {
        if (auto head = pty::read_output_head(event.payload)) {
            std::lock_guard lock(offsets_mutex_);
            // While a session's replay is outstanding, its live output waits in resuming_ for
            // resumed.
            if (auto waiting = resuming_.find(head->id); waiting != resuming_.end()) {
                waiting->second.push_back(std::move(event));
                return;
            }
            // operator[] creates an offset for a session not seen before, so that session is also
            // resumed after the next reconnect.
            auto& received = received_[std::string(head->id)];
            // Output the window already has, such as an overlap with a replay, is dropped by its
            // end offset.
            if (head->end <= received) return;
            received = head->end;
        }
        event.payload = tag_output(std::move(event.payload));
    } else {
        if (event.name == "pty:exit") {
            Json exit = Json::parse(event.payload, nullptr, false);
            std::lock_guard lock(offsets_mutex_);
            // Once a session has exited it is not resumed again.
            if (exit.is_object() && exit.contains("id") && exit["id"].is_string()) received_.erase(exit["id"].get<std::string>());
        }
        event.payload = tag(std::move(event.payload));
    }
    events_.emit(std::move(event));
}

std::string Machine::tag(std::string payload) const {
    Json value = Json::parse(payload, nullptr, false);
    // A payload that is not a JSON object passes through untagged.
    if (!value.is_object()) return payload;
    value["machine"] = destination_;
    return bridge::to_line(value);
}

// Output is the hot path: the member goes in before the closing brace, unparsed.
std::string Machine::tag_output(std::string payload) const {
    // For example, {"id":"a","end":5} becomes {"id":"a","end":5,"machine":"box"}. A payload not
    // ending in } is returned unchanged.
    if (payload.empty() || payload.back() != '}') return payload;
    payload.pop_back();
    payload += machine_member_;
    payload += '}';
    return payload;
}

}  // namespace nolvi::remote
