// Nothing a page sends can crash the backend or leave a trace: every command
// with arguments gets a table of malformed argument objects through the real
// headless transport, and each call must answer a bridge error.
#include "support/headless_client.hpp"
#include "support/temp_home.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using nolvi::test::HeadlessClient;
using nolvi::test::Json;
using nolvi::test::TempHome;

namespace {

struct Entry {
    std::string command;
    std::string first_key;
};

// Every command of the catalogue that reads arguments, with its first key.
const std::vector<Entry> commands_with_args = {
    {"pty_spawn", "label"},           {"pty_write", "id"},
    {"pty_resize", "id"},             {"pty_kill", "id"},
    {"pty_rename", "id"},             {"pty_pause", "id"},
    {"pty_resume", "id"},             {"state_save", "state"},
    {"read_pane_activity", "paneId"}, {"read_active_session", "paneId"},
    {"clear_active_session", "paneId"}, {"git_repo_info", "cwd"},
    {"list_claude_sessions", "cwd"},  {"claude_session_exists", "cwd"},
    {"claude_session_stats", "cwd"},  {"search_conversations", "query"},
    {"list_codex_sessions_since", "afterMs"}, {"fe_log", "msg"},
    {"prune_pane_files", "keep"},     {"git_worktree_add", "repo"},
    {"git_worktree_removal", "path"}, {"git_worktree_remove", "path"},
    {"git_worktree_prune", "repo"},   {"git_review_diff", "cwd"},
};

Json deep_array(int depth) {
    Json v = Json::array();
    for (int i = 0; i < depth; ++i) v = Json::array({std::move(v)});
    return v;
}

std::vector<std::string> files_under(const std::string& root) {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root)) out.push_back(e.path().string());
    return out;
}

}  // namespace

TEST(HostileArguments, EveryCommandAnswersAnErrorAndLeavesNoTrace) {
    TempHome home;
    auto before = files_under(home.path());
    HeadlessClient nolvi;

    // Values of the wrong type for any first key: none of them is a string or
    // an unsigned integer... except that each key's valid type is listed below.
    const std::vector<Json> junk = {
        nullptr,
        true,
        -1,
        1.5,
        1e300,
        Json::array({1, "two", nullptr}),
        Json::object({{"nested", Json::object({{"deeper", Json::array()}})}}),
        deep_array(400),
        "string",
        18446744073709551615ull,
    };
    for (const auto& entry : commands_with_args) {
        for (const Json& non_object : {Json::array(), Json("args"), Json(5), Json(nullptr)}) {
            auto answer = nolvi.call(entry.command, non_object);
            EXPECT_EQ(answer.error, "command " + entry.command + " missing required key " + entry.first_key)
                << entry.command << " with " << non_object.dump();
        }
        for (const auto& value : junk) {
            // A string is valid for string keys, an unsigned integer for
            // afterMs, an object for state: those are not junk for them.
            bool valid = (value.is_string() && entry.first_key != "afterMs" && entry.first_key != "state") ||
                         (value.is_number_unsigned() && entry.first_key == "afterMs");
            if (valid) continue;
            auto answer = nolvi.call(entry.command, Json{{entry.first_key, value}, {"extra", deep_array(100)}});
            ASSERT_FALSE(answer.ok) << entry.command << " accepted " << value.dump().substr(0, 80);
            EXPECT_EQ(answer.error.rfind("invalid args `" + entry.first_key + "` for command `" + entry.command + "`: ", 0), 0u)
                << entry.command << ": " << answer.error;
        }
    }
    // Still alive, and nothing was written into the home folder.
    EXPECT_TRUE(nolvi.call("fe_log", {{"msg", "alive"}}).ok);
    EXPECT_EQ(nolvi.finish(), 0);
    EXPECT_EQ(files_under(home.path()), before);
}

TEST(HostileArguments, DeepNestingIsRefusedBeforeAnythingIsBuilt) {
    TempHome home;
    HeadlessClient nolvi;
    // Deep enough to overflow the stack of any recursive copy of the value.
    std::string deep = std::string(200000, '[') + std::string(200000, ']');
    Json line = nolvi.raw(R"({"id": 1, "cmd": "state_save", "args": {"state": {"layout": )" + deep + "}}}", nullptr);
    EXPECT_EQ(line["err"], "request nested deeper than 512 levels");
    EXPECT_TRUE(nolvi.call("fe_log", {{"msg", "alive"}}).ok);
    EXPECT_EQ(nolvi.finish(), 0);
}
