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
    std::shared_ptr<Master> master;
    std::shared_ptr<Writer> writer;
    std::shared_ptr<Child> child;
    std::shared_ptr<Replay> replay;
};

namespace {

Json info(const auto& s) {
    return {{"id", s.id}, {"label", s.label}, {"cwd", s.cwd}, {"command", s.command},
            {"args", s.args}, {"rows", s.rows}, {"cols", s.cols}};
}

Outcome unknown(const std::string& id) { return Outcome::fail("unknown session " + id); }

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
    return {};
}

// Where the child starts, what it runs and what it finds in its environment.
ChildSpec child_spec(const SpawnRequest& request, const std::string& id) {
    auto profile = platform::profile_folder();
    ChildSpec spec;
    spec.argv.push_back(request.command);
    spec.argv.insert(spec.argv.end(), request.args.begin(), request.args.end());
    spec.cwd = request.cwd.empty() ? profile.value_or("") : request.cwd;
    spec.fallback_cwd = profile.value_or("");
    // The login shell's PATH (when the app was started from a desktop menu)
    // comes first: it is what the user's own terminal would search.
    auto path = posix_extended_path(profile, env_value);
    if (auto login = platform::login_path()) path = *login + ":" + path;
    spec.env = {{"NOLVI_PANE_ID", id},
                {"PATH", path},
                {"TERM", "xterm-256color"},
                {"COLORTERM", "truecolor"}};
    if (profile) spec.env.emplace_back("HOME", *profile);
    spec.rows = request.rows;
    spec.cols = request.cols;
    return spec;
}

}  // namespace

Registry::Registry(bridge::EventSink& events) : pumps_(std::make_unique<Pumps>(events)) {}

Registry::~Registry() {
    std::map<std::string, std::shared_ptr<const Session>> sessions;
    {
        std::lock_guard lock(mutex_);
        sessions.swap(sessions_);
    }
    for (auto& [id, session] : sessions) session->child->kill();
    sessions.clear();  // releases the masters, which ends every reader
    pumps_.reset();
}

std::shared_ptr<const Registry::Session> Registry::find(const std::string& id) {
    std::lock_guard lock(mutex_);
    auto it = sessions_.find(id);
    return it == sessions_.end() ? nullptr : it->second;
}

Outcome Registry::spawn(const SpawnRequest& request) {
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
    auto session = std::make_shared<const Session>(Session{id, request.label, request.cwd, request.command,
                                                           request.args, request.rows, request.cols,
                                                           terminal.master, terminal.writer, terminal.child,
                                                           std::make_shared<Replay>()});
    {
        std::lock_guard lock(mutex_);
        sessions_.insert_or_assign(id, session);
    }
    try {
        pumps_->start(std::move(terminal.output), id, session->replay, terminal.exit);
    } catch (const std::system_error& e) {
        // Without a reader nobody would ever see the session's output.
        {
            std::lock_guard lock(mutex_);
            sessions_.erase(id);
        }
        session->child->kill();
        return Outcome::fail("spawn failed: " + e.code().message());
    }
    return Outcome::ok(info(*session));
}

Outcome Registry::write(const std::string& id, std::string_view data_b64) {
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
    {
        std::lock_guard lock(mutex_);
        if (auto it = sessions_.find(id); it != sessions_.end()) {
            removed = std::move(it->second);
            sessions_.erase(it);
        }
    }
    if (removed) removed->child->kill();
    return Outcome::ok();  // releasing `removed` closes the terminal
}

Outcome Registry::rename(const std::string& id, const std::string& label) {
    std::lock_guard lock(mutex_);
    auto it = sessions_.find(id);
    if (it == sessions_.end()) return unknown(id);
    auto renamed = std::make_shared<Session>(*it->second);
    renamed->label = label;
    it->second = std::move(renamed);
    return Outcome::ok();
}

Outcome Registry::list() {
    std::vector<std::shared_ptr<const Session>> sessions;
    {
        std::lock_guard lock(mutex_);
        for (const auto& [id, session] : sessions_) sessions.push_back(session);
    }
    Json out = Json::array();
    for (const auto& session : sessions) out.push_back(info(*session));
    return Outcome::ok(std::move(out));
}

Outcome Registry::replay(const std::string& id) {
    auto session = find(id);
    if (!session) return unknown(id);
    auto snapshot = session->replay->take();
    std::string data;
    platform::base64_append(data, snapshot.bytes);
    Json answer{{"dataB64", std::move(data)}, {"exited", snapshot.ended}};
    if (snapshot.exit && snapshot.exit->signal) answer["signal"] = snapshot.exit->signal;
    else if (snapshot.exit) answer["code"] = snapshot.exit->code;
    return Outcome::ok(answer);
}

Outcome Registry::set_paused(const std::string& id, bool paused) {
    auto session = find(id);
    if (!session) return unknown(id);
    session->master->set_paused(paused);
    return Outcome::ok();
}

Outcome Registry::pause(const std::string& id) { return set_paused(id, true); }
Outcome Registry::resume(const std::string& id) { return set_paused(id, false); }

}  // namespace nolvi::pty
