#include "host/server.hpp"

#include "agent/pane_files.hpp"
#include "bridge/headless.hpp"
#include "bridge/lines.hpp"
#include "host/catalogue.hpp"
#include "host/connect.hpp"
#include "host/file_catalogue.hpp"
#include "host/history_module.hpp"
#include "host/stream.hpp"
#include "platform/base64.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace nolvi::host {

namespace {

using bridge::Json;
using platform::Descriptor;
using namespace std::chrono_literals;

// A host started for a client that never came ends after this.
constexpr auto first_client_limit = 10s;
// How long either side of a hand-over waits for the other's next word.
constexpr auto hand_over_limit = 30s;
constexpr std::size_t event_bytes_per_write = 1u << 20;
constexpr const char* another_host = "another session host runs";

void log(const std::string& line) { std::fprintf(stderr, "[nolvi-host] %s\n", line.c_str()); }

class Wake {
public:
    Wake() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
    void poke() {
        std::uint64_t one = 1;
        [[maybe_unused]] auto ignored = ::write(fd_.get(), &one, sizeof one);
    }
    void clear() {
        std::uint64_t count;
        [[maybe_unused]] auto ignored = ::read(fd_.get(), &count, sizeof count);
    }
    int fd() const { return fd_.get(); }

private:
    Descriptor fd_;
};

// One connection: a reader thread that dispatches its calls, a writer thread
// that sends answers first and then events, so that a client busy with a
// flood of output still gets its answers and the reader never waits on it.
struct Client {
    Descriptor fd;
    bridge::EventQueue events{event_bytes_per_write};
    std::mutex mutex;
    std::condition_variable changed;
    std::string answers;  // lines waiting, each with its line feed
    bool events_ready = false;
    bool closing = false;
    std::thread reader, writer;
    std::atomic<int> ended{0};  // threads that have ended

    explicit Client(Descriptor connection) : fd(std::move(connection)) {
        events.on_ready([this] { set([&] { events_ready = true; }); });
    }

    void answer(const std::string& line) {
        set([&] { answers += line + "\n"; });
    }

    // No more calls: the writer sends what is left and stops.
    void stop() {
        events.close();
        set([&] { closing = true; });
    }

    template <typename F>
    void set(F change) {
        std::lock_guard lock(mutex);
        change();
        changed.notify_one();
    }
};

// Every event reaches every attached client. Without one, output lives on in
// the sessions' replays alone.
class Fanout final : public bridge::EventSink {
public:
    explicit Fanout(Wake& wake) : wake_(wake) {}

    void attach(std::shared_ptr<Client> client) {
        std::lock_guard lock(mutex_);
        clients_.push_back(std::move(client));
    }
    void detach(const Client* client) {
        std::lock_guard lock(mutex_);
        std::erase_if(clients_, [&](const auto& c) { return c.get() == client; });
    }

    void emit(bridge::Event event) override {
        std::vector<std::shared_ptr<Client>> clients;
        {
            std::lock_guard lock(mutex_);
            clients = clients_;
        }
        // A session that ended may leave the host with nothing to do.
        if (event.name == "pty:exit") wake_.poke();
        for (std::size_t i = 0; i + 1 < clients.size(); ++i) clients[i]->events.emit(event);
        if (!clients.empty()) clients.back()->events.emit(std::move(event));
    }

private:
    Wake& wake_;
    std::mutex mutex_;
    std::vector<std::shared_ptr<Client>> clients_;
};

void join(Client& client) {
    if (client.reader.joinable()) client.reader.join();
    if (client.writer.joinable()) client.writer.join();
}

Json parse_line(std::string_view line) { return Json::parse(line, nullptr, false); }

bool send_line(int fd, const Json& value) { return write_all(fd, bridge::to_line(value) + "\n"); }

// Binds a listening socket at `path` (replacing what is there), readable and
// writable by this user alone.
Descriptor listen_at(const std::string& path, std::string& error) {
    Descriptor fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    ::unlink(path.c_str());
    // Never, even for a moment, a socket that others may open; the folder is
    // private as well.
    mode_t old = ::umask(0177);
    bool bound = fd && ::bind(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::umask(old);
    if (!bound || ::listen(fd.get(), 64) != 0) {
        error = "failed to listen at " + path + ": " + platform::os_error(errno);
        return Descriptor();
    }
    return fd;
}

class Server {
public:
    explicit Server(const ServerOptions& options)
        : options_(options), fanout_(wake_),
          sessions_(add_session_commands(dispatcher_, fanout_, pty::Readers::several)) {
        add_folder_commands(dispatcher_);
        add_history_module(dispatcher_, options.files_module);
    }

    // Takes the lock and the socket (and the sessions of the host before,
    // when asked to) and reports; the exit status when this host does not serve.
    std::optional<int> start();
    bool open(std::string& error);
    int run();

private:
    struct TakeOver {
        std::shared_ptr<Client> client;
        std::unique_ptr<LineReader> reader;
    };

    Hello own_hello() const { return {protocol, "nolvi-host", options_.version, ::getpid(), false, {}}; }
    bool take_sessions(std::string& error);
    [[noreturn]] void leave_sessions(const std::string& why);
    // Tells the client that started this host that it serves, or why not.
    void report(const std::string& text);
    void accept_client();
    void read_calls(const std::shared_ptr<Client>& client);
    void write_out(Client& client);
    void end_clients();
    void reap_clients();
    void hand_over(TakeOver taker);

    ServerOptions options_;
    Wake wake_;
    Fanout fanout_;  // outlives the sessions, which emit into it
    bridge::Dispatcher dispatcher_;
    Sessions sessions_;
    std::mutex dispatching_;  // calls run one at a time, whichever client sent them
    Descriptor lock_, listener_;

    std::mutex mutex_;
    std::vector<std::shared_ptr<Client>> clients_;
    std::optional<TakeOver> take_over_;
};

std::optional<int> Server::start() {
    std::string error;
    if (open(error)) {
        report("ok");
        return std::nullopt;
    }
    // A host that is already there serves the client that started this one.
    bool other = error == another_host;
    log(other ? "another session host runs; leaving it be" : error);
    report(other ? "ok" : "error: " + error);
    return other ? 0 : 1;
}

bool Server::open(std::string& error) {
    const auto& place = options_.place;
    lock_.reset(::open(place.lock().c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!lock_) {
        error = "failed to open " + place.lock() + ": " + platform::os_error(errno);
        return false;
    }
    if (::flock(lock_.get(), LOCK_EX | LOCK_NB) != 0) {
        if (!options_.take_over) {
            error = another_host;
            return false;
        }
        lock_.reset();  // the host that holds it passes it on
        if (!take_sessions(error)) return false;
    }
    listener_ = listen_at(place.socket(), error);
    if (!listener_) return false;
    sessions_.registry->resume();
    // Hooks that ran while no host watched have written their files already;
    // agents that keep running report to this host from now on.
    if (auto folder = agent::hook_folder(); folder && std::filesystem::is_directory(*folder))
        if (auto why = sessions_.watch->watch(*folder)) log("failed to watch the hook folder: " + *why);
    return true;
}

// The receiving side of the hand-over (see protocol.hpp). The sessions arrive
// suspended; they read on only once the old host has let go of them.
bool Server::take_sessions(std::string& error) {
    int connect_error = 0;
    auto fd = connect_socket(options_.place.socket(), connect_error);
    if (!fd) {
        error = "failed to reach the session host to take over: " + platform::os_error(connect_error);
        return false;
    }
    Hello hello = own_hello();
    hello.take_over = true;
    if (!write_all(fd.get(), hello_line(hello) + "\n")) {
        error = "the session host went away during the hand-over";
        return false;
    }
    LineReader reader(fd.get());
    std::size_t received = 0;
    for (;;) {
        auto line = reader.next(hand_over_limit);
        Json value = line ? parse_line(*line) : Json();
        if (!value.is_object()) {
            error = "the session host stopped handing its sessions over";
            if (received > 0) leave_sessions(error);
            return false;
        }
        auto& fds = reader.received();
        if (value.contains("sessions")) {
            if (!fds.empty()) lock_ = std::move(fds.front());
            break;
        }
        const Json& session = value["session"];
        if (fds.size() < 2 || !session.is_object()) leave_sessions("the session host handed over a session without its terminal");
        pty::Registry::Handed handed{session["info"], platform::base64_decode(session.value("keptB64", "")).bytes,
                                     session.value("end", std::uint64_t{0}), std::move(fds[0]),
                                     session.value("pid", -1), std::move(fds[1])};
        fds.erase(fds.begin(), fds.begin() + 2);
        ++received;
        try {
            auto adopted = sessions_.registry->adopt(std::move(handed));
            if (!adopted.is_ok()) log("failed to take over a session: " + adopted.error());
        } catch (const std::exception& e) {
            log(std::string("failed to take over a session: ") + e.what());
        }
    }
    if (!send_line(fd.get(), {{"taken", received}})) leave_sessions("the session host went away during the hand-over");
    auto line = reader.next(hand_over_limit);
    Json done = line ? parse_line(*line) : Json();
    if (!done.is_object() || !done.contains("handed")) leave_sessions("the session host kept its sessions");
    log("took over " + std::to_string(received) + " sessions");
    if (!lock_) log("failed to take over the lock: none came with the sessions");
    return true;
}

// Once terminals have arrived, a hand-over that goes wrong leaves them to the
// old host: these copies must not touch them, not even to hang them up on the
// way out.
void Server::leave_sessions(const std::string& why) {
    log(why + "; leaving the sessions to it");
    report("error: " + why);
    std::fflush(stderr);
    _exit(1);
}

void Server::report(const std::string& text) {
    if (options_.ready_fd < 0) return;
    write_all(options_.ready_fd, text + "\n");
    ::close(options_.ready_fd);
    options_.ready_fd = -1;
}

int Server::run() {
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTERM);
    sigaddset(&stop, SIGINT);
    Descriptor signals(::signalfd(-1, &stop, SFD_CLOEXEC));
    const auto started = std::chrono::steady_clock::now();
    bool attached_once = false;
    for (;;) {
        reap_clients();
        std::optional<TakeOver> taker;
        bool no_client;
        {
            std::lock_guard lock(mutex_);
            taker.swap(take_over_);
            no_client = clients_.empty();
        }
        if (taker) {
            hand_over(std::move(*taker));
            continue;
        }
        int timeout = -1;
        if (no_client) {
            // Nobody is left to see the ended sessions, nor to resume what
            // a window paused: output must not hold up a program meanwhile.
            sessions_.registry->forget_ended();
            sessions_.registry->unpause_all();
            if (!sessions_.registry->has_running()) {
                auto left = std::chrono::ceil<std::chrono::milliseconds>(first_client_limit -
                                                                         (std::chrono::steady_clock::now() - started));
                if (attached_once || left.count() <= 0) {
                    log("no session and no client left; ending");
                    return 0;
                }
                timeout = static_cast<int>(left.count());
            }
        }
        pollfd fds[3] = {{listener_.get(), POLLIN, 0}, {wake_.fd(), POLLIN, 0}, {signals.get(), POLLIN, 0}};
        if (::poll(fds, 3, timeout) < 0 && errno != EINTR) {
            log("failed to wait: " + platform::os_error(errno));
            return 1;
        }
        if (fds[2].revents) {
            log("asked to stop; ending every session");
            end_clients();
            sessions_.registry->kill_all();
            return 0;
        }
        if (fds[1].revents) wake_.clear();
        if (fds[0].revents) {
            accept_client();
            attached_once = true;
        }
    }
}

void Server::accept_client() {
    Descriptor fd(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (!fd) return;
    // The folder already keeps others out; this holds even if its mode was changed.
    if (!peer_is_same_user(fd.get())) {
        log("refused a connection from another user");
        return;
    }
    auto client = std::make_shared<Client>(std::move(fd));
    std::lock_guard lock(mutex_);
    clients_.push_back(client);
    client->writer = std::thread([this, c = client.get()] {
        write_out(*c);
        ++c->ended;
        wake_.poke();
    });
    client->reader = std::thread([this, client] {
        read_calls(client);
        ++client->ended;
        wake_.poke();
    });
}

void Server::read_calls(const std::shared_ptr<Client>& client) {
    auto reader = std::make_unique<LineReader>(client->fd.get());
    bool greeted = false;
    while (auto line = reader->next()) {
        if (auto hello = read_hello(*line)) {
            Hello own = own_hello();
            if (hello->take_over) {
                client->stop();
                std::lock_guard lock(mutex_);
                take_over_ = TakeOver{client, std::move(reader)};
                return;
            }
            if (hello->protocol != protocol)
                own.error = "this session host speaks protocol " + std::to_string(protocol) + ", the client " +
                            std::to_string(hello->protocol);
            client->answer(hello_line(own));
            if (!own.error.empty()) break;
            if (!greeted) fanout_.attach(client);
            greeted = true;
            continue;
        }
        if (!greeted) {
            Hello own = own_hello();
            own.error = "a session host expects a hello first";
            client->answer(hello_line(own));
            break;
        }
        std::lock_guard lock(dispatching_);
        bridge::dispatch_line(dispatcher_, *line, [client](std::string answer) { client->answer(answer); });
    }
    fanout_.detach(client.get());
    client->stop();
}

void Server::write_out(Client& c) {
    std::vector<bridge::Event> batch;
    std::string out;
    for (;;) {
        bool closing;
        out.clear();
        {
            std::unique_lock lock(c.mutex);
            c.changed.wait(lock, [&] { return !c.answers.empty() || c.events_ready || c.closing; });
            out.swap(c.answers);
            closing = c.closing;
            c.events_ready = false;  // set again by an emit that finds the queue empty
        }
        batch.clear();
        if (!closing) c.events.drain(batch, event_bytes_per_write);
        for (const auto& e : batch) {
            out += bridge::event_line(e.name, e.payload);
            out += '\n';
        }
        if (!out.empty() && !write_all(c.fd.get(), out)) {
            // The peer is gone: its reader wakes and ends too.
            ::shutdown(c.fd.get(), SHUT_RDWR);
            break;
        }
        // Leases end once the bytes are in the socket: a session's reader
        // waits for a client that does not read.
        bool more = !batch.empty();
        batch.clear();
        if (closing) break;
        if (more) c.set([&] { c.events_ready = true; });
    }
    // Whatever is still queued is dropped now, which frees its readers.
    c.events.close();
    c.events.drain(batch, SIZE_MAX);
    batch.clear();
}

void Server::end_clients() {
    std::vector<std::shared_ptr<Client>> clients;
    {
        std::lock_guard lock(mutex_);
        clients.swap(clients_);
    }
    for (auto& client : clients) {
        fanout_.detach(client.get());
        client->stop();
        if (client->fd) ::shutdown(client->fd.get(), SHUT_RDWR);
        join(*client);
    }
}

void Server::reap_clients() {
    std::vector<std::shared_ptr<Client>> ended;
    {
        std::lock_guard lock(mutex_);
        std::erase_if(clients_, [&](const auto& client) {
            if (client->ended < 2) return false;
            ended.push_back(client);
            return true;
        });
    }
    for (auto& client : ended) join(*client);
}

// The sending side of the hand-over (see protocol.hpp). Every other client is
// let go first: they reach the new host once it serves.
void Server::hand_over(TakeOver taker) {
    {
        std::lock_guard lock(mutex_);
        std::erase(clients_, taker.client);
    }
    join(*taker.client);
    end_clients();
    const int fd = taker.client->fd.get();
    auto handed = sessions_.registry->suspend();
    bool sent = true;
    for (auto& session : handed) {
        Json line{{"session", {{"info", session.info}, {"keptB64", platform::base64_encode(session.kept)},
                               {"end", session.end}, {"pid", session.pid}}}};
        sent = sent && send_with_descriptors(fd, bridge::to_line(line), {session.master.get(), session.process.get()});
    }
    sent = sent && send_with_descriptors(fd, bridge::to_line({{"sessions", handed.size()}}), {lock_.get()});
    auto answer = sent ? taker.reader->next(hand_over_limit) : std::nullopt;
    Json taken = answer ? parse_line(*answer) : Json();
    if (taken.is_object() && taken.value("taken", std::size_t{0}) == handed.size() &&
        send_line(fd, {{"handed", handed.size()}})) {
        log("handed " + std::to_string(handed.size()) + " sessions to a newer host; ending");
        std::fflush(stderr);
        // Our copies of the terminals close with the process; the sessions
        // are the new host's now and nothing here may hang them up.
        _exit(0);
    }
    log("failed to hand the sessions over; carrying on");
    sessions_.registry->resume();
}

}  // namespace

int serve(const ServerOptions& options) {
    Server server(options);
    if (auto status = server.start()) return *status;
    return server.run();
}

}  // namespace nolvi::host
