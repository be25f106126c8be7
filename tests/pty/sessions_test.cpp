// Terminal sessions in-process: real children on real pseudo-terminals,
// driven through the registry the catalogue uses, with the pumps' events
// recorded.
#include "platform/base64.hpp"
#include "pty/sessions.hpp"
#include "recorder.hpp"
#include "support/temp_home.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <fstream>
#include <random>
#include <regex>
#include <sstream>
#include <thread>

using namespace nolvi;
using nolvi::test::Recorded;
using nolvi::test::Recorder;

namespace {

// Returns n bytes drawn from a Mersenne Twister seeded with `seed`, keeping the low eight bits of
// each draw, so a test gets the same data on every run and any byte value, including zero and
// newline, can turn up.
std::string random_bytes(std::size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::string out(n, '\0');
    for (auto& c : out) c = static_cast<char>(gen() & 0xff);
    return out;
}

// Binary mode keeps every byte as given; the stream is a temporary, so it is closed and flushed at
// the end of this statement, before any child spawned afterwards reads the file.
void write_file(const std::string& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
}

// What this kernel answers to a byte written into a pseudo-terminal whose
// other side nothing holds open: empty when it takes it, else the error.
std::string write_into_abandoned_terminal() {
    // The master is non-blocking so that the write below fails at once instead of waiting; grantpt
    // and unlockpt must succeed before the peer side can be opened.
    int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    EXPECT_GE(master, 0);
    EXPECT_EQ(grantpt(master), 0);
    EXPECT_EQ(unlockpt(master), 0);
    // TIOCGPTPEER opens the peer side straight from the master; closing it at once leaves nothing
    // holding the terminal, the state an exited child leaves behind.
    int slave = ioctl(master, TIOCGPTPEER, O_RDWR | O_NOCTTY | O_CLOEXEC);
    EXPECT_GE(slave, 0);
    close(slave);
    // errno is read in the same expression as the failed write, before close can overwrite it.
    std::string answer = ::write(master, "x", 1) == 1 ? "" : std::strerror(errno);
    close(master);
    return answer;
}

// Each test gets its own temporary home, a Recorder that keeps every event, and a registry that
// emits into it; members are destroyed in reverse order, so the registry goes first while the
// recorder and home it uses still exist.
class Sessions : public ::testing::Test {
protected:
    test::TempHome home;
    Recorder events;
    pty::Registry sessions{events};

    // Every session spawned here has the label "label"; an empty cwd and 24 by 80 are the defaults
    // the tests below rely on.
    bridge::Outcome spawn_raw(const std::string& command, std::vector<std::string> args, const std::string& cwd = "",
                              std::uint16_t rows = 24, std::uint16_t cols = 80) {
        return sessions.spawn({"label", cwd, command, std::move(args), rows, cols});
    }

    // Spawns `sh -c script` and returns the session id.
    std::string sh(const std::string& script, const std::string& cwd = "") {
        // On failure the test is marked failed and an empty id is returned, so later calls with it
        // are answered as an unknown session rather than crashing.
        auto out = spawn_raw("sh", {"-c", script}, cwd);
        EXPECT_TRUE(out.is_ok()) << (out.is_ok() ? "" : out.error());
        return out.is_ok() ? out.value()["id"].get<std::string>() : "";
    }

    // The registry takes base64 text, so raw bytes are encoded here; a failed ASSERT only leaves
    // this helper, not the calling test.
    void write(const std::string& id, std::string_view bytes) {
        auto out = sessions.write(id, platform::base64_encode(bytes));
        ASSERT_TRUE(out.is_ok()) << out.error();
    }

    // Keeps only this session's events, in the order the recorder received them.
    std::vector<Recorded> events_of(const std::string& id) {
        std::vector<Recorded> out;
        for (auto& e : events.events())
            if (e.id == id) out.push_back(e);
        return out;
    }

    // Answers null Json when the id is not in the list, which the tests use to check that a
    // session was removed.
    bridge::Json listed(const std::string& id) {
        const auto all = sessions.list().value();
        for (const auto& info : all)
            if (info["id"] == id) return info;
        return nullptr;
    }

    std::string path(const std::string& name) { return home.path() + "/" + name; }
};

TEST_F(Sessions, SpawnsAProgramByBareNameAndAnswersItsInfo) {
    auto out = spawn_raw("sh", {"-c", "printf ok"}, "", 30, 100);
    ASSERT_TRUE(out.is_ok()) << out.error();
    auto info = out.value();
    std::string id = info["id"];
    // The id has the textual form of a random (version 4) UUID.
    EXPECT_TRUE(std::regex_match(id, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")));
    // The answer echoes the request exactly, and the list later shows the same object.
    EXPECT_EQ(info, (bridge::Json{{"id", id}, {"label", "label"}, {"cwd", ""}, {"command", "sh"},
                                  {"args", {"-c", "printf ok"}}, {"rows", 30}, {"cols", 100}}));
    EXPECT_TRUE(events.wait_output(id, "ok"));
    EXPECT_EQ(listed(id), info);

    // Found on the child's search path only (the folder is not on ours).
    home.write(".local/bin/nolvi-probe", "#!/bin/sh\nprintf 'probe %s' \"$1\"\n");
    // Made executable so that the spawn can find and run it through the child's search path, which
    // puts the home's .local/bin first.
    chmod(path(".local/bin/nolvi-probe").c_str(), 0755);
    out = spawn_raw("nolvi-probe", {"x y"});
    ASSERT_TRUE(out.is_ok()) << out.error();
    EXPECT_TRUE(events.wait_output(out.value()["id"], "probe x y"));

    // Same label, different sessions.
    auto second = spawn_raw("sh", {"-c", "printf ok"}, "", 30, 100);
    // Identical requests still get distinct ids.
    EXPECT_NE(second.value()["id"], id);
}

TEST_F(Sessions, DataPayloadIsTheBareObjectOfIdEndAndBytes) {
    auto id = sh("printf x");
    ASSERT_TRUE(events.wait_exit(id));
    auto all = events_of(id);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].name, "pty:data");
    // "end" is the count of output bytes so far, 1 after the single x, and "eA==" is that x in
    // base64; with a single printf there is one data event before the exit.
    EXPECT_EQ(all[0].payload, R"({"id":")" + id + R"(","end":1,"dataB64":"eA=="})");
    auto head = pty::read_output_head(all[0].payload);
    ASSERT_TRUE(head);
    EXPECT_EQ(head->id, id);
    EXPECT_EQ(head->end, 1u);
    EXPECT_EQ(all[1].name, "pty:exit");
    EXPECT_EQ(all[1].payload, R"({"id":")" + id + R"(","code":0})");
}

// The exit notice says how the program ended, for the pane to say it too.
TEST_F(Sessions, ExitSaysHowTheProgramEnded) {
    struct Case {
        std::string script, tail;
    };
    // A normal exit reports "code"; a child killed by a signal reports "signal" with its number
    // instead, 15 for SIGTERM.
    const Case cases[] = {
        {"exit 3", R"(,"code":3})"},
        {"exit 0", R"(,"code":0})"},
        {"kill -TERM $$", R"(,"signal":15})"},
    };
    for (const auto& c : cases) {
        auto id = sh(c.script);
        ASSERT_TRUE(events.wait_exit(id)) << c.script;
        EXPECT_EQ(events_of(id).back().payload, R"({"id":")" + id + "\"" + c.tail) << c.script;
    }
}

TEST_F(Sessions, ChildSeesItsEnvironment) {
    // ScopedEnv sets the variables for this test only; the inherited NOLVI_PANE_ID must be
    // replaced in the child by the session id.
    test::ScopedEnv user("USER", "tester"), shell("SHELL", "/bin/sh"), pane("NOLVI_PANE_ID", "inherited");
    const std::string app_path = std::getenv("PATH");
    auto id = sh("printf '%s|' \"$NOLVI_PANE_ID\" \"$TERM\" \"$COLORTERM\" \"$HOME\" \"$USER\" \"$SHELL\" \"$PATH\"");
    ASSERT_TRUE(events.wait_exit(id));
    const std::string h = home.path();
    // The child's PATH is the home's tool folders and /usr/local/bin placed ahead of this
    // process's own PATH.
    EXPECT_EQ(events.output(id), id + "|xterm-256color|truecolor|" + h + "|tester|/bin/sh|" + h + "/.local/bin:" + h +
                                     "/.npm-global/bin:" + h + "/.bun/bin:" + h + "/.cargo/bin:" + h +
                                     "/.claude/local:/usr/local/bin:" + app_path + "|");
}

TEST_F(Sessions, WorkingFolderAsGivenElseTheProfileFolder) {
    std::filesystem::create_directories(path("project one"));
    struct Case {
        std::string cwd;
        std::string expected;
    };
    // A missing folder and a relative path both fall back to the home, yet the answered info still
    // reports the cwd exactly as given.
    const Case cases[] = {
        {"", home.path()},
        {path("project one"), path("project one")},
        {path("deleted/project"), home.path()},
        {"relative/nowhere", home.path()},
    };
    for (const auto& c : cases) {
        auto out = spawn_raw("sh", {"-c", "pwd"}, c.cwd);
        ASSERT_TRUE(out.is_ok()) << out.error();
        EXPECT_EQ(out.value()["cwd"], c.cwd);
        std::string id = out.value()["id"];
        ASSERT_TRUE(events.wait_exit(id));
        EXPECT_EQ(events.output(id), c.expected + "\r\n") << c.cwd;
    }
}

TEST_F(Sessions, AProgramThatCannotStartFailsAndRegistersNothing) {
    home.write("not-executable", "#!/bin/sh\n");
    std::filesystem::create_directories(path("bin/folder"));
    struct Case {
        std::string command;
        std::string error;
    };
    // Each failure is reported with the errno text of the failed start: a missing program or path
    // gives ENOENT, a non-executable file or a directory gives EACCES, and a path through a
    // regular file gives ENOTDIR.
    const Case cases[] = {
        {"nolvi-no-such-program", "spawn failed: No such file or directory"},
        {"", "spawn failed: No such file or directory"},
        {path("not-executable"), "spawn failed: Permission denied"},
        {path("bin/folder"), "spawn failed: Permission denied"},
        {path("missing/dir/prog"), "spawn failed: No such file or directory"},
        {path("not-executable/x"), "spawn failed: Not a directory"},
    };
    for (const auto& c : cases) {
        auto out = spawn_raw(c.command, {"arg"});
        ASSERT_FALSE(out.is_ok()) << c.command;
        EXPECT_EQ(out.error(), c.error) << c.command;
    }
    // A failed start leaves no listed session and emits no event.
    EXPECT_EQ(sessions.list().value(), bridge::Json::array());
    EXPECT_TRUE(events.events().empty());
}

TEST_F(Sessions, ChildStartsInANewSessionWithACleanSlate) {
    // State of ours that must not leak into the child: an ignored and a
    // blocked signal, and a descriptor without close-on-exec.
    auto old_pipe = signal(SIGPIPE, SIG_IGN);
    sigset_t block, old_mask;
    sigemptyset(&block);
    sigaddset(&block, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &block, &old_mask);
    int stray[2];
    ASSERT_EQ(pipe(stray), 0);
    auto id = sh("printf '%s:' $$; exec sleep 30");
    signal(SIGPIPE, old_pipe);
    pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
    close(stray[0]);
    close(stray[1]);

    // The child prints its pid followed by a colon; pop_back drops the colon.
    ASSERT_TRUE(events.wait_output(id, ":"));
    std::string pid = events.output(id);
    pid.pop_back();
    const std::string proc = "/proc/" + pid;
    // Waits until the shell has become sleep, so the checks below see the image after exec.
    ASSERT_TRUE(test::eventually([&] { return test::read_text(proc + "/comm") == "sleep\n"; }));
    // Right after exec the loader briefly holds a library open, so the
    // listing is read until it settles; a leaked descriptor never goes away.
    std::vector<std::string> fds;
    test::eventually([&] {
        fds.clear();
        for (const auto& entry : std::filesystem::directory_iterator(proc + "/fd")) fds.push_back(entry.path().filename());
        std::sort(fds.begin(), fds.end());
        return fds == std::vector<std::string>{"0", "1", "2"};
    });
    EXPECT_EQ(fds, (std::vector<std::string>{"0", "1", "2"}));
    auto status = test::read_text(proc + "/status");
    // All-zero masks mean the child neither blocks nor ignores any signal.
    EXPECT_NE(status.find("SigBlk:\t0000000000000000\n"), std::string::npos) << status;
    EXPECT_NE(status.find("SigIgn:\t0000000000000000\n"), std::string::npos) << status;
    // stat: pid (comm) state ppid pgrp session tty_nr tpgid
    std::istringstream stat(test::read_text(proc + "/stat"));
    std::string skip, ppid, pgrp, session, tty, tpgid;
    // The first three fields are skipped; comm here is "(sleep)", with no space, so whitespace
    // splitting keeps the later fields aligned.
    stat >> skip >> skip >> skip >> ppid >> pgrp >> session >> tty >> tpgid;
    EXPECT_EQ(ppid, std::to_string(getpid()));
    // The child leads its own process group and session, has a controlling terminal, and that
    // terminal's foreground group is the child's.
    EXPECT_EQ(pgrp, pid);
    EXPECT_EQ(session, pid);
    EXPECT_NE(tty, "0");
    EXPECT_EQ(tpgid, pid);  // the child's group owns the terminal
}

TEST_F(Sessions, WritesExactlyTheBytesGiven) {
    std::string every_byte;
    for (int b = 0; b < 256; ++b) every_byte.push_back(static_cast<char>(b));
    struct Case {
        std::string name;
        std::vector<std::string> writes;
    };
    const Case cases[] = {
        {"text", {"hello, terminal\r"}},
        {"utf8 split across writes", {"caf\xc3", "\xa9 \xe2\x82", "\xac"}},
        {"every byte value", {every_byte}},
        {"empty writes between", {"a", "", "b"}},
        {"one mebibyte paste", {random_bytes(1 << 20, 7)}},
    };
    for (const auto& c : cases) {
        std::string expected;
        for (const auto& w : c.writes) expected += w;
        const std::string out = path("written.bin");
        std::filesystem::remove(out);
        // Raw mode without echo passes bytes through untranslated and unechoed; R signals
        // readiness, and head copies exactly the expected count, so the exit means every byte
        // arrived.
        auto id = sh("stty raw -echo; printf R; head -c " + std::to_string(expected.size()) + " > '" + out + "'");
        ASSERT_TRUE(events.wait_output(id, "R")) << c.name;
        for (const auto& w : c.writes) write(id, w);
        ASSERT_TRUE(events.wait_exit(id)) << c.name;
        EXPECT_TRUE(test::read_text(out) == expected) << c.name;
        // An exited session stays listed until killed, so each case removes its own.
        sessions.kill(id);
    }
}

TEST_F(Sessions, BadBase64FailsBeforeAnythingIsWritten) {
    const std::string out = path("first.bin");
    auto id = sh("stty raw -echo; printf R; head -c 1 > '" + out + "'");
    ASSERT_TRUE(events.wait_output(id, "R"));
    struct Case {
        std::string text;
        std::string error;
    };
    const Case cases[] = {
        {"YQ", "Invalid padding"},
        {"Y", "Invalid input length."},
        {"YR==", "Invalid last symbol 82, offset 1."},
        {"YQ== ", "Invalid symbol 32, offset 4."},
    };
    for (const auto& c : cases) {
        // The error texts come from the base64 decoder, and the identical text for an unknown id
        // shows that the decoding runs before the session lookup.
        EXPECT_EQ(sessions.write(id, c.text).error(), c.error);
        // Decoding comes before the lookup.
        EXPECT_EQ(sessions.write("no-such-id", c.text).error(), c.error);
    }
    // Empty text is valid base64 and writes nothing, so head is still waiting for its one byte
    // when Z is sent.
    EXPECT_TRUE(sessions.write(id, "").is_ok());
    write(id, "Z");
    ASSERT_TRUE(events.wait_exit(id));
    EXPECT_EQ(test::read_text(out), "Z");
}

TEST_F(Sessions, UnknownIdsAndKillingTwice) {
    auto id = sh("sleep 30");
    // Killing twice and killing an id that never existed both succeed.
    ASSERT_TRUE(sessions.kill(id).is_ok());
    ASSERT_TRUE(sessions.kill(id).is_ok());
    EXPECT_TRUE(sessions.kill("never-spawned").is_ok());
    // After the kill, every other call answers "unknown session" followed by the id, the empty id
    // included.
    for (const std::string& unknown : {id, std::string("never-spawned"), std::string("")}) {
        EXPECT_EQ(sessions.write(unknown, "YQ==").error(), "unknown session " + unknown);
        EXPECT_EQ(sessions.resize(unknown, 10, 10).error(), "unknown session " + unknown);
        EXPECT_EQ(sessions.rename(unknown, "x").error(), "unknown session " + unknown);
        EXPECT_EQ(sessions.pause(unknown).error(), "unknown session " + unknown);
        EXPECT_EQ(sessions.resume(unknown).error(), "unknown session " + unknown);
    }
    // The session leaves the list at the kill, yet its exit event still arrives.
    ASSERT_TRUE(events.wait_exit(id));
    EXPECT_EQ(sessions.list().value(), bridge::Json::array());
}

TEST_F(Sessions, RenameKeepsIdSizeAndTerminal) {
    auto out = spawn_raw("cat", {}, "", 33, 111);
    ASSERT_TRUE(out.is_ok());
    std::string id = out.value()["id"];
    ASSERT_TRUE(sessions.rename(id, "renamed ✓").is_ok());
    auto info = out.value();
    info["label"] = "renamed ✓";
    EXPECT_EQ(listed(id), info);
    write(id, "after rename\n");
    // The terminal is in cooked mode, so the line appears twice: once as the terminal's echo, then
    // as cat's output.
    EXPECT_TRUE(events.wait_output(id, "after rename\r\nafter rename\r\n"));  // echo, then cat
}

TEST_F(Sessions, ResizeReachesTheChildButNotTheList) {
    auto out = spawn_raw("sh", {"-c", "stty size; read x; stty size"}, "", 24, 80);
    ASSERT_TRUE(out.is_ok());
    std::string id = out.value()["id"];
    ASSERT_TRUE(events.wait_output(id, "24 80\r\n"));
    // The child sees the new size, while the listed rows and cols keep the spawn values.
    ASSERT_TRUE(sessions.resize(id, 40, 100).is_ok());
    write(id, "\n");
    ASSERT_TRUE(events.wait_exit(id));
    // The bare CRLF in the middle is the echo of the newline written to unblock read.
    EXPECT_EQ(events.output(id), "24 80\r\n\r\n40 100\r\n");
    EXPECT_EQ(listed(id)["rows"], 24);
    EXPECT_EQ(listed(id)["cols"], 80);
}

TEST_F(Sessions, ALargeWriteArrivesInBoundedChunksInOrder) {
    const std::string data = random_bytes(20000, 11);
    write_file(path("data.bin"), data);
    // With -opost the terminal does not turn newlines into CRLF, so the output equals the file; dd
    // writes all 20000 bytes at once.
    auto id = sh("stty -opost; dd if='" + path("data.bin") + "' bs=20000 count=1 status=none");
    ASSERT_TRUE(events.wait_exit(id));
    auto all = events_of(id);
    // Each data event carries between 1 and 8192 bytes, so 20000 bytes need at least three, for
    // example 8192 + 8192 + 3616.
    ASSERT_GE(all.size(), 4u);  // at least three chunks and the exit
    std::string joined;
    for (std::size_t i = 0; i + 1 < all.size(); ++i) {
        EXPECT_EQ(all[i].name, "pty:data");
        EXPECT_GE(all[i].bytes.size(), 1u);
        EXPECT_LE(all[i].bytes.size(), 8192u);
        joined += all[i].bytes;
    }
    EXPECT_EQ(all.back().name, "pty:exit");
    EXPECT_TRUE(joined == data);
}

TEST_F(Sessions, AnExitedChildStaysListedUntilKilled) {
    auto id = sh("exit 3");
    ASSERT_TRUE(events.wait_exit(id));
    EXPECT_FALSE(listed(id).is_null());
    // Input is answered as the terminal answers it (kernels differ), at once;
    // the size can still be set.
    auto late = sessions.write(id, platform::base64_encode("x"));
    // The late write answers whatever this kernel answers for a terminal that nothing holds open:
    // success, or that same error text.
    EXPECT_EQ(late.is_ok() ? "" : late.error(), write_into_abandoned_terminal());
    EXPECT_TRUE(sessions.resize(id, 10, 10).is_ok());
    EXPECT_EQ(listed(id)["rows"], 24);
    sessions.kill(id);
    EXPECT_TRUE(listed(id).is_null());
}

TEST_F(Sessions, KillEndsTheOutputOnceAfterItsLastData) {
    struct Case {
        std::string name;
        std::string script;
    };
    // The cases cover output that never stops, a child that ignores the hang-up, and a detached
    // process that keeps the terminal open after the shell is gone.
    const Case cases[] = {
        {"flooding", "while :; do echo 0123456789abcdef; done"},
        {"ignores hang-up", "trap '' HUP; printf R; while :; do sleep 1; done"},
        {"leaves a process holding the terminal", "setsid sleep 3 & printf R; sleep 30"},
    };
    for (const auto& c : cases) {
        auto id = sh(c.script);
        // Waits for any event of this session, so that the kill lands while output is under way.
        ASSERT_TRUE(events.wait([&](const auto& all) {
            for (const auto& e : all)
                if (e.id == id) return true;
            return false;
        })) << c.name;
        sessions.kill(id);
        ASSERT_TRUE(events.wait_exit(id)) << c.name;
    }
    // Let any late event show up behind another session's whole life.
    auto barrier = sh("printf done");
    ASSERT_TRUE(events.wait_exit(barrier));
    std::map<std::string, int> exits;
    // Any event of a session, a second exit included, that comes after its first exit fails here.
    for (const auto& e : events.events()) {
        if (e.id == barrier) continue;
        EXPECT_EQ(exits[e.id], 0) << e.name << " after the exit of " << e.id;
        if (e.name == "pty:exit") ++exits[e.id];
    }
    EXPECT_EQ(exits.size(), 3u);
    // Every killed child must also have been reaped.
    EXPECT_TRUE(test::eventually([] { return test::children_of(getpid()).empty(); })) << "children left unreaped";
}

TEST_F(Sessions, PausedSessionHoldsItsOutputUntilResumed) {
    const std::string data = random_bytes(1 << 20, 5);
    write_file(path("big.bin"), data);
    const std::string done = path("done");
    // The child prints R, waits for a line, then sends 1 MiB and creates the done file only after
    // cat finishes.
    auto id = sh("stty -opost -echo; printf R; read x; cat '" + path("big.bin") + "'; touch '" + done + "'");
    ASSERT_TRUE(events.wait_output(id, "R"));
    ASSERT_TRUE(sessions.pause(id).is_ok());
    // Pausing twice succeeds, as does resuming twice below.
    ASSERT_TRUE(sessions.pause(id).is_ok());
    write(id, "\n");
    // Give the child time to fill the terminal; it must then be stuck.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(events.output(id), "R");
    EXPECT_FALSE(std::filesystem::exists(done));
    ASSERT_TRUE(sessions.resume(id).is_ok());
    ASSERT_TRUE(sessions.resume(id).is_ok());
    ASSERT_TRUE(events.wait_exit(id));
    EXPECT_TRUE(events.output(id) == "R" + data);
    EXPECT_TRUE(std::filesystem::exists(done));
}

// A transport that takes events only when asked, like a page that falls behind.
class SlowTransport final : public bridge::EventSink {
public:
    // Only stores the event under the lock; nothing is delivered until take is called.
    void emit(bridge::Event event) override {
        std::lock_guard lock(mutex_);
        held_.push_back(std::move(event));
    }

    // Counts decoded data bytes, not payload text, so it can be compared with the reader's byte
    // bound.
    std::size_t held_bytes() {
        std::lock_guard lock(mutex_);
        std::size_t n = 0;
        for (const auto& e : held_)
            if (e.name == "pty:data") n += decode(e).size();
        return n;
    }

    // Takes everything held (dropping it releases the reader); true once the exit came.
    bool take(std::string& output) {
        std::vector<bridge::Event> taken;
        {
            std::lock_guard lock(mutex_);
            // The held events are swapped out under the lock and decoded after it is released, so
            // emit is blocked only briefly.
            taken.swap(held_);
        }
        bool exited = false;
        for (const auto& e : taken) {
            if (e.name == "pty:data") output += decode(e);
            exited |= e.name == "pty:exit";
        }
        return exited;
    }

private:
    static std::string decode(const bridge::Event& e) {
        return platform::base64_decode(nlohmann::json::parse(e.payload).at("dataB64").get<std::string>()).bytes;
    }
    std::mutex mutex_;
    std::vector<bridge::Event> held_;
};

TEST(SessionOutput, AReaderStaysALittleAheadOfASlowTransportAndLosesNothing) {
    test::TempHome home;
    SlowTransport transport;
    pty::Registry sessions{transport};
    // 2 MiB is far more than the bound checked below, so the bound can only hold if the reader
    // stops reading.
    const std::string data = random_bytes(2 << 20, 9);
    write_file(home.path() + "/big.bin", data);
    auto out = sessions.spawn({"label", "", "sh", {"-c", "stty -opost -echo; cat big.bin"}, 24, 80});
    ASSERT_TRUE(out.is_ok()) << out.error();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // Bounded by what one session may have untaken (plus one read), not by
    // the output: the rest waits in the child.
    EXPECT_LE(transport.held_bytes(), (128u << 10) + 8192);
    EXPECT_GT(transport.held_bytes(), 0u);
    std::string output;
    // Each take empties the held events so that the reader goes on, until the exit event is among
    // those taken.
    ASSERT_TRUE(test::eventually([&] { return transport.take(output); }));
    EXPECT_TRUE(output == data) << output.size() << " of " << data.size() << " bytes";
    ASSERT_TRUE(sessions.kill(out.value()["id"].get<std::string>()).is_ok());
}

TEST_F(Sessions, KillingAPausedSessionStillEndsIt) {
    auto id = sh("while :; do echo 0123456789abcdef; done");
    ASSERT_TRUE(events.wait_output(id, "0123456789abcdef"));
    ASSERT_TRUE(sessions.pause(id).is_ok());
    sessions.kill(id);
    ASSERT_TRUE(events.wait_exit(id));
    auto all = events_of(id);
    EXPECT_EQ(all.back().name, "pty:exit");
    // A paused session still gets exactly one exit event, and it is the last one.
    EXPECT_EQ(std::count_if(all.begin(), all.end(), [](const Recorded& e) { return e.name == "pty:exit"; }), 1);
}

TEST_F(Sessions, InputQueuesWhileTheChildIsNotReading) {
    // The child reads nothing until told by a file, so a paste larger than
    // the terminal's input buffer has to wait without holding up the caller.
    const std::string data = random_bytes(256 << 10, 3);
    const std::string go = path("go"), out = path("late.bin");
    // The child polls for the go file before reading, so until then the written bytes can only
    // wait outside the child.
    auto id = sh("stty raw -echo; printf R; while [ ! -e '" + go + "' ]; do sleep 0.01; done; head -c " +
                 std::to_string(data.size()) + " > '" + out + "'");
    ASSERT_TRUE(events.wait_output(id, "R"));
    write(id, data.substr(0, 100000));
    // Both writes, 256 KiB in all, return while the child reads nothing, and the registry still
    // answers list meanwhile.
    write(id, data.substr(100000));
    EXPECT_TRUE(sessions.list().is_ok());  // the caller is free meanwhile
    // Creating the go file lets the child start reading; the result must be the whole paste, in
    // order.
    write_file(go, "");
    ASSERT_TRUE(events.wait_exit(id));
    EXPECT_TRUE(test::read_text(out) == data);
}

}  // namespace
