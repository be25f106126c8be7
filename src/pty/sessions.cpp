/*
 * Owns the live terminal sessions, each an immutable Session record shared by pointer and keyed by
 * a random UUID. Every command looks its session up under the mutex and acts on the handles
 * outside it. Pumps runs one reader thread per session. A reader suspended by its master hands its
 * Output back into parked_, and resume() starts it again. A handover runs suspend() on one side
 * and then adopt() and resume() on the other.
 */
#include "pty/sessions.hpp"

#include "platform/base64.hpp"
#include "platform/folders.hpp"
#include "platform/login_env.hpp"
#include "platform/uuid.hpp"
#include "pty/child_setup.hpp"
#include "pty/pump.hpp"
#include "pty/terminal.hpp"

#include <cstdio>
#include <cstdlib>
#include <system_error>

namespace nolvi::pty {

using bridge::Json;
using bridge::Outcome;

// Immutable once registered: a rename registers a copy that shares the handles.
struct Registry::Session {
    std::string id;
    std::string label;
    std::string cwd;      // as given, possibly empty
    std::string command;  // as given, not the argument vector
    std::vector<std::string> args;
    std::uint16_t rows;  // the size at spawn; resizing does not change these
    std::uint16_t cols;
    // These handles are shared with any renamed copy. The terminal closes only when the last copy
    // of the record lets go of the master.
    std::shared_ptr<Master> master;
    std::shared_ptr<Writer> writer;
    std::shared_ptr<Child> child;
    std::shared_ptr<Replay> replay;
    std::shared_ptr<ExitWatch> exit;
};

namespace {

// Builds the JSON that spawn(), adopt() and list() answer, and that suspend() passes on as
// Handed.info. adopt() reads these same keys back.
Json info(const auto& s) {
    return {{"id", s.id}, {"label", s.label}, {"cwd", s.cwd}, {"command", s.command},
            {"args", s.args}, {"rows", s.rows}, {"cols", s.cols}};
}

Outcome unknown(const std::string& id) { return Outcome::fail("unknown session " + id); }

// Lookup handed to posix_extended_path: nullopt for a variable that is unset.
std::optional<std::string> env_value(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    return value ? std::optional<std::string>(value) : std::nullopt;
}

std::string prefix(OpenStep step) {
    switch (step) {
        case OpenStep::open_terminal: return "openpty failed: ";
        case OpenStep::spawn: return "spawn failed: ";
        case OpenStep::take_writer: return "take_writer failed: ";
        case OpenStep::clone_reader: return "clone_reader failed: ";
    }
    // Reached only for a value outside the enum's named steps; it gives an empty prefix.
    return {};
}

// Where the child starts, what it runs and what it finds in its environment.
ChildSpec child_spec(const SpawnRequest& request, const std::string& id) {
    auto profile = platform::profile_folder();
    ChildSpec spec;
    spec.argv.push_back(request.command);
    spec.argv.insert(spec.argv.end(), request.args.begin(), request.args.end());
    // An empty cwd falls back to the profile folder. If that is unknown too, the empty string
    // means the application's own folder, as ChildSpec defines.
    spec.cwd = request.cwd.empty() ? profile.value_or("") : request.cwd;
    spec.fallback_cwd = profile.value_or("");
    // The login shell's PATH (when the app was started from a desktop menu)
    // comes first: it is what the user's own terminal would search.
    auto path = posix_extended_path(profile, env_value);
    // With a login PATH of "/a:/b", the child's PATH becomes "/a:/b:" followed by the extended
    // path.
    if (auto login = platform::login_path()) path = *login + ":" + path;
    spec.env = {{"NOLVI_PANE_ID", id},
                {"PATH", path},
                {"TERM", "xterm-256color"},
                {"COLORTERM", "truecolor"}};
    // HOME is set over the inherited environment only when the profile folder is known.
    if (profile) spec.env.emplace_back("HOME", *profile);
    spec.rows = request.rows;
    spec.cols = request.cols;
    return spec;
}

}  // namespace

// The parked callback runs on a reader's own thread. It takes the registry mutex, and
// insert_or_assign replaces any Output parked earlier under the same id.
Registry::Registry(bridge::EventSink& events, Readers readers)
    : readers_(readers),
      pumps_(std::make_unique<Pumps>(events, readers, [this](const std::string& id, std::unique_ptr<Output> output) {
          std::lock_guard lock(mutex_);
          parked_.insert_or_assign(id, std::move(output));
      })) {}

Registry::~Registry() {
    std::map<std::string, std::shared_ptr<const Session>> sessions;
    {
        std::lock_guard lock(mutex_);
        // Sessions are swapped out under the lock so the kills and releases below run without
        // holding it.
        sessions.swap(sessions_);
    }
    for (auto& [id, session] : sessions) session->child->kill();
    sessions.clear();  // releases the masters, which ends every reader
    // Must follow the release of the masters: destroying Pumps waits for every reader, and a
    // reader ends only once its master is gone.
    pumps_.reset();
    parked_.clear();
}

std::shared_ptr<const Registry::Session> Registry::find(const std::string& id) {
    std::lock_guard lock(mutex_);
    auto it = sessions_.find(id);
    // Returns a copy of the pointer, so the caller's session stays alive after the lock is
    // released even if it is killed or renamed meanwhile.
    return it == sessions_.end() ? nullptr : it->second;
}

Outcome Registry::spawn(const SpawnRequest& request) {
    // The id is made before the child starts so it can reach the child's environment as
    // NOLVI_PANE_ID.
    auto id = platform::random_uuid_v4();
    auto opened = open_terminal(child_spec(request, id));
    if (auto* error = std::get_if<OpenError>(&opened)) {
        if (error->step == OpenStep::spawn) {
            std::string line = "[nolvi] spawn_command failed: " + error->reason + "\n";
            std::fwrite(line.data(), 1, line.size(), stderr);
        }
        return Outcome::fail(prefix(error->step) + error->reason);
    }
    auto& terminal = std::get<Terminal>(opened);
    return add(std::make_shared<const Session>(Session{id, request.label, request.cwd, request.command, request.args,
                                                       request.rows, request.cols, terminal.master, terminal.writer,
                                                       terminal.child, std::make_shared<Replay>(), terminal.exit}),
               std::move(terminal.output));
}

Outcome Registry::adopt(Handed handed) {
    const Json& info = handed.info;
    auto opened = adopt_terminal(std::move(handed.master), handed.pid, std::move(handed.process));
    if (auto* error = std::get_if<OpenError>(&opened)) return Outcome::fail(prefix(error->step) + error->reason);
    auto& terminal = std::get<Terminal>(opened);
    // Suspended before its reader starts, so that reader parks at once and reads nothing until
    // resume().
    terminal.master->set_suspended(true);
    // The replay carries on the other host's byte count, so offsets held by pages stay valid
    // across the handover.
    auto replay = std::make_shared<Replay>(Replay::default_capacity, handed.kept, handed.end);
    return add(std::make_shared<const Session>(Session{
                   info.at("id"), info.at("label"), info.at("cwd"), info.at("command"),
                   info.at("args").get<std::vector<std::string>>(), info.at("rows"), info.at("cols"), terminal.master,
                   terminal.writer, terminal.child, std::move(replay), terminal.exit}),
               std::move(terminal.output));
}

Outcome Registry::add(std::shared_ptr<const Session> session, std::unique_ptr<Output> output) {
    {
        std::lock_guard lock(mutex_);
        // Registered before the reader starts, so commands can find the session as soon as its
        // first output event can arrive.
        sessions_.insert_or_assign(session->id, session);
    }
    try {
        pumps_->start(std::move(output), session->id, session->replay, session->exit);
    } catch (const std::system_error& e) {
        // Without a reader nobody would ever see the session's output.
        {
            std::lock_guard lock(mutex_);
            sessions_.erase(session->id);
        }
        session->child->kill();
        return Outcome::fail("spawn failed: " + e.code().message());
    }
    return Outcome::ok(info(*session));
}

Outcome Registry::write(const std::string& id, std::string_view data_b64) {
    // Decoding comes first, so a malformed payload fails even for an unknown id. Empty data
    // succeeds without touching the writer.
    auto decoded = platform::base64_decode(data_b64);
    if (!decoded.error.empty()) return Outcome::fail(decoded.error);
    auto session = find(id);
    if (!session) return unknown(id);
    if (decoded.bytes.empty()) return Outcome::ok();
    auto error = session->writer->write(decoded.bytes);
    return error.empty() ? Outcome::ok() : Outcome::fail(error);
}

Outcome Registry::resize(const std::string& id, std::uint16_t rows, std::uint16_t cols) {
    auto session = find(id);
    if (!session) return unknown(id);
    auto error = session->master->resize(rows, cols);
    return error.empty() ? Outcome::ok() : Outcome::fail(error);
}

Outcome Registry::kill(const std::string& id) {
    std::shared_ptr<const Session> removed;
    std::unique_ptr<Output> parked;
    {
        std::lock_guard lock(mutex_);
        if (auto it = sessions_.find(id); it != sessions_.end()) {
            removed = std::move(it->second);
            sessions_.erase(it);
        }
        // A parked Output is taken along and dropped on return, which ends that session's reader.
        if (auto it = parked_.find(id); it != parked_.end()) {
            parked = std::move(it->second);
            parked_.erase(it);
        }
    }
    // Succeeds for an unknown id as well. The kill happens outside the lock.
    if (removed) removed->child->kill();
    return Outcome::ok();  // releasing `removed` closes the terminal
}

Outcome Registry::rename(const std::string& id, const std::string& label) {
    std::lock_guard lock(mutex_);
    auto it = sessions_.find(id);
    if (it == sessions_.end()) return unknown(id);
    // Copy-on-write keeps each Session immutable: holders of the old pointer keep seeing the old
    // label.
    auto renamed = std::make_shared<Session>(*it->second);
    renamed->label = label;
    it->second = std::move(renamed);
    return Outcome::ok();
}

Outcome Registry::list() {
    std::vector<std::shared_ptr<const Session>> sessions;
    {
        std::lock_guard lock(mutex_);
        // Only pointers are copied under the lock; the JSON is built after it is released.
        for (const auto& [id, session] : sessions_) sessions.push_back(session);
    }
    Json out = Json::array();
    for (const auto& session : sessions) out.push_back(info(*session));
    return Outcome::ok(std::move(out));
}

Outcome Registry::replay(const std::string& id, ReplayRange range) {
    auto session = find(id);
    if (!session) return unknown(id);
    const auto last = range.last.value_or(Replay::all);
    const auto& from = range.from;
    // A from or to bound goes to since(), which leaves output events alone. Otherwise one reader
    // uses take(), which marks the events it covers as no longer wanted. Several readers use
    // latest(), since each of them filters by offsets itself.
    auto snapshot = from || range.to          ? session->replay->since(from.value_or(0), range.to.value_or(Replay::all))
                    : readers_ == Readers::one ? session->replay->take(last)
                                               : session->replay->latest(last);
    // Written by hand: a megabyte of Base64 is copied once, not escaped.
    std::string answer = R"({"dataB64":")";
    // Base64 of n bytes takes (n+2)/3*4 characters, so 10 bytes need 16. The 96 covers the other
    // fields.
    answer.reserve(answer.size() + (snapshot.bytes.size() + 2) / 3 * 4 + 96);
    platform::base64_append(answer, snapshot.bytes);
    answer += R"(","exited":)" + std::string(snapshot.ended ? "true" : "false") + R"(,"start":)" +
              std::to_string(snapshot.start) + R"(,"end":)" + std::to_string(snapshot.end);
    // "gap" is true when bytes between the reader's count and the oldest kept byte are gone. For
    // example, from 10 with the kept bytes starting at 12 gives a gap.
    if (from) answer += R"(,"gap":)" + std::string(snapshot.start > *from ? "true" : "false");
    // A nonzero signal is reported instead of the exit code.
    if (snapshot.exit && snapshot.exit->signal) answer += R"(,"signal":)" + std::to_string(snapshot.exit->signal);
    else if (snapshot.exit) answer += R"(,"code":)" + std::to_string(snapshot.exit->code);
    return Outcome::ok_text(answer + "}");
}

Outcome Registry::set_paused(const std::string& id, bool paused) {
    auto session = find(id);
    if (!session) return unknown(id);
    session->master->set_paused(paused);
    return Outcome::ok();
}

Outcome Registry::pause(const std::string& id) { return set_paused(id, true); }
Outcome Registry::resume(const std::string& id) { return set_paused(id, false); }

Outcome Registry::kill_all() {
    std::map<std::string, std::shared_ptr<const Session>> removed;
    {
        std::lock_guard lock(mutex_);
        // Unlike kill(), parked outputs are left in place. The removed sessions are released at
        // return, closing their terminals.
        removed.swap(sessions_);
    }
    for (auto& [id, session] : removed) session->child->kill();
    return Outcome::ok();
}

void Registry::unpause_all() {
    std::lock_guard lock(mutex_);
    for (const auto& [id, session] : sessions_) session->master->set_paused(false);
}

bool Registry::has_running() {
    std::lock_guard lock(mutex_);
    for (const auto& [id, session] : sessions_)
        if (!session->replay->ended()) return true;
    return false;
}

void Registry::forget_ended() {
    // Declared before the lock guard, so it is destroyed after the lock is released: the ended
    // sessions let go of their handles outside the lock.
    std::vector<std::shared_ptr<const Session>> ended;  // released after the lock
    std::lock_guard lock(mutex_);
    std::erase_if(sessions_, [&](const auto& entry) {
        if (!entry.second->replay->ended()) return false;
        ended.push_back(entry.second);
        return true;
    });
}

std::vector<Registry::Handed> Registry::suspend() {
    std::vector<std::shared_ptr<const Session>> sessions;
    {
        std::lock_guard lock(mutex_);
        for (const auto& [id, session] : sessions_) sessions.push_back(session);
    }
    // Masters are suspended outside the lock, because parking readers call back into the registry
    // and take that lock.
    for (const auto& session : sessions) session->master->set_suspended(true);
    // After this wait, a session that is not in parked_ had its reader end by itself.
    pumps_->wait_stopped();
    std::vector<Handed> handed;
    std::lock_guard lock(mutex_);
    for (const auto& session : sessions) {
        if (!parked_.count(session->id)) continue;  // its output ended meanwhile
        // since(0) gives every kept byte, and kept.end gives the session's full count. The
        // sessions stay registered here.
        auto kept = session->replay->since(0);
        handed.push_back({info(*session), std::move(kept.bytes), kept.end, session->master->duplicate(),
                          session->child->pid(), session->child->duplicate_handle()});
    }
    return handed;
}

void Registry::resume() {
    // A suspended reader parks at once, but perhaps not yet.
    pumps_->wait_stopped();
    std::map<std::string, std::unique_ptr<Output>> parked;
    {
        std::lock_guard lock(mutex_);
        parked.swap(parked_);
    }
    for (auto& [id, output] : parked) {
        auto session = find(id);
        if (!session) continue;  // killed while suspended: dropping the output ends it
        // Unsuspended before its reader restarts, so the new reader's first read does not park at
        // once.
        session->master->set_suspended(false);
        pumps_->start(std::move(output), id, session->replay, session->exit);
    }
}

}  // namespace nolvi::pty
