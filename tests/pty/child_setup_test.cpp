// The search path every child gets, and the Windows command line.
#include "pty/child_setup.hpp"

#include <gtest/gtest.h>

#include <map>

using namespace nolvi::pty;

namespace {
// The lambda captures the map by value, so the returned lookup stays usable after the argument is
// gone. A name missing from the map gives nullopt, which the cases keep apart from a name set to
// "".
EnvLookup lookup(std::map<std::string, std::string> vars) {
    return [vars](const std::string& name) -> std::optional<std::string> {
        auto it = vars.find(name);
        return it == vars.end() ? std::nullopt : std::optional(it->second);
    };
}
}  // namespace

// With a profile, five folders under it come first, then /usr/local/bin, then PATH as given. A
// missing or empty profile drops the five, an empty or unset PATH adds nothing after
// /usr/local/bin, and nothing is de-duplicated.
TEST(ExtendedPath, PosixFoldersThenTheApplicationsPath) {
    struct Case {
        std::optional<std::string> profile;
        std::map<std::string, std::string> env;
        std::string path;
    };
    const Case cases[] = {
        {"/home/u", {{"PATH", "/usr/bin:/bin"}},
         "/home/u/.local/bin:/home/u/.npm-global/bin:/home/u/.bun/bin:/home/u/.cargo/bin:/home/u/.claude/local:"
         "/usr/local/bin:/usr/bin:/bin"},
        {std::nullopt, {{"PATH", "/usr/bin"}}, "/usr/local/bin:/usr/bin"},
        {"", {{"PATH", ""}}, "/usr/local/bin"},
        {"/h", {}, "/h/.local/bin:/h/.npm-global/bin:/h/.bun/bin:/h/.cargo/bin:/h/.claude/local:/usr/local/bin"},
        // duplicates stay
        {"/h", {{"PATH", "/usr/local/bin:/h/.local/bin"}},
         "/h/.local/bin:/h/.npm-global/bin:/h/.bun/bin:/h/.cargo/bin:/h/.claude/local:/usr/local/bin:/usr/local/bin:"
         "/h/.local/bin"},
    };
    for (const auto& c : cases) EXPECT_EQ(posix_extended_path(c.profile, lookup(c.env)), c.path);
}

// An entry is dropped when the variable it is built from is unset or empty: APPDATA set to ""
// drops its npm folder. The profile-based folders are still listed even when APPDATA names the
// same place, so the first case lists npm and nodejs twice. With nothing set the result is "".
TEST(ExtendedPath, WindowsFoldersInOrder) {
    struct Case {
        std::optional<std::string> profile;
        std::map<std::string, std::string> env;
        std::string path;
    };
    const Case cases[] = {
        {"C:\\Users\\u",
         {{"APPDATA", "C:\\Users\\u\\AppData\\Roaming"},
          {"LOCALAPPDATA", "C:\\Users\\u\\AppData\\Local"},
          {"ProgramFiles", "C:\\Program Files"},
          {"ProgramFiles(x86)", "C:\\Program Files (x86)"},
          {"PATH", "C:\\Windows\\system32;C:\\Windows"}},
         "C:\\Users\\u\\AppData\\Roaming\\npm;C:\\Users\\u\\AppData\\Local\\Programs\\nodejs;"
         "C:\\Users\\u\\AppData\\Local\\Microsoft\\WindowsApps;C:\\Users\\u\\.cargo\\bin;"
         "C:\\Users\\u\\AppData\\Roaming\\npm;C:\\Users\\u\\AppData\\Local\\Programs\\nodejs;"
         "C:\\Program Files\\nodejs;C:\\Program Files (x86)\\nodejs;C:\\Windows\\system32;C:\\Windows"},
        {std::nullopt, {{"APPDATA", "A"}, {"PATH", "P"}}, "A\\npm;P"},
        {std::nullopt, {{"APPDATA", ""}, {"LOCALAPPDATA", "L"}}, "L\\Programs\\nodejs;L\\Microsoft\\WindowsApps"},
        {"", {}, ""},
        {"U", {{"ProgramFiles(x86)", "X"}},
         "U\\.cargo\\bin;U\\AppData\\Roaming\\npm;U\\AppData\\Local\\Programs\\nodejs;X\\nodejs"},
    };
    for (const auto& c : cases) EXPECT_EQ(windows_extended_path(c.profile, lookup(c.env)), c.path);
}

// Commands ending in .exe or .com, in any case, run directly, ".exe" alone included; "exe" and
// "tool.exe.bat" go through "cmd.exe /c". An argument is quoted when it is empty or holds a space,
// tab, newline or quote. A run of n backslashes before a quote becomes 2n+1, so x\\"y gives five,
// and before the closing quote it becomes 2n. "C:\plain\" has nothing to quote and stays bare.
TEST(BuildCommandLine, ProgramsDirectlyEverythingElseThroughTheInterpreter) {
    struct Case {
        std::string command;
        std::vector<std::string> args;
        std::string line;
    };
    const Case cases[] = {
        {"claude", {"--resume", "0b6f7c1e-1111-4a2b-9c3d-000000000000"},
         "cmd.exe /c claude --resume 0b6f7c1e-1111-4a2b-9c3d-000000000000"},
        {"cmd.exe", {}, "cmd.exe"},
        {"C:\\Tools\\GIT.EXE", {"status"}, "C:\\Tools\\GIT.EXE status"},
        {"edit.Com", {}, "edit.Com"},
        {".exe", {}, ".exe"},
        {"exe", {}, "cmd.exe /c exe"},
        {"tool.exe.bat", {}, "cmd.exe /c tool.exe.bat"},
        {"", {}, "cmd.exe /c \"\""},
        {"npx", {"-y", "some pkg", ""}, "cmd.exe /c npx -y \"some pkg\" \"\""},
        // quotes and the backslashes before them
        {"a.exe", {"say \"hi\""}, "a.exe \"say \\\"hi\\\"\""},
        {"a.exe", {"C:\\dir with space\\"}, "a.exe \"C:\\dir with space\\\\\""},
        {"a.exe", {"C:\\plain\\"}, "a.exe C:\\plain\\"},
        {"a.exe", {"x\\\\\"y"}, "a.exe \"x\\\\\\\\\\\"y\""},
        {"a.exe", {"tab\there", "new\nline"}, "a.exe \"tab\there\" \"new\nline\""},
        {"a.exe", {"ünï côdé"}, "a.exe \"ünï côdé\""},
    };
    for (const auto& c : cases) EXPECT_EQ(build_command_line(c.command, c.args), c.line) << c.command;
}
