// The hook settings file in a temporary home.
#include "agent/hook_settings.hpp"
#include "support/temp_home.hpp"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;
using nolvi::test::TempHome;

namespace {
const std::string content = "{\n  \"hooks\": {}\n}";
}

TEST(HookSettings, WritesTheSeventeenBytesAndAnswersThePath) {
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
    ASSERT_EQ(content.size(), 17u);
    for (const auto& c : cases) {
        TempHome home;
        if (c.before) home.write(".claude/nolvi/hook-settings.json", c.before);
        auto first = nolvi::agent::ensure_hook_settings();
        ASSERT_TRUE(first.is_ok()) << c.name << ": " << first.error();
        EXPECT_EQ(first.value(), home.path() + "/.claude/nolvi/hook-settings.json") << c.name;
        EXPECT_EQ(home.read(".claude/nolvi/hook-settings.json"), content) << c.name;
        auto second = nolvi::agent::ensure_hook_settings();
        EXPECT_EQ(second.value(), first.value()) << c.name;
        EXPECT_EQ(home.read(".claude/nolvi/hook-settings.json"), content) << c.name;
    }
}

TEST(HookSettings, FileSystemErrorsAnswerTheOsDescription) {
    {
        TempHome home;
        home.write(".claude", "a file where the folder should be");
        auto outcome = nolvi::agent::ensure_hook_settings();
        ASSERT_FALSE(outcome.is_ok());
        EXPECT_FALSE(outcome.error().empty());
        EXPECT_EQ(outcome.error().find("HOME"), std::string::npos) << outcome.error();
    }
    {
        TempHome home;
        fs::create_directories(home.path() + "/.claude/nolvi/hook-settings.json");
        auto outcome = nolvi::agent::ensure_hook_settings();
        ASSERT_FALSE(outcome.is_ok());
        EXPECT_EQ(outcome.error(), "Is a directory");
    }
}
