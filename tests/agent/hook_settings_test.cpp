// The hook settings file in a temporary home.
#include "agent/hook_settings.hpp"
#include "support/temp_home.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using nolvi::test::TempHome;

namespace {
// The off form of the settings: an empty hooks object, printed with a two-space indent, 17 bytes
// long.
const std::string content = "{\n  \"hooks\": {}\n}";
}

// Whatever the file held before, or with no .claude folder at all, a call with no program writes
// the off form and answers the absolute path. A second call must answer the same path and leave
// the same bytes.
TEST(HookSettings, TheOffFormWritesTheSeventeenBytesAndAnswersThePath) {
    struct Case {
        const char* name;
        const char* before;  // nullptr: no .claude folder at all
    };
    const Case cases[] = {
        {"no .claude folder", nullptr},
        {"hooks added by hand", R"({"hooks":{"PreToolUse":[{"command":"x"}]},"model":"opus"})"},
        {"garbage longer than the content", "\xff\xfe garbage garbage garbage garbage"},
        {"an empty file", ""},
    };
    // Pins the constant's length so it cannot drift from the byte count in the test name.
    ASSERT_EQ(content.size(), 17u);
    for (const auto& c : cases) {
        TempHome home;
        if (c.before) home.write(".claude/nolvi/hook-settings.json", c.before);
        auto first = nolvi::agent::ensure_hook_settings(std::nullopt);
        ASSERT_TRUE(first.is_ok()) << c.name << ": " << first.error();
        EXPECT_EQ(first.value(), home.path() + "/.claude/nolvi/hook-settings.json") << c.name;
        EXPECT_EQ(home.read(".claude/nolvi/hook-settings.json"), content) << c.name;
        auto second = nolvi::agent::ensure_hook_settings(std::nullopt);
        EXPECT_EQ(second.value(), first.value()) << c.name;
        EXPECT_EQ(home.read(".claude/nolvi/hook-settings.json"), content) << c.name;
    }
}

TEST(HookSettings, FileSystemErrorsAnswerTheOsDescription) {
    {
        TempHome home;
        // A plain file named .claude blocks creating the folders, so the call fails. The text must
        // not mention HOME, which points to the operating system's description of the error.
        home.write(".claude", "a file where the folder should be");
        auto outcome = nolvi::agent::ensure_hook_settings(std::nullopt);
        ASSERT_FALSE(outcome.is_ok());
        EXPECT_FALSE(outcome.error().empty());
        EXPECT_EQ(outcome.error().find("HOME"), std::string::npos) << outcome.error();
    }
    {
        TempHome home;
        // A folder in the file's place makes the write fail, answering the operating system's text
        // for that error.
        fs::create_directories(home.path() + "/.claude/nolvi/hook-settings.json");
        auto outcome = nolvi::agent::ensure_hook_settings(std::nullopt);
        ASSERT_FALSE(outcome.is_ok());
        EXPECT_EQ(outcome.error(), "Is a directory");
    }
}

// With a program given, each of the nine events gets one matcher whose single hook runs the quoted
// program with a 10-second timeout. The expected text lists the events in alphabetical order.
TEST(HookSettings, EveryStatusEventRunsTheHookProgram) {
    TempHome home;
    const std::string program = "/opt/nolvi/bin/nolvi-hook";
    auto outcome = nolvi::agent::ensure_hook_settings(program);
    ASSERT_TRUE(outcome.is_ok()) << outcome.error();
    const std::string text = home.read(".claude/nolvi/hook-settings.json");
    const std::string entry =
        "[\n      {\n        \"hooks\": [\n          {\n            \"command\": \"'/opt/nolvi/bin/nolvi-hook'\",\n"
        "            \"timeout\": 10,\n            \"type\": \"command\"\n          }\n        ]\n      }\n    ]";
    std::string expected = "{\n  \"hooks\": {";
    const char* events[] = {"Notification", "PermissionRequest", "PostToolUse", "PreToolUse", "SessionEnd",
                            "SessionStart", "Stop",              "StopFailure", "UserPromptSubmit"};
    // A comma goes before every entry except the first, matching the layout of a printer with a
    // two-space indent.
    for (const char* event : events) expected += std::string(event == events[0] ? "" : ",") + "\n    \"" + event + "\": " + entry;
    expected += "\n  }\n}";
    EXPECT_EQ(text, expected);
}

// Claude Code runs a hook command through the shell: whatever the folder's
// name, the command must start exactly our program.
TEST(HookSettings, TheCommandSurvivesTheShellForOddPaths) {
    // The folder names hold a space, a single quote, shell expansions, a double quote, a backslash
    // and command separators. Each of these would break or change an unquoted command.
    const char* folders[] = {"plain", "with space", "it's", "dollar $HOME and `tick`", "quote \" back\\slash", "semi;colon &"};
    for (const char* folder : folders) {
        TempHome home;
        std::string dir = home.path() + "/" + folder;
        fs::create_directories(dir);
        // The script only writes a marker file into the home, so the test can tell that the quoted
        // command reached this exact file.
        std::string program = dir + "/nolvi-hook";
        {
            std::ofstream script(program);
            script << "#!/bin/sh\necho ran > \"$HOME/marker\"\n";
        }
        ::chmod(program.c_str(), 0755);
        ASSERT_TRUE(nolvi::agent::ensure_hook_settings(program).is_ok());
        auto settings = nlohmann::json::parse(home.read(".claude/nolvi/hook-settings.json"));
        std::string command = settings["hooks"]["Stop"][0]["hooks"][0]["command"];
        // The child runs the command with /bin/sh -c, the way a hook runner does. It exits with
        // 127 if execl returns.
        pid_t pid = ::fork();
        if (pid == 0) {
            ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_EQ(WEXITSTATUS(status), 0) << folder;
        // The marker proves this script ran, not merely that the shell exited with 0.
        EXPECT_EQ(home.read("marker"), "ran\n") << folder << ": " << command;
    }
}
