// The agent commands through a real `nolvi --headless`.
#include "support/headless_client.hpp"
#include "support/temp_home.hpp"

#include <gtest/gtest.h>

using nolvi::test::HeadlessClient;
using nolvi::test::Json;
using nolvi::test::TempHome;

// Writes the hook files of one pane and a small repository into a temporary home. It then drives
// each agent command through the headless process and checks both the success answers and the
// exact bridge error texts.
TEST(AgentHeadless, CommandsAnswerThroughTheBridge) {
    TempHome home;
    const std::string pane = "0f8e2a4c-5b6d-4e7f-8a9b-0c1d2e3f4a5b";
    // The Bash command in this activity file has two lines, and only the first appears in the
    // answer "Running: make".
    home.write(".claude/nolvi/" + pane + ".activity", R"({"tool_name":"Bash","tool_input":{"command":"make\nx"}})");
    home.write(".claude/nolvi/" + pane + ".active", R"({"session_id":"conv-1"})");
    home.write("repo/.git/HEAD", "ref: refs/heads/main\n");
    HeadlessClient nolvi;

    auto settings = nolvi.call("ensure_nolvi_hook_settings");
    EXPECT_EQ(settings.value, home.path() + "/.claude/nolvi/hook-settings.json");
    EXPECT_EQ(nolvi.call("read_pane_activity", {{"paneId", pane}}).value, "Running: make");
    EXPECT_EQ(nolvi.call("read_active_session", {{"paneId", pane}}).value, "conv-1");
    EXPECT_TRUE(nolvi.call("clear_active_session", {{"paneId", pane}}).ok);
    // Once clear_active_session has removed the .active file, the same read answers null rather
    // than an error.
    EXPECT_EQ(nolvi.call("read_active_session", {{"paneId", pane}}).value, nullptr);
    // An id that is not one of the accepted pane id forms answers null, so it never reaches a file
    // outside the hook folder.
    EXPECT_EQ(nolvi.call("read_pane_activity", {{"paneId", "../../etc/passwd"}}).value, nullptr);
    // The cwd is a subfolder, so the walk goes up to the folder holding .git and reads the branch
    // from HEAD; worktreeOf is null for a plain repository.
    EXPECT_EQ(nolvi.call("git_repo_info", {{"cwd", home.path() + "/repo/src"}}).value,
              (Json{{"root", home.path() + "/repo"}, {"branch", "main"}, {"worktreeOf", nullptr}}));

    struct Case {
        const char* cmd;
        Json args;
        std::string error;
    };
    const Case cases[] = {
        {"read_pane_activity", Json::object(), "command read_pane_activity missing required key paneId"},
        {"read_active_session", {{"paneId", nullptr}},
         "invalid args `paneId` for command `read_active_session`: invalid type: null, expected a string"},
        {"clear_active_session", {{"paneId", 5}},
         "invalid args `paneId` for command `clear_active_session`: invalid type: integer `5`, expected a string"},
        {"git_repo_info", Json::object(), "command git_repo_info missing required key cwd"},
    };
    // Every case must fail during the argument check, with the dispatcher's missing-key or
    // wrong-type wording; the command name is printed on a mismatch.
    for (const auto& c : cases) EXPECT_EQ(nolvi.call(c.cmd, c.args).error, c.error) << c.cmd;
    // finish must report a clean exit of the headless process after all the calls.
    EXPECT_EQ(nolvi.finish(), 0);
}

// The real settings name the hook program beside the executable; running that
// command as Claude Code would reaches the page as a "pane:state" event.
TEST(AgentHeadless, AHookRunIsPushedAsPaneState) {
    TempHome home;
    const std::string pane = "0f8e2a4c-5b6d-4e7f-8a9b-0c1d2e3f4a5b";
    HeadlessClient nolvi;
    ASSERT_TRUE(nolvi.call("ensure_nolvi_hook_settings").ok);
    auto settings = Json::parse(home.read(".claude/nolvi/hook-settings.json"));
    // The settings nest the command under the event name, then a list of matchers, then each
    // matcher's list of hooks.
    std::string command = settings["hooks"]["PermissionRequest"][0]["hooks"][0]["command"];
    // The command is the program path wrapped in single quotes, so dropping its first and last
    // character must give the path the process reports.
    EXPECT_EQ(nolvi.call("nolvi_hook_program").value, command.substr(1, command.size() - 2));

    std::string payload =
        R"({"session_id":"7d3c1a2b-0e4f-4a5b-9c6d-8e7f6a5b4c3d","hook_event_name":"PermissionRequest",)"
        R"("tool_name":"Bash","tool_input":{"command":"rm -r build"}})";
    // The payload goes in on standard input and the pane id in the environment; std::system runs
    // the whole line through the shell.
    std::string line = "printf '%s' '" + payload + "' | NOLVI_PANE_ID=" + pane + " " + command;
    ASSERT_EQ(std::system(line.c_str()), 0);

    auto pushed = [&](const std::vector<Json>& events) {
        for (const auto& e : events)
            if (e["event"] == "pane:state" && e["payload"]["state"] == "needs_input") return true;
        return false;
    };
    // The push arrives asynchronously, so the test waits up to five seconds for a matching
    // pane:state event instead of checking once.
    ASSERT_TRUE(nolvi.wait_events(pushed, std::chrono::seconds(5)));
    Json expected = {{"id", pane},
                     {"state", "needs_input"},
                     {"detail", "Permission needed: Running: rm -r build"},
                     {"activity", "Running: rm -r build"},
                     {"session_id", "7d3c1a2b-0e4f-4a5b-9c6d-8e7f6a5b4c3d"}};
    auto answer = nolvi.call("read_pane_state", {{"paneId", pane}}).value;
    // Only the listed keys are compared, because since_ms is a timestamp and is only checked to be
    // an integer.
    for (auto& [key, value] : expected.items()) EXPECT_EQ(answer[key], value) << key;
    EXPECT_TRUE(answer["since_ms"].is_number_integer());
    // A rejected id still answers an object, with a null state, instead of failing the call.
    EXPECT_EQ(nolvi.call("read_pane_state", {{"paneId", "../x"}}).value["state"], nullptr);

    // The off form leaves Claude Code nothing of ours to run.
    ASSERT_TRUE(nolvi.call("disable_nolvi_hooks").ok);
    // After disabling, the file holds the same 17-byte empty form that ensure_hook_settings writes
    // when it is given no program.
    EXPECT_EQ(home.read(".claude/nolvi/hook-settings.json"), "{\n  \"hooks\": {}\n}");
    EXPECT_EQ(nolvi.finish(), 0);
}
