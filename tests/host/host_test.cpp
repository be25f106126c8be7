// The session host as a program: real nolvi-host processes in a temporary
// home, reached through `nolvi-host --stdio` (as a window on another machine
// would) and through the window's own link, with real children on real
// terminals.
#include "build_info.hpp"
#include "host/connect.hpp"
#include "host/link.hpp"
#include "host/protocol.hpp"
#include "platform/base64.hpp"
#include "support/headless_client.hpp"
#include "support/temp_home.hpp"
#include "support/waiting.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <regex>
#include <string>
#include <thread>
#include <vector>

using namespace nolvi;
using namespace std::chrono_literals;
using test::built_program;
using test::eventually;
using test::HeadlessClient;
using test::Json;
namespace fs = std::filesystem;

namespace {

// A process that exists and has not ended (a zombie has).
bool running(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    std::getline(stat, text);
    auto close = text.rfind(')');
    return close != std::string::npos && text[close + 2] != 'Z' && text[close + 2] != 'X';
}

pid_t parent_of(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    std::getline(stat, text);
    return std::stoi(text.substr(text.rfind(')') + 4));
}

// The session hosts serving this test's runtime folder.
std::vector<pid_t> hosts() {
    std::vector<pid_t> out;
    const std::string wanted = std::string("XDG_RUNTIME_DIR=") + std::getenv("XDG_RUNTIME_DIR");
    for (const auto& entry : fs::directory_iterator("/proc")) {
        auto name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream comm(entry.path() / "comm");
        std::string command;
        std::getline(comm, command);
        if (!command.starts_with("nolvi-host")) continue;
        std::ifstream environ(entry.path() / "environ");
        std::string item;
        while (std::getline(environ, item, '\0'))
            if (item == wanted && running(std::stoi(name))) out.push_back(std::stoi(name));
    }
    return out;
}

std::string decode(const Json& text) { return platform::base64_decode(text.get<std::string>()).bytes; }

// A client through `nolvi-host --stdio`, greeted.
struct Client {
    HeadlessClient io;
    Json hello;

    explicit Client(const std::string& binary = built_program("nolvi-host"), int protocol = host::protocol)
        : io({}, binary, {"--stdio"}) {
        hello = io.raw(host::hello_line({protocol, "test", build_info::version, 0, false, {}}), nullptr);
    }
    pid_t host() const { return hello["hello"]["pid"].get<pid_t>(); }

    std::string spawn(const std::string& script) {
        auto answer = io.call("pty_spawn", {{"label", "t"}, {"cwd", ""}, {"command", "sh"}, {"args", {"-c", script}},
                                            {"rows", 24}, {"cols", 80}});
        EXPECT_TRUE(answer.ok) << answer.error;
        return answer.ok ? answer.value["id"].get<std::string>() : "";
    }
    void type(const std::string& id, const std::string& text) {
        EXPECT_TRUE(io.call("pty_write", {{"id", id}, {"dataB64", platform::base64_encode(text)}}).ok);
    }
    // What this client has seen of the session, and the byte count at its end.
    std::pair<std::string, std::uint64_t> output(const std::string& id) {
        std::string bytes;
        std::uint64_t end = 0;
        for (const auto& e : io.events())
            if (e["event"] == "pty:data" && e["payload"]["id"] == id) {
                bytes += decode(e["payload"]["dataB64"]);
                end = e["payload"]["end"];
            }
        return {bytes, end};
    }
    bool shows(const std::string& id, const std::string& text) {
        return eventually([&] { return output(id).first.find(text) != std::string::npos; });
    }
};

class HostProgram : public ::testing::Test {
protected:
    test::TempHome home;

    // Every host of this home ends with the test, and its sessions with it.
    void TearDown() override {
        for (pid_t pid : hosts()) ::kill(pid, SIGTERM);
        EXPECT_TRUE(eventually([] { return hosts().empty(); }, 5s));
        for (pid_t pid : hosts()) ::kill(pid, SIGKILL);
    }
};

TEST_F(HostProgram, KeepsSessionsWhileNoClientIsAttachedAndEndsWhenNothingIsLeft) {
    auto first = std::make_unique<Client>();
    const pid_t host = first->host();
    // Detached: not ours, in no session or group of ours, with no terminal.
    EXPECT_NE(parent_of(host), ::getpid());
    EXPECT_NE(::getsid(host), ::getsid(0));
    EXPECT_NE(::getpgid(host), ::getpgrp());
    EXPECT_EQ(fs::read_symlink("/proc/" + std::to_string(host) + "/fd/0"), "/dev/null");
    auto folder = fs::path(home.path()) / "run" / "nolvi";
    EXPECT_EQ(fs::status(folder).permissions(), fs::perms::owner_all);
    EXPECT_EQ(fs::status(folder / "host.sock").permissions(), fs::perms::owner_read | fs::perms::owner_write);

    const std::string id = first->spawn("echo started; exec cat");
    ASSERT_TRUE(first->shows(id, "started\r\n"));
    EXPECT_EQ(first->io.finish(), 0);
    std::this_thread::sleep_for(300ms);
    ASSERT_TRUE(running(host));

    Client second;
    EXPECT_EQ(second.host(), host);
    auto list = second.io.call("pty_list");
    ASSERT_EQ(list.value.size(), 1u);
    EXPECT_EQ(list.value[0]["id"], id);
    auto replay = second.io.call("pty_replay", {{"id", id}}).value;
    EXPECT_EQ(decode(replay["dataB64"]), "started\r\n");
    EXPECT_EQ(replay["start"], 0);
    const std::uint64_t end = replay["end"];
    EXPECT_EQ(end, 9u);
    // A client that holds the output up to a count asks for what follows it.
    auto tail = second.io.call("pty_replay", {{"id", id}, {"from", end - 3}}).value;
    EXPECT_EQ(decode(tail["dataB64"]), "d\r\n");
    EXPECT_EQ(tail["start"], end - 3);
    EXPECT_EQ(tail["gap"], false);
    // A window drawing its panes' last screens first asks for the newest
    // bytes, then for the older ones up to where those started.
    auto newest = second.io.call("pty_replay", {{"id", id}, {"last", 4}}).value;
    EXPECT_EQ(decode(newest["dataB64"]), "ed\r\n");
    EXPECT_EQ(newest["start"], end - 4);
    auto older = second.io.call("pty_replay", {{"id", id}, {"from", 0}, {"to", newest["start"]}}).value;
    EXPECT_EQ(decode(older["dataB64"]), "start");
    EXPECT_EQ(older["end"], end - 4);

    second.type(id, "typed\n");
    ASSERT_TRUE(second.shows(id, "typed\r\ntyped\r\n"));
    auto [bytes, after] = second.output(id);
    EXPECT_EQ(after, end + bytes.size()) << "offsets carry on across clients";

    EXPECT_TRUE(second.io.call("pty_kill_all").ok);
    EXPECT_EQ(second.io.finish(), 0);
    EXPECT_TRUE(eventually([&] { return !running(host); }));
}

// A window that paused a session and went away must not leave its program
// blocked on a full terminal while nobody is attached.
TEST_F(HostProgram, APauseEndsWithTheLastClient) {
    std::string id;
    std::uint64_t paused = 0;
    {
        Client window;
        id = window.spawn("exec yes");
        ASSERT_TRUE(eventually([&] { return window.output(id).second > 100000; }));
        EXPECT_TRUE(window.io.call("pty_pause", {{"id", id}}).ok);
        std::this_thread::sleep_for(200ms);
        paused = window.io.call("pty_replay", {{"id", id}}).value["end"];
        std::this_thread::sleep_for(200ms);
        ASSERT_EQ(window.io.call("pty_replay", {{"id", id}}).value["end"], paused);
        // The session keeps the host running after the window is gone.
    }
    std::this_thread::sleep_for(300ms);
    Client next;
    EXPECT_TRUE(eventually([&] { return next.io.call("pty_replay", {{"id", id}}).value["end"].get<std::uint64_t>() > paused + 100000; }));
}

TEST_F(HostProgram, TurnsAwayAnotherProtocolAndCallsBeforeTheHello) {
    Client keeper;  // keeps the host there between the cases
    struct Case {
        const char* name;
        std::string line;
        std::string error;
    };
    const Case cases[] = {
        {"a newer protocol", host::hello_line({host::protocol + 1, "test", "9.9.9", 0, false, {}}),
         "this session host speaks protocol " + std::to_string(host::protocol) + ", the client " +
             std::to_string(host::protocol + 1)},
        {"a call first", R"({"id":null,"cmd":"pty_list","args":{}})", "a session host expects a hello first"},
    };
    for (const auto& c : cases) {
        HeadlessClient io({}, built_program("nolvi-host"), {"--stdio"});
        Json answer = io.raw(c.line, nullptr);
        EXPECT_EQ(answer["err"], c.error) << c.name;
        EXPECT_EQ(answer["hello"]["protocol"], host::protocol) << c.name;
        EXPECT_EQ(io.finish(), 0) << c.name << ": the host closes the connection";
    }
}

TEST_F(HostProgram, StoppingTheHostEndsItsSessions) {
    Client client;
    const std::string id = client.spawn("echo $$; exec sleep 1000");
    std::smatch pid;
    ASSERT_TRUE(eventually([&] {
        auto text = client.output(id).first;
        return std::regex_search(text, pid, std::regex("(\\d+)\r\n"));
    }));
    const pid_t child = std::stoi(pid[1]);
    ASSERT_TRUE(running(child));
    ::kill(client.host(), SIGTERM);
    EXPECT_TRUE(eventually([&] { return !running(client.host()) && !running(child); }));
}

// A newer host takes the live terminals over: the same processes, the same
// ids, the output before and after with no byte lost or doubled, and the old
// host gone.
TEST_F(HostProgram, AnOlderHostHandsItsSessionsToANewerOne) {
    Client old(built_program("nolvi-host-previous"));
    ASSERT_EQ(old.hello["hello"]["version"], "0.0.1");
    const std::string id = old.spawn("echo $$; exec cat");
    ASSERT_TRUE(old.shows(id, "\r\n"));  // its pid: typing goes to cat from now on
    old.type(id, "one\n");
    ASSERT_TRUE(old.shows(id, "one\r\none\r\n")) << old.output(id).first;
    auto [before, end] = old.output(id);
    const pid_t child = std::stoi(before);
    const pid_t old_host = old.host();
    // Another session writes all through the hand-over.
    const std::string flow = old.spawn(
        "i=0; while [ $i -lt 3000 ]; do echo $i; i=$((i+1)); [ $((i % 100)) = 0 ] && sleep 0.02; done; exec sleep 1000");
    ASSERT_TRUE(old.shows(flow, "200\r\n"));

    Client current;  // its bridge finds a host of another version, and has it replaced
    EXPECT_EQ(current.hello["hello"]["version"], build_info::version);
    EXPECT_NE(current.host(), old_host);
    EXPECT_TRUE(eventually([&] { return !running(old_host); }));
    EXPECT_EQ(old.io.finish(), 0) << "the old host's client is let go";

    auto list = current.io.call("pty_list").value;
    ASSERT_EQ(list.size(), 2u);
    EXPECT_TRUE(list[0]["id"] == id || list[1]["id"] == id);
    auto replay = current.io.call("pty_replay", {{"id", id}}).value;
    EXPECT_EQ(decode(replay["dataB64"]), before);
    EXPECT_EQ(replay["end"], end);
    EXPECT_TRUE(running(child));
    current.type(id, "two\n");
    ASSERT_TRUE(current.shows(id, "two\r\ntwo\r\n"));
    EXPECT_EQ(current.output(id).second, end + 10);

    std::string expected;
    for (int i = 0; i < 3000; ++i) expected += std::to_string(i) + "\r\n";
    ASSERT_TRUE(current.shows(flow, "2999\r\n"));
    auto whole = current.io.call("pty_replay", {{"id", flow}}).value;
    EXPECT_TRUE(decode(whole["dataB64"]) == expected) << "no byte lost or doubled at the hand-over";
    EXPECT_EQ(whole["end"], expected.size());
}

// After an update that brought only the window, the host program at hand is
// the older one: nothing can take the sessions over, and the older host,
// which speaks the same protocol, serves on.
TEST_F(HostProgram, WithoutAHostProgramOfItsVersionTheClientKeepsTheOlderHost) {
    Client old(built_program("nolvi-host-previous"));
    const std::string id = old.spawn("exec sleep 1000");
    EXPECT_EQ(host::program_version(built_program("nolvi-host-previous")), "0.0.1");
    auto attach = host::attach_to_host(built_program("nolvi-host-previous"), "test", build_info::version, {});
    ASSERT_TRUE(attach.attached) << attach.error;
    EXPECT_EQ(attach.attached->host.pid, old.host());
    EXPECT_EQ(attach.attached->host.version, "0.0.1");
    EXPECT_EQ(old.io.call("pty_list").value[0]["id"], id);
}

TEST_F(HostProgram, AnotherUserIsRefusedAndServedNothing) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to connect as another user";
    Client owner;
    // Open the folder and the socket to everyone: only the peer check is left.
    auto folder = fs::path(home.path()) / "run" / "nolvi";
    fs::permissions(home.path(), fs::perms::all);
    fs::permissions(fs::path(home.path()) / "run", fs::perms::all);
    fs::permissions(folder, fs::perms::all);
    fs::permissions(folder / "host.sock", fs::perms::all);
    const std::string socket = (folder / "host.sock").string();
    const std::string hello = host::hello_line({host::protocol, "intruder", build_info::version, 0, false, {}}) + "\n";
    pid_t pid = ::fork();
    if (pid == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) _exit(3);
        int error = 0;
        auto fd = host::connect_socket(socket, error);
        if (!fd) _exit(2);
        if (!host::write_all(fd.get(), hello)) _exit(0);
        // The end of the stream (or its reset: our hello went unread), and nothing before it.
        char byte;
        ssize_t n = ::read(fd.get(), &byte, 1);
        _exit(n == 0 || (n < 0 && errno == ECONNRESET) ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: served something, 2: could not connect, 3: could not change user";
    EXPECT_TRUE(eventually([&] {
        return home.read("run/nolvi/host.log").find("refused a connection from another user") != std::string::npos;
    }));
    EXPECT_TRUE(owner.io.call("pty_list").ok) << "the owner is still served";
}

TEST(HostPlace, TheFolderIsOneOnlyThisUserMayEnter) {
    test::TempHome home;
    const std::string run = home.path() + "/run";
    const std::string folder = run + "/nolvi";
    struct Case {
        const char* name;
        std::function<void()> prepare;
        std::string error;
    };
    const Case cases[] = {
        {"made when missing", [] {}, ""},
        {"kept when private", [&] { fs::create_directory(folder); fs::permissions(folder, fs::perms::owner_all); }, ""},
        {"open to others", [&] { fs::create_directory(folder); fs::permissions(folder, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec); },
         "refusing " + folder + ": others may enter it"},
        {"a link to a private folder", [&] { fs::create_directory(run + "/elsewhere"); fs::permissions(run + "/elsewhere", fs::perms::owner_all); fs::create_directory_symlink(run + "/elsewhere", folder); },
         "refusing " + folder + ": not a folder"},
        {"a file", [&] { std::ofstream(folder) << "x"; }, "refusing " + folder + ": not a folder"},
    };
    for (const auto& c : cases) {
        fs::remove_all(folder);
        fs::remove_all(run + "/elsewhere");
        c.prepare();
        auto place = host::host_place();
        EXPECT_EQ(place.folder, folder) << c.name;
        EXPECT_EQ(place.error, c.error) << c.name;
        if (c.error.empty()) {
            EXPECT_EQ(fs::status(folder).permissions(), fs::perms::owner_all) << c.name;
        }
    }
    if (::geteuid() == 0) {
        fs::remove_all(folder);
        fs::create_directory(folder);
        fs::permissions(folder, fs::perms::owner_all);
        ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
        EXPECT_EQ(host::host_place().error, "refusing " + folder + ": owned by another user");
    }
}

TEST(HostPlace, WithoutARuntimeFolderAFolderOfTheUserInTheTemporaryFolder) {
    test::TempHome home;
    const char* saved = std::getenv("XDG_RUNTIME_DIR");
    std::string runtime = saved ? saved : "";
    ::unsetenv("XDG_RUNTIME_DIR");
    ::setenv("TMPDIR", home.path().c_str(), 1);
    auto place = host::host_place();
    ::unsetenv("TMPDIR");
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    EXPECT_EQ(place.folder, home.path() + "/nolvi-" + std::to_string(::geteuid()));
    EXPECT_EQ(place.error, "");
    EXPECT_EQ(place.socket(), place.folder + "/host.sock");
}

// The window's end: a link over the socket, with the window's event queue.
class WindowLink : public HostProgram {
protected:
    bridge::EventQueue events{64 * 1024};  // small, so that events wait in it
    std::unique_ptr<host::HostLink> link;
    pid_t host_pid = 0;

    void SetUp() override {
        auto attach = host::attach_to_host(built_program("nolvi-host"), "test", build_info::version, {});
        ASSERT_TRUE(attach.attached) << attach.error;
        host_pid = attach.attached->host.pid;
        platform::Descriptor out(::dup(attach.attached->fd.get()));
        link = std::make_unique<host::HostLink>(std::move(attach.attached->fd), std::move(out),
                                                std::move(attach.attached->reader), events, nullptr);
    }
    void TearDown() override {
        events.close();
        link.reset();
        HostProgram::TearDown();
    }

    // As the window's main loop, the events keep being taken while an answer
    // is on its way: they travel on the same stream before it.
    bridge::Outcome call(const std::string& cmd, const Json& args = Json::object()) {
        std::promise<bridge::Outcome> answer;
        auto future = answer.get_future();
        link->call(cmd, bridge::Json::parse(args.dump()), [&](bridge::Outcome o) { answer.set_value(std::move(o)); });
        while (future.wait_for(1ms) != std::future_status::ready) events.drain(taken, 16 * 1024);
        return future.get();
    }
    std::string spawn(const std::string& script) {
        auto out = call("pty_spawn", {{"label", "t"}, {"cwd", ""}, {"command", "sh"}, {"args", {"-c", script}},
                                      {"rows", 24}, {"cols", 80}});
        EXPECT_TRUE(out.is_ok()) << out.error();
        return out.is_ok() ? out.value()["id"].get<std::string>() : "";
    }
    std::vector<bridge::Event> drain() {
        events.drain(taken, 16 * 1024);
        return std::exchange(taken, {});
    }
    std::vector<bridge::Event> taken;  // by call(), for the next drain()
};

// A page that starts again asks for the replay while the child keeps
// writing: through the host and the link, the replay plus the output events
// the page keeps by their byte counts (as the page's output bus does) must
// be the output exactly, whichever of them arrives first.
TEST_F(WindowLink, NoByteIsDoubledOrLostAtTheSeamWhileOutputFlows) {
    const int lines = 30000;
    const std::string id = spawn("i=0; while [ $i -lt " + std::to_string(lines) + " ]; do echo $i; i=$((i+1)); done");
    std::string page;
    std::vector<std::pair<std::uint64_t, std::string>> since_asked;  // chunks that came while the replay was on its way
    std::optional<std::uint64_t> replayed;
    bool exited = false;
    auto receive = [&](const std::vector<bridge::Event>& batch) {
        for (const auto& e : batch) {
            auto payload = Json::parse(e.payload);
            if (e.name == "pty:exit") {
                exited = true;
                continue;
            }
            std::uint64_t end = payload.at("end");
            auto bytes = decode(payload.at("dataB64"));
            if (replayed && end <= *replayed) continue;  // in the replay
            page += bytes;
            since_asked.emplace_back(end, bytes);
        }
    };
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (!exited && std::chrono::steady_clock::now() < deadline) {
        auto batch = drain();
        receive(batch);
        if (!replayed && page.size() > 20000) {
            since_asked.clear();
            auto answer = call("pty_replay", {{"id", id}});
            ASSERT_TRUE(answer.is_ok());
            receive(drain());  // what call() took while it waited came before the answer
            replayed = answer.value()["end"].get<std::uint64_t>();
            page = platform::base64_decode(answer.value()["dataB64"].get<std::string>()).bytes;
            for (const auto& [end, bytes] : since_asked)
                if (end > *replayed) page += bytes;
        }
        if (batch.empty()) std::this_thread::sleep_for(1ms);
    }
    ASSERT_TRUE(exited);
    ASSERT_TRUE(replayed);
    std::string expected;
    for (int i = 0; i < lines; ++i) expected += std::to_string(i) + "\r\n";
    ASSERT_EQ(page.size(), expected.size());
    EXPECT_TRUE(page == expected);
}

// How a program ended reaches the window through the host, in the exit event
// and in a replay asked for afterwards.
TEST_F(WindowLink, HowAProgramEndedReachesTheWindow) {
    struct Case {
        const char* script;
        const char* field;
        int value;
    };
    for (auto [script, field, value] : {Case{"exit 3", "code", 3}, Case{"kill -TERM $$", "signal", SIGTERM}}) {
        SCOPED_TRACE(script);
        const std::string id = spawn(script);
        std::optional<Json> exit;
        ASSERT_TRUE(eventually([&] {
            for (const auto& e : drain())
                if (e.name == "pty:exit") exit = Json::parse(e.payload);
            return exit.has_value();
        }));
        EXPECT_EQ(exit->value(field, -1), value);
        auto replay = call("pty_replay", {{"id", id}});
        ASSERT_TRUE(replay.is_ok());
        EXPECT_EQ(replay.value().value("exited", false), true);
        EXPECT_EQ(replay.value().value(field, -1), value);
    }
}

// Back-pressure reaches the host: a paused session's reader stops there.
TEST_F(WindowLink, APausedSessionStopsReadingInTheHost) {
    const std::string id = spawn("exec yes");
    auto end_now = [&] {
        drain();
        return call("pty_replay", {{"id", id}}).value()["end"].get<std::uint64_t>();
    };
    ASSERT_TRUE(eventually([&] { return end_now() > 100000; }));
    ASSERT_TRUE(call("pty_pause", {{"id", id}}).is_ok());
    std::this_thread::sleep_for(100ms);
    auto paused = end_now();
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(end_now(), paused);
    ASSERT_TRUE(call("pty_resume", {{"id", id}}).is_ok());
    EXPECT_TRUE(eventually([&] { return end_now() > paused + 100000; }));
}

// The host killed under the window: each live session's pane hears that it
// ended and why, calls fail with that reason, and the next attach starts a
// new host.
TEST_F(WindowLink, AHostThatDiesEndsItsSessionsInTheWindow) {
    const std::string a = spawn("exec sleep 1000"), b = spawn("exec sleep 1000");
    ASSERT_EQ(::kill(host_pid, SIGKILL), 0);
    std::vector<std::string> ended;
    ASSERT_TRUE(eventually([&] {
        for (const auto& e : drain()) {
            Json payload = Json::parse(e.payload);
            if (e.name == "pty:exit" && payload.value("reason", "") == host::host_stopped) ended.push_back(payload["id"]);
        }
        return ended.size() == 2;
    }));
    std::sort(ended.begin(), ended.end());
    EXPECT_EQ(ended, (std::vector<std::string>{std::min(a, b), std::max(a, b)}));
    EXPECT_FALSE(link->alive());
    EXPECT_EQ(call("pty_list").error(), host::host_stopped);

    host::LocalHost local(built_program("nolvi-host"), {}, events);
    std::promise<bridge::Outcome> listed;
    local.call("pty_list", bridge::Json::object(), [&](bridge::Outcome o) { listed.set_value(std::move(o)); });
    auto answer = listed.get_future().get();
    ASSERT_TRUE(answer.is_ok()) << answer.error();
    EXPECT_EQ(answer.value(), bridge::Json::array());
}

}  // namespace
