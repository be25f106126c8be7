// The agent commands through a real `nolvi --headless`.
#include "support/headless_client.hpp"
#include "support/temp_home.hpp"

#include <gtest/gtest.h>

using nolvi::test::HeadlessClient;
using nolvi::test::Json;
using nolvi::test::TempHome;

TEST(AgentHeadless, CommandsAnswerThroughTheBridge) {
    TempHome home;
    const std::string pane = "0f8e2a4c-5b6d-4e7f-8a9b-0c1d2e3f4a5b";
    home.write(".claude/nolvi/" + pane + ".activity", R"({"tool_name":"Bash","tool_input":{"command":"make\nx"}})");
    home.write(".claude/nolvi/" + pane + ".active", R"({"session_id":"conv-1"})");
    home.write("repo/.git/HEAD", "ref: refs/heads/main\n");
    HeadlessClient nolvi;

    auto settings = nolvi.call("ensure_nolvi_hook_settings");
    EXPECT_EQ(settings.value, home.path() + "/.claude/nolvi/hook-settings.json");
    EXPECT_EQ(nolvi.call("read_pane_activity", {{"paneId", pane}}).value, "Running: make");
    EXPECT_EQ(nolvi.call("read_active_session", {{"paneId", pane}}).value, "conv-1");
    EXPECT_TRUE(nolvi.call("clear_active_session", {{"paneId", pane}}).ok);
    EXPECT_EQ(nolvi.call("read_active_session", {{"paneId", pane}}).value, nullptr);
    EXPECT_EQ(nolvi.call("read_pane_activity", {{"paneId", "../../etc/passwd"}}).value, nullptr);
    EXPECT_EQ(nolvi.call("git_repo_info", {{"cwd", home.path() + "/repo/src"}}).value,
              (Json{{"root", home.path() + "/repo"}, {"branch", "main"}}));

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
    for (const auto& c : cases) EXPECT_EQ(nolvi.call(c.cmd, c.args).error, c.error) << c.cmd;
    EXPECT_EQ(nolvi.finish(), 0);
}
