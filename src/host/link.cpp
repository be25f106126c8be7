#include "host/link.hpp"

#include "bridge/lines.hpp"
#include "build_info.hpp"
#include "host/connect.hpp"
#include "host/protocol.hpp"
#include "pty/pump.hpp"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>

namespace nolvi::host {

using bridge::Json;
using bridge::Outcome;

// The byte count of each session's output up to the end of the last replay
// the page was given: output events up to there are in it, and dropped.
struct HostLink::Seam {
    std::mutex mutex;
    std::map<std::string, std::uint64_t, std::less<>> taken;

    void set(const std::string& id, std::uint64_t end) {
        std::lock_guard lock(mutex);
        taken[id] = end;
    }
    bool wanted(std::string_view id, std::uint64_t end) {
        std::lock_guard lock(mutex);
        auto it = taken.find(id);
        return it == taken.end() || end > it->second;
    }
    void forget(const std::string& id) {
        std::lock_guard lock(mutex);
        taken.erase(id);
    }
};

HostLink::HostLink(platform::Descriptor in, platform::Descriptor out, LineReader reader, bridge::EventSink& events,
                   std::function<void()> lost, WhenLost when_lost)
    : in_(std::move(in)), out_(std::move(out)), reader_(std::move(reader)), events_(events), lost_(std::move(lost)),
      when_lost_(when_lost), seam_(std::make_shared<Seam>()) {
    thread_ = std::thread([this] { read_lines(); });
}

HostLink::~HostLink() {
    // A socket's reader wakes at once; a pipe's when its writer ends.
    ::shutdown(in_.get(), SHUT_RDWR);
    thread_.join();
}

bool HostLink::alive() const {
    std::lock_guard lock(mutex_);
    return !ended_;
}

void HostLink::call(std::string_view cmd, const Json& args, bridge::Reply reply) {
    // What the link learns from a call and its answer: which sessions live
    // (so that their panes hear of a host that goes away) and where each
    // replay ends (so that no output is shown twice).
    std::function<void(std::string_view)> on_ok;
    std::string session = args.is_object() && args.contains("id") && args["id"].is_string() ? args["id"].get<std::string>() : "";
    if (cmd == "pty_spawn" || cmd == "pty_list") {
        on_ok = [this](std::string_view text) {
            Json value = Json::parse(text, nullptr, false);
            std::lock_guard lock(mutex_);
            for (const auto& info : value.is_array() ? value : Json::array({value}))
                if (info.is_object()) live_.insert(info.value("id", ""));
        };
    } else if (cmd == "pty_replay" && !args.contains("to")) {
        // Read from the text's tail: parsing a megabyte of Base64 for one
        // number would cost more than the call. Older output asked for up to
        // a count leaves the seam where it is.
        on_ok = [seam = seam_, session](std::string_view text) {
            auto at = text.rfind(R"("end":)");
            std::uint64_t end = 0;
            if (at != std::string_view::npos) std::from_chars(text.data() + at + 6, text.data() + text.size(), end);
            seam->set(session, end);
        };
    } else if (cmd == "pty_kill") {
        std::lock_guard lock(mutex_);
        live_.erase(session);
        seam_->forget(session);
    } else if (cmd == "pty_kill_all") {
        std::lock_guard lock(mutex_);
        live_.clear();
    }

    long id;
    {
        std::lock_guard lock(mutex_);
        if (ended_) return reply(Outcome::fail(host_stopped));
        id = next_id_++;
        pending_.emplace(id, Pending{std::move(reply), std::move(on_ok)});
    }
    std::lock_guard lock(writing_);
    // A failed write means the stream ended; the reader thread answers the
    // call when it notices.
    write_all(out_.get(), bridge::request_line(id, cmd, args) + "\n");
}

void HostLink::read_lines() {
    while (auto line = reader_.next()) {
        if (auto event = bridge::read_event_line(*line)) relay_event(event->name, event->payload);
        else answer(*line);
    }
    end();
}

void HostLink::relay_event(std::string_view name, std::string_view payload) {
    bridge::Event event{std::string(name), std::string(payload)};
    if (name == "pty:data") {
        if (auto head = pty::read_output_head(payload)) {
            std::string id(head->id);
            {
                std::lock_guard lock(mutex_);
                live_.insert(id);
            }
            event.wanted = [seam = seam_, id, end = head->end] { return seam->wanted(id, end); };
        }
    } else if (name == "pty:exit") {
        Json exit = Json::parse(payload, nullptr, false);
        if (exit.is_object() && exit.contains("id") && exit["id"].is_string()) {
            std::lock_guard lock(mutex_);
            live_.erase(exit["id"].get<std::string>());
        }
    }
    events_.emit(std::move(event));
}

// An answer as the host writes it (bridge::answer_line): the id, then "ok"
// with the value's text, passed on unparsed, or "err".
void HostLink::answer(std::string_view line) {
    constexpr std::string_view head = R"({"id":)", ok = R"(,"ok":)", err = R"(,"err":)";
    if (!line.starts_with(head) || !line.ends_with('}')) return;  // a later hello
    long id = 0;
    auto [next, error] = std::from_chars(line.data() + head.size(), line.data() + line.size(), id);
    if (error != std::errc()) return;
    std::string_view rest(next, static_cast<std::size_t>(line.data() + line.size() - 1 - next));
    Pending pending;
    {
        std::lock_guard lock(mutex_);
        auto it = pending_.find(id);
        if (it == pending_.end()) return;
        pending = std::move(it->second);
        pending_.erase(it);
    }
    if (rest.starts_with(ok)) {
        auto text = rest.substr(ok.size());
        if (pending.on_ok) pending.on_ok(text);
        return pending.reply(Outcome::ok_text(std::string(text)));
    }
    Json reason = rest.starts_with(err) ? Json::parse(rest.substr(err.size()), nullptr, false) : Json();
    pending.reply(Outcome::fail(reason.is_string() ? reason.get<std::string>() : "the session host answered nothing"));
}

void HostLink::end() {
    std::map<long, Pending> pending;
    std::set<std::string> live;
    {
        std::lock_guard lock(mutex_);
        ended_ = true;
        pending.swap(pending_);
        live.swap(live_);
    }
    for (auto& [id, call] : pending) call.reply(Outcome::fail(host_stopped));
    if (when_lost_ == WhenLost::end_sessions)
        for (const auto& id : live)
            events_.emit({"pty:exit", bridge::to_line(Json{{"id", id}, {"reason", host_stopped}})});
    if (lost_) lost_();
}

LocalHost::LocalHost(std::string program, std::vector<std::string> host_args, bridge::EventSink& events)
    : program_(std::move(program)), host_args_(std::move(host_args)), events_(events) {}

std::optional<std::string> LocalHost::attach() {
    std::lock_guard lock(mutex_);
    return attach_locked();
}

std::optional<std::string> LocalHost::attach_locked() {
    if (link_ && link_->alive()) return std::nullopt;
    link_.reset();
    auto attach = attach_to_host(program_, "nolvi", build_info::version, host_args_);
    if (!attach.attached) {
        std::fprintf(stderr, "[nolvi] failed to attach to the session host: %s\n", attach.error.c_str());
        return attach.error;
    }
    auto& attached = *attach.attached;
    platform::Descriptor out(::fcntl(attached.fd.get(), F_DUPFD_CLOEXEC, 3));
    link_ = std::make_unique<HostLink>(std::move(attached.fd), std::move(out), std::move(attached.reader), events_,
                                       nullptr);
    return std::nullopt;
}

void LocalHost::call(std::string_view cmd, const Json& args, bridge::Reply reply) {
    std::unique_lock lock(mutex_);
    if (auto error = attach_locked()) return reply(Outcome::fail("the session host is not running: " + *error));
    // Held while the call is written: a reconnect must not replace the link under it.
    link_->call(cmd, args, std::move(reply));
}

}  // namespace nolvi::host
