// Other machines over ssh: a real OpenSSH server on the loopback, started by
// the test with its own host key, a throwaway client key and a home of its
// own for the "remote" account (the current user, with HOME and
// XDG_RUNTIME_DIR set by the server), reached by `nolvi --headless --machine`
// through the user's real ssh, given the test's client config by
// NOLVI_SSH_CONFIG.
#include "host/file_catalogue.hpp"
#include "host/history_module.hpp"
#include "host/protocol.hpp"
#include "platform/base64.hpp"
#include "remote/ssh.hpp"
#include "support/headless_client.hpp"
#include "support/temp_home.hpp"
#include "support/waiting.hpp"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

using namespace nolvi;
using namespace std::chrono_literals;
using test::built_program;
using test::eventually;
using test::HeadlessClient;
using test::Json;
namespace fs = std::filesystem;

namespace {

constexpr const char* machine = "testbox";

constexpr const char* installed_files[] = {"nolvi-host", "nolvi-hook", "nolvi-host-files.so"};

int run(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid;
    if (::posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

unsigned short free_port() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    ::close(fd);
    return ntohs(address.sin_port);
}

bool port_open(unsigned short port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool open = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return open;
}

void write_file(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::vector<pid_t> children_named(pid_t parent, const std::string& name) {
    std::vector<pid_t> out;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        auto pid = entry.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
        auto stat = read_file(entry.path() / "stat");
        auto close = stat.rfind(')');
        if (close == std::string::npos) continue;
        auto comm = stat.substr(stat.find('(') + 1, close - stat.find('(') - 1);
        if (comm == name && std::stoi(stat.substr(close + 4)) == parent) out.push_back(std::stoi(pid));
    }
    return out;
}

// The processes whose environment holds `item`.
std::vector<pid_t> processes_with(const std::string& item) {
    std::vector<pid_t> out;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        auto pid = entry.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos || std::stoi(pid) == ::getpid()) continue;
        std::ifstream environ(entry.path() / "environ");
        std::string each;
        while (std::getline(environ, each, '\0'))
            if (each == item) out.push_back(std::stoi(pid));
    }
    return out;
}

class Sshd {
public:
    explicit Sshd(const fs::path& folder) : folder_(folder), port_(free_port()) {
        fs::create_directories(remote_home() / "run");
        fs::permissions(remote_home() / "run", fs::perms::owner_all);
        // The server refuses a private key others may read.
        run({"ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", (folder_ / "host_key").string()});
        run({"ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", (folder_ / "client_key").string()});
        fs::copy_file(folder_ / "client_key.pub", folder_ / "authorized_keys");
        write_file(folder_ / "sshd_config",
                   "Port " + std::to_string(port_) + "\nListenAddress 127.0.0.1\nHostKey " + (folder_ / "host_key").string() +
                       "\nAuthorizedKeysFile " + (folder_ / "authorized_keys").string() +
                       "\nPidFile none\nUsePAM no\nStrictModes no\nPasswordAuthentication no\n"
                       "KbdInteractiveAuthentication no\nPubkeyAuthentication yes\nPermitRootLogin prohibit-password\n"
                       "SetEnv HOME=" + remote_home().string() + " XDG_RUNTIME_DIR=" + (remote_home() / "run").string() + "\n");
        auto host_key = read_file(folder_ / "host_key.pub");
        known_host_line_ = "[127.0.0.1]:" + std::to_string(port_) + " " + host_key.substr(0, host_key.rfind(' '));
        write_file(folder_ / "known_hosts", known_host_line_ + "\n");
        write_file(folder_ / "ssh_config",
                   std::string("Host ") + machine + "\n  HostName 127.0.0.1\n  Port " + std::to_string(port_) +
                       "\n  User " + ::getpwuid(::geteuid())->pw_name + "\n  IdentityFile " +
                       (folder_ / "client_key").string() + "\n  IdentitiesOnly yes\n  IdentityAgent none\n"
                       "  UserKnownHostsFile " + (folder_ / "known_hosts").string() + "\n  GlobalKnownHostsFile /dev/null\n");
        // sshd run by root wants its privilege separation folder.
        if (::geteuid() == 0) fs::create_directories("/run/sshd");
        start();
    }
    ~Sshd() {
        stop();
        // The machine's host and its sessions end with the test.
        for (pid_t pid : processes_with("HOME=" + remote_home().string())) ::kill(pid, SIGKILL);
    }

    void start() {
        // Its log goes to a file: its sessions outlive it, and must not hold
        // the test's output open.
        std::string binary = "/usr/sbin/sshd", config = (folder_ / "sshd_config").string(),
                    log = (folder_ / "sshd.log").string();
        char* argv[] = {binary.data(), const_cast<char*>("-D"), const_cast<char*>("-f"), config.data(),
                        const_cast<char*>("-E"), log.data(), nullptr};
        ASSERT_EQ(::posix_spawn(&pid_, argv[0], nullptr, nullptr, argv, environ), 0);
        ASSERT_TRUE(eventually([&] { return port_open(port_); }, 10s)) << "sshd did not start";
    }
    void stop() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

    fs::path remote_home() const { return folder_ / "remote"; }
    std::string client_config() const { return (folder_ / "ssh_config").string(); }
    void forget_host_key() { write_file(folder_ / "known_hosts", ""); }
    // The host, its history module and the hook program, as a user who
    // installed Nolvi there has them.
    void install_host() {
        fs::create_directories(remote_home() / ".local/bin");
        for (const char* name : installed_files)
            fs::copy_file(built_program(name), installed(name), fs::copy_options::overwrite_existing);
    }
    fs::path installed(const char* name) const { return remote_home() / ".local/bin" / name; }

private:
    fs::path folder_;
    unsigned short port_;
    std::string known_host_line_;
    pid_t pid_ = -1;
};

std::string decode(const Json& text) { return platform::base64_decode(text.get<std::string>()).bytes; }

class RemoteMachine : public ::testing::Test {
protected:
    test::TempHome home;
    Sshd sshd{fs::path(home.path()) / "sshd"};

    std::unique_ptr<HeadlessClient> open() {
        return std::make_unique<HeadlessClient>(std::vector<std::string>{"NOLVI_SSH_CONFIG=" + sshd.client_config()},
                                                "", std::vector<std::string>{"--headless", "--machine", machine});
    }
    static std::vector<Json> states(HeadlessClient& client) {
        std::vector<Json> out;
        for (const auto& e : client.events())
            if (e["event"] == "machine:state") out.push_back(e["payload"]);
        return out;
    }
    static bool reached(HeadlessClient& client, const std::string& state, std::size_t times = 1) {
        return client.wait_events([&](const std::vector<Json>& events) {
            std::size_t seen = 0;
            for (const auto& e : events) seen += e["event"] == "machine:state" && e["payload"]["state"] == state;
            return seen >= times;
        });
    }
    static std::string output(HeadlessClient& client, const std::string& id) {
        std::string bytes;
        for (const auto& e : client.events())
            if (e["event"] == "pty:data" && e["payload"]["id"] == id) bytes += decode(e["payload"]["dataB64"]);
        return bytes;
    }
    static std::string spawn(HeadlessClient& client, const std::string& script) {
        auto answer = client.call("pty_spawn", {{"label", "t"}, {"cwd", ""}, {"command", "sh"}, {"args", {"-c", script}},
                                                {"rows", 24}, {"cols", 80}},
                                  60s);
        EXPECT_TRUE(answer.ok) << answer.error;
        if (!answer.ok) return "";
        EXPECT_EQ(answer.value["machine"], machine);
        return answer.value["id"].get<std::string>();
    }
};

TEST_F(RemoteMachine, ASessionRunsOnTheMachineAndEchoesTyping) {
    sshd.install_host();
    auto client = open();
    auto id = spawn(*client, "echo \"home=$HOME user=$(id -un)\"; read line; echo \"got $line\"");
    ASSERT_TRUE(eventually([&] { return output(*client, id).find("home=") != std::string::npos; }));
    EXPECT_NE(output(*client, id).find("home=" + sshd.remote_home().string() + " user=" + ::getpwuid(::geteuid())->pw_name),
              std::string::npos);
    ASSERT_TRUE(client->call("pty_write", {{"id", id}, {"dataB64", platform::base64_encode("typed\r")}}).ok);
    EXPECT_TRUE(eventually([&] { return output(*client, id).find("got typed") != std::string::npos; }))
        << output(*client, id);
    EXPECT_TRUE(client->wait_events([&](const std::vector<Json>& events) {
        for (const auto& e : events)
            if (e["event"] == "pty:exit" && e["payload"]["id"] == id) return e["payload"]["machine"] == machine;
        return false;
    }));
    EXPECT_EQ(states(*client).back()["state"], "connected");
}

// The connection drops while a session prints: once back, what it printed
// meanwhile arrives, and no line twice.
TEST_F(RemoteMachine, AfterADroppedConnectionTheOutputArrivesExactlyOnce) {
    sshd.install_host();
    auto client = open();
    auto id = spawn(*client, "i=0; while [ $i -lt 300 ]; do echo line$i; i=$((i+1)); sleep 0.01; done; sleep 0.5");
    ASSERT_TRUE(eventually([&] { return output(*client, id).find("line20\r\n") != std::string::npos; }));
    for (pid_t ssh : children_named(client->pid(), "ssh")) ::kill(ssh, SIGKILL);
    ASSERT_TRUE(reached(*client, "reconnecting"));
    ASSERT_TRUE(reached(*client, "connected", 2));
    ASSERT_TRUE(eventually([&] { return output(*client, id).find("line299\r\n") != std::string::npos; }));
    std::string expected;
    for (int i = 0; i < 300; ++i) expected += "line" + std::to_string(i) + "\r\n";
    EXPECT_EQ(output(*client, id), expected);
}

// A machine out of reach long enough for its session to print more than it
// keeps: the window is told how many bytes are gone, then gets the rest.
TEST_F(RemoteMachine, AGapLargerThanWhatTheMachineKeepsIsReported) {
    sshd.install_host();
    auto client = open();
    auto id = spawn(*client, "echo started; sleep 2; head -c 3000000 /dev/zero | tr '\\0' x; echo; echo done; sleep 60");
    ASSERT_TRUE(eventually([&] { return output(*client, id).find("started") != std::string::npos; }));
    sshd.stop();
    for (pid_t ssh : children_named(client->pid(), "ssh")) ::kill(ssh, SIGKILL);
    ASSERT_TRUE(reached(*client, "reconnecting"));
    // Meanwhile the session prints on over there, more than its host keeps.
    std::this_thread::sleep_for(4s);
    sshd.start();
    ASSERT_TRUE(client->call("machine_retry", {{"machine", machine}}).ok);
    ASSERT_TRUE(eventually([&] { return output(*client, id).find("done") != std::string::npos; }, 30s));
    std::uint64_t lost = 0;
    for (const auto& e : client->events())
        if (e["event"] == "pty:gap" && e["payload"]["id"] == id) lost = e["payload"]["lostBytes"];
    // Every byte is either shown or counted as lost.
    EXPECT_GT(lost, 0u);
    EXPECT_EQ(output(*client, id).size() + lost, std::string("started\r\n").size() + 3000000 + 2 + std::string("done\r\n").size())
        << "shown " << output(*client, id).size() << ", lost " << lost;
}

// A conversation held on the machine: the window's history, search and usage
// asked of that machine find it and its cost; asked without a machine, this
// computer's (empty) history answers.
TEST_F(RemoteMachine, TheMachinesConversationsAnswerWithItsHistory) {
    sshd.install_host();
    std::ifstream fixture(std::string(NOLVI_HISTORY_FIXTURES) +
                          "/claude/daaain__deep-manifest__a7da6a22-facc-4fcd-8bab-f83c87862004.head17.jsonl");
    write_file(sshd.remote_home() / ".claude/projects/-src-deep-manifest/a7da6a22.jsonl",
               {std::istreambuf_iterator<char>(fixture), {}});
    auto client = open();
    const Json on_machine = {{"machine", machine}};

    auto listed = client->call("list_all_conversations", on_machine, 60s);
    ASSERT_TRUE(listed.ok) << listed.error;
    ASSERT_EQ(listed.value.size(), 1u);
    EXPECT_EQ(listed.value[0]["session_id"], "a7da6a22");
    EXPECT_EQ(listed.value[0]["cwd"], "/src/deep-manifest");

    auto first_words = listed.value[0]["first_message"].get<std::string>().substr(0, 12);
    auto hits = client->call("search_conversations", {{"machine", machine}, {"query", first_words}});
    ASSERT_TRUE(hits.ok) << hits.error;
    ASSERT_FALSE(hits.value.empty());
    EXPECT_EQ(hits.value[0]["session_id"], "a7da6a22");

    auto usage = client->call("compute_usage_stats", on_machine);
    ASSERT_TRUE(usage.ok) << usage.error;
    EXPECT_DOUBLE_EQ(usage.value["total"]["cost_usd"].get<double>(), 0.08306375);
    auto stats = client->call("claude_session_stats",
                              {{"machine", machine}, {"cwd", "/src/deep-manifest"}, {"sessionId", "a7da6a22"}});
    ASSERT_TRUE(stats.ok) << stats.error;
    EXPECT_DOUBLE_EQ(stats.value["cost_usd"].get<double>(), 0.08306375);

    // An unknown machine is said so, at once.
    auto elsewhere = client->call("list_all_conversations", {{"machine", "elsewhere"}});
    EXPECT_EQ(elsewhere.error, "no machine elsewhere was added");
}

TEST_F(RemoteMachine, AnUnknownHostKeyIsRefusedWithItsReason) {
    sshd.install_host();
    sshd.forget_host_key();
    auto client = open();
    ASSERT_TRUE(reached(*client, "failed"));
    auto state = states(*client).back();
    EXPECT_EQ(state["error"], std::string("The host key of ") + machine +
                                  " is not known yet. Connect once with `ssh " + machine +
                                  "` in a terminal to check and accept it, then try again.");
    EXPECT_EQ(state["canInstall"], false);
    auto answer = client->call("pty_list");
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.error, state["error"]);
}

// Without the host, with a host that cannot start for a missing library (as
// one built by an older Nolvi), or without the hook program or history module
// beside it, the machine fails at once, never reconnecting, and is offered
// the install, which puts all three there; history then answers through the
// module.
TEST_F(RemoteMachine, AMachineWithoutTheProgramsIsOfferedTheInstallWhichWorks) {
    auto refused = [&](const std::string& error) {
        auto client = open();
        EXPECT_TRUE(reached(*client, "failed"));
        for (const auto& state : states(*client)) EXPECT_NE(state["state"], "reconnecting") << error;
        auto state = states(*client).back();
        EXPECT_EQ(state["error"], error);
        EXPECT_EQ(state["canInstall"], true);
        return client;
    };
    sshd.install_host();
    fs::remove(sshd.installed("nolvi-hook"));
    refused(std::string("Nolvi's hook program is not installed on ") + machine + " beside its session host.");
    sshd.install_host();
    fs::remove(sshd.installed("nolvi-host-files.so"));
    refused(std::string("Nolvi's history module is not installed on ") + machine + " beside its session host.");
    write_file(sshd.installed("nolvi-host-files.so"), "");
    write_file(sshd.installed("nolvi-host"),
               "#!/bin/sh\necho 'nolvi-host: error while loading shared libraries: libsimdjson.so.14: cannot open shared "
               "object file: No such file or directory' >&2\nexit 127\n");
    refused(std::string("Nolvi's session host on ") + machine +
            " cannot start: it needs libsimdjson.so.14, which is not installed there. Installing this Nolvi's host, which "
            "needs no such library, mends it.");

    fs::remove_all(sshd.remote_home() / ".local");
    auto client = refused(std::string("Nolvi's session host is not installed on ") + machine + ".");
    ASSERT_TRUE(client->call("machine_install", {{"machine", machine}}).ok);
    ASSERT_TRUE(reached(*client, "connected")) << states(*client).back().dump();
    for (const char* name : installed_files) {
        auto installed = sshd.installed(name);
        EXPECT_EQ(read_file(installed), read_file(built_program(name))) << name;
        EXPECT_TRUE((fs::status(installed).permissions() & fs::perms::owner_exec) != fs::perms::none) << name;
    }
    auto id = spawn(*client, "echo installed and running");
    EXPECT_TRUE(eventually([&] { return output(*client, id).find("installed and running") != std::string::npos; }));
    auto listed = client->call("list_all_conversations", {{"machine", machine}}, 60s);
    ASSERT_TRUE(listed.ok) << listed.error;
    EXPECT_EQ(listed.value, Json::array());
}

// A history module that does not load (here not a shared object at all)
// takes history away, not sessions: a shell runs, the folder commands answer,
// and each history command says why, naming the machine.
TEST_F(RemoteMachine, AHostWhoseHistoryModuleDoesNotLoadStillServesSessions) {
    sshd.install_host();
    write_file(sshd.installed("nolvi-host-files.so"), std::string(4096, 'x'));
    auto client = open();
    auto id = spawn(*client, "echo sessions still run");
    EXPECT_TRUE(eventually([&] { return output(*client, id).find("sessions still run") != std::string::npos; }));
    auto folder = client->call("folder_exists", {{"machine", machine}, {"path", sshd.remote_home().string()}});
    ASSERT_TRUE(folder.ok) << folder.error;
    EXPECT_EQ(folder.value, true);
    for (const char* name : {"list_all_conversations", "compute_usage_stats"}) {
        auto answer = client->call(name, {{"machine", machine}});
        EXPECT_FALSE(answer.ok) << name;
        EXPECT_EQ(answer.error, std::string("History on ") + machine + " cannot load nolvi-host-files.so: " +
                                    sshd.installed("nolvi-host-files.so").string() + ": invalid ELF header")
            << name;
    }
}

// An agent on the machine runs the hook program installed there, as Claude
// Code does (the event as JSON on standard input, the pane in NOLVI_PANE_ID):
// the machine's host sees the pane's files change and the window hears it,
// with the machine named, and can read the pane's state there.
TEST_F(RemoteMachine, TheMachinesHooksReportItsPanesState) {
    sshd.install_host();
    auto client = open();
    // Panes started there without a folder start in its home.
    auto home = client->call("default_cwd", {{"machine", machine}}, 60s);
    EXPECT_EQ(home.value, sshd.remote_home().string()) << home.error;
    auto settings = client->call("ensure_nolvi_hook_settings", {{"machine", machine}});
    ASSERT_TRUE(settings.ok) << settings.error;
    auto folder = sshd.remote_home() / ".claude/nolvi";
    EXPECT_EQ(settings.value, (folder / "hook-settings.json").string());
    EXPECT_NE(read_file(folder / "hook-settings.json").find((sshd.remote_home() / ".local/bin/nolvi-hook").string()),
              std::string::npos);
    auto id = spawn(*client, R"(read go; printf '%s' '{"hook_event_name":"Notification","message":"Approve the plan?"}' | )"
                             R"("$HOME/.local/bin/nolvi-hook"; echo reported; sleep 30)");
    ASSERT_TRUE(client->call("pty_write", {{"id", id}, {"dataB64", platform::base64_encode("\r")}}).ok);
    ASSERT_TRUE(client->wait_events([&](const std::vector<Json>& events) {
        for (const auto& e : events)
            if (e["event"] == "pane:state" && e["payload"]["id"] == id && e["payload"]["state"] == "needs_input")
                return e["payload"]["machine"] == machine && e["payload"]["detail"] == "Approve the plan?";
        return false;
    })) << output(*client, id);
    auto state = client->call("read_pane_state", {{"paneId", id}, {"machine", machine}});
    ASSERT_TRUE(state.ok) << state.error;
    EXPECT_EQ(state.value["state"], "needs_input");
    EXPECT_EQ(state.value["detail"], "Approve the plan?");
}

// Keys typed while the connection is down reach the session once it is back,
// after the output it printed meanwhile; too many to keep, none of them go.
TEST_F(RemoteMachine, KeysTypedWhileReconnectingGoOnceBackOrNotAtAll) {
    sshd.install_host();
    auto client = open();
    auto id = spawn(*client, "while read line; do echo \"got $line\"; done");
    auto other = spawn(*client, "while read line; do echo \"got $line\"; done");
    auto type = [&](const std::string& who, const std::string& keys) {
        return client->call("pty_write", {{"id", who}, {"dataB64", platform::base64_encode(keys)}}, 60s);
    };
    ASSERT_TRUE(type(id, "first\r").ok);
    ASSERT_TRUE(eventually([&] { return output(*client, id).find("got first") != std::string::npos; }));
    sshd.stop();
    for (pid_t ssh : children_named(client->pid(), "ssh")) ::kill(ssh, SIGKILL);
    ASSERT_TRUE(reached(*client, "reconnecting"));
    // Held keys are answered once sent, so they are typed from threads of their own.
    std::thread typing([&] { EXPECT_TRUE(type(id, "held\r").ok); });
    std::thread partly([&] { EXPECT_FALSE(type(other, "x-first\r").ok); });
    std::this_thread::sleep_for(200ms);
    auto flood = type(other, std::string(13000, 'x'));
    EXPECT_FALSE(flood.ok);
    EXPECT_EQ(flood.error, std::string("the keys typed while ") + machine + " was out of reach were not sent");
    sshd.start();
    ASSERT_TRUE(client->call("machine_retry", {{"machine", machine}}).ok);
    typing.join();
    partly.join();
    ASSERT_TRUE(eventually([&] { return output(*client, id).find("got held") != std::string::npos; }, 30s));
    EXPECT_EQ(output(*client, id).find("got held"), output(*client, id).rfind("got held"));
    EXPECT_TRUE(client->wait_events([&](const std::vector<Json>& events) {
        for (const auto& e : events)
            if (e["event"] == "pty:unsent") return e["payload"]["id"] == other && e["payload"]["machine"] == machine;
        return false;
    }));
    ASSERT_TRUE(type(other, "after\r").ok);
    ASSERT_TRUE(eventually([&] { return output(*client, other).find("got after") != std::string::npos; }));
    EXPECT_EQ(output(*client, other).find('x'), std::string::npos) << output(*client, other);
}

}  // namespace

TEST(SshDestination, OnlyAnAccountAndAHostPass) {
    struct Case {
        const char* destination;
        bool ok;
    };
    for (auto [destination, ok] : std::initializer_list<Case>{
             {"build", true},
             {"me@build.example.org", true},
             {"me@[::1]", true},
             {"me@10.0.0.2:22", true},
             {"", false},
             {"-oProxyCommand=touch /tmp/x", false},
             {"me@host;reboot", false},
             {"$(reboot)", false},
             {"me@host name", false},
             {"me@host\nname", false},
             {"`reboot`", false},
             {"me@host'", false},
         })
        EXPECT_EQ(!remote::check_destination(destination).has_value(), ok) << destination;
    EXPECT_TRUE(remote::check_destination(std::string(300, 'a')).has_value());
}

// A window routes by the list of file commands: each one must have its
// command on the machine that answers.
TEST(FileCommands, EveryOneListedIsServed) {
    bridge::Dispatcher dispatcher;
    host::add_file_commands(dispatcher);
    for (std::string_view name : host::file_commands)
        EXPECT_THROW(dispatcher.add({std::string(name), {}, [](const bridge::Args&) { return bridge::Outcome::ok(); }}),
                     std::logic_error)
            << name << " is listed but not served";
}

// What the loader says when the module does not load, in the words a user
// reads: the library to install, or the module to put back.
TEST(HistoryModule, ALoadFailureIsToldInWords) {
    const std::string module = "/home/u/.local/bin/nolvi-host-files.so";
    const std::string start(host::history_error_start);
    struct Case {
        std::string load_error, words;
    } cases[] = {
        {"libsimdjson.so.14: cannot open shared object file: No such file or directory",
         start + "needs libsimdjson.so.14, which is not installed (on Debian 12: apt install libsimdjson14 libicu72)."},
        {"libicuuc.so.72: cannot open shared object file: No such file or directory",
         start + "needs libicuuc.so.72, which is not installed (on Debian 12: apt install libsimdjson14 libicu72)."},
        {module + ": cannot open shared object file: No such file or directory",
         start + "needs nolvi-host-files.so beside nolvi-host: install Nolvi's session host there again."},
        {module + ": invalid ELF header", start + "cannot load nolvi-host-files.so: " + module + ": invalid ELF header"},
        {"/lib/x86_64-linux-gnu/libstdc++.so.6: version `GLIBCXX_3.4.30' not found (required by " + module + ")",
         start + "cannot load nolvi-host-files.so: /lib/x86_64-linux-gnu/libstdc++.so.6: version `GLIBCXX_3.4.30' not found "
                 "(required by " + module + ")"},
    };
    for (const auto& c : cases) EXPECT_EQ(host::history_unavailable(c.load_error), c.words) << c.load_error;
}
