// Terminal commands and events through the real executable's JSON-lines
// transport.
#include "platform/base64.hpp"
#include "recorder.hpp"
#include "support/headless_client.hpp"
#include "support/temp_home.hpp"

#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

using nolvi::test::HeadlessClient;
using nolvi::test::Json;
using nolvi::test::TempHome;

namespace {

// Every key pty_spawn needs. The 24x80 size is what the tests later read back through stty.
Json spawn_args(const std::string& command, const std::vector<std::string>& args) {
    return {{"label", "pane"}, {"cwd", ""}, {"command", command}, {"args", args}, {"rows", 24}, {"cols", 80}};
}

// The decoded output of one session and whether it has ended.
struct Stream {
    std::string bytes;
    int exits = 0;
    // Set when a pty:data for the session comes after its pty:exit; SpawnWriteKillOverTheWire
    // expects this never to happen.
    bool data_after_exit = false;
};

// Rebuilds one session's output by decoding its chunks in order and checks each event's shape
// along the way. The wait helpers call it on every poll, so a malformed event fails the test even
// while it is still waiting.
Stream stream_of(const std::vector<Json>& events, const std::string& id) {
    Stream s;
    for (const auto& e : events) {
        if (e["payload"]["id"] != id) continue;
        if (e["event"] == "pty:exit") {
            // The id, and how the program ended when that is known.
            EXPECT_LE(e["payload"].size(), 2u);
            EXPECT_TRUE(e["payload"].size() == 1u || e["payload"].contains("code") || e["payload"].contains("signal"));
            ++s.exits;
        } else {
            EXPECT_EQ(e["event"], "pty:data");
            EXPECT_EQ(e["payload"].size(), 3u);
            s.data_after_exit = s.data_after_exit || s.exits > 0;
            // The end field is cumulative: chunks "ab" then "c" must carry 2 then 3, so a dropped
            // or reordered chunk shows up as a mismatch.
            s.bytes += nolvi::platform::base64_decode(e["payload"]["dataB64"].get<std::string>()).bytes;
            // Each chunk says where it ends in the session's output.
            EXPECT_EQ(e["payload"]["end"], s.bytes.size());
        }
    }
    return s;
}

// Searches the joined output, so a needle split across two chunks is still found.
bool wait_output(HeadlessClient& nolvi, const std::string& id, const std::string& needle) {
    return nolvi.wait_events([&](const auto& events) { return stream_of(events, id).bytes.find(needle) != std::string::npos; });
}

bool wait_exit(HeadlessClient& nolvi, const std::string& id) {
    return nolvi.wait_events([&](const auto& events) { return stream_of(events, id).exits > 0; });
}

}  // namespace

TEST(HeadlessSessions, SpawnWriteKillOverTheWire) {
    TempHome home;
    HeadlessClient nolvi;
    auto spawned = nolvi.call("pty_spawn", spawn_args("cat", {}));
    ASSERT_TRUE(spawned.ok) << spawned.error;
    const std::string id = spawned.value["id"];
    std::vector<std::string> keys;
    for (const auto& [key, value] : spawned.value.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "label", "cwd", "command", "args", "rows", "cols"}));
    EXPECT_EQ(nolvi.call("pty_list").value, Json::array({spawned.value}));

    EXPECT_TRUE(nolvi.call("pty_write", {{"id", id}, {"dataB64", nolvi::platform::base64_encode("héllo\n")}}).ok);
    // The terminal's echo gives one "héllo" and cat's output the second. Each \n comes back as
    // \r\n.
    EXPECT_TRUE(wait_output(nolvi, id, "héllo\r\nhéllo\r\n"));
    EXPECT_TRUE(nolvi.call("pty_pause", {{"id", id}}).ok);
    EXPECT_TRUE(nolvi.call("pty_resume", {{"id", id}}).ok);
    EXPECT_TRUE(nolvi.call("pty_rename", {{"id", id}, {"label", "new"}}).ok);
    EXPECT_EQ(nolvi.call("pty_list").value[0]["label"], "new");

    // Killing a session twice answers null both times. The commands tried after the exit report
    // "unknown session" instead.
    auto killed = nolvi.call("pty_kill", {{"id", id}});
    EXPECT_TRUE(killed.ok && killed.value.is_null());
    EXPECT_TRUE(nolvi.call("pty_kill", {{"id", id}}).value.is_null());
    EXPECT_TRUE(wait_exit(nolvi, id));
    EXPECT_EQ(nolvi.call("pty_list").value, Json::array());
    for (const char* cmd : {"pty_write", "pty_resize", "pty_rename", "pty_pause", "pty_resume"}) {
        auto answer = nolvi.call(cmd, {{"id", id}, {"dataB64", ""}, {"rows", 1}, {"cols", 1}, {"label", ""}});
        EXPECT_EQ(answer.error, "unknown session " + id) << cmd;
    }
    // children_of also lists zombies, so this passes only once the ended child has been reaped.
    EXPECT_TRUE(nolvi::test::eventually([&] { return nolvi::test::children_of(nolvi.pid()).empty(); }))
        << "a child left unreaped";

    auto s = stream_of(nolvi.events(), id);
    EXPECT_EQ(s.exits, 1);
    EXPECT_FALSE(s.data_after_exit);
    EXPECT_EQ(nolvi.finish(), 0);
}

// A program that cannot start gives an error answer and one stderr line, and leaves no session and
// no event.
TEST(HeadlessSessions, ProgramThatCannotStartIsReportedAndLogged) {
    TempHome home;
    HeadlessClient nolvi;
    auto answer = nolvi.call("pty_spawn", spawn_args("nolvi-surely-missing", {"x"}));
    EXPECT_EQ(answer.error, "spawn failed: No such file or directory");
    EXPECT_EQ(nolvi.call("pty_list").value, Json::array());
    EXPECT_EQ(nolvi.finish(), 0);
    EXPECT_EQ(nolvi.stderr_text(), "[nolvi] spawn_command failed: No such file or directory\n");
    EXPECT_TRUE(nolvi.events().empty());
}

// A missing key, a value above the u16 limit of 65535 and a wrong element type each fail, and none
// leaves a session. The script then prints its size, waits for one line and prints the size again.
// The written "\n" is echoed as "\r\n", giving the expected three lines.
TEST(HeadlessSessions, ArgumentErrorsCreateNothing) {
    TempHome home;
    HeadlessClient nolvi;
    auto args = spawn_args("sh", {"-c", "printf x"});
    args.erase("cols");
    EXPECT_EQ(nolvi.call("pty_spawn", args).error, "command pty_spawn missing required key cols");
    args["cols"] = 70000;
    EXPECT_EQ(nolvi.call("pty_spawn", args).error,
              "invalid args `cols` for command `pty_spawn`: invalid value: integer `70000`, expected u16");
    args["cols"] = 80;
    args["args"] = {"-c", 5};
    EXPECT_EQ(nolvi.call("pty_spawn", args).error,
              "invalid args `args` for command `pty_spawn`: invalid type: integer `5`, expected a string");
    EXPECT_EQ(nolvi.call("pty_list").value, Json::array());

    args["args"] = {"-c", "stty size; read x; stty size"};
    args["kind"] = "shell";  // extra keys are ignored
    auto spawned = nolvi.call("pty_spawn", args);
    ASSERT_TRUE(spawned.ok) << spawned.error;
    const std::string id = spawned.value["id"];
    ASSERT_TRUE(wait_output(nolvi, id, "24 80\r\n"));
    EXPECT_EQ(nolvi.call("pty_resize", {{"id", id}, {"rows", 70000}, {"cols", 100}}).error,
              "invalid args `rows` for command `pty_resize`: invalid value: integer `70000`, expected u16");
    // "YQ" lacks padding, and the decoder's message comes back as the command's error.
    EXPECT_EQ(nolvi.call("pty_write", {{"id", id}, {"dataB64", "YQ"}}).error, "Invalid padding");
    EXPECT_TRUE(nolvi.call("pty_write", {{"id", id}, {"dataB64", nolvi::platform::base64_encode("\n")}}).ok);
    ASSERT_TRUE(wait_exit(nolvi, id));
    EXPECT_EQ(stream_of(nolvi.events(), id).bytes, "24 80\r\n\r\n24 80\r\n");
}

// SHELL counts only when it names an executable file. A non-executable file, a missing path, a
// folder, an empty value or an unset variable all fall back to the account's shell from the
// password database, or to /bin/sh when that entry is empty.
TEST(HeadlessSessions, DefaultShellIsTheUsersLoginShell) {
    TempHome home;
    std::string account_shell = "/bin/sh";
    if (passwd* entry = getpwuid(getuid()); entry && entry->pw_shell && entry->pw_shell[0])
        account_shell = entry->pw_shell;
    std::string not_executable = home.write("not-a-shell", "");
    struct Case {
        const char* env;
        std::string shell;
    };
    const Case cases[] = {
        {"/bin/sh", "/bin/sh"},
        {not_executable.c_str(), account_shell},
        {"/nonexistent/zsh", account_shell},
        {"/bin", account_shell},
        {"", account_shell},
        {nullptr, account_shell},
    };
    for (const auto& c : cases) {
        // ScopedEnv restores SHELL after each case, and each case runs its own executable under
        // that value.
        nolvi::test::ScopedEnv shell("SHELL", c.env);
        HeadlessClient nolvi;
        EXPECT_EQ(nolvi.call("default_shell").value, c.shell) << (c.env ? c.env : "unset");
    }
}
