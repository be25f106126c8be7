// Per-pane activity and conversation files against real files in a temporary
// home.
#include "agent/pane_files.hpp"
#include "support/temp_home.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

namespace fs = std::filesystem;
using nolvi::agent::Json;
using nolvi::test::TempHome;

namespace {

// A lower-case hyphenated UUID, one of the accepted pane id forms.
const std::string pane = "0f8e2a4c-5b6d-4e7f-8a9b-0c1d2e3f4a5b";

// Builds the path of a hook file relative to the temporary home.
std::string hook_file(const std::string& name) { return ".claude/nolvi/" + name; }

}  // namespace

// Each case gives a tool name and an optional tool_input, plus the exact text tool_activity_text
// must produce. Names match only in their exact case, so "bash" and "READ" fall back to "Running "
// followed by the name.
TEST(ToolActivityText, EveryRowOfTheTable) {
    struct Case {
        std::string name;
        std::optional<std::string> input;  // JSON text; none when the call had no tool_input
        std::string expected;
    };
    // Limits are counted in characters, not bytes: a Bash command keeps 60, a Grep pattern 40 and
    // a WebSearch query 50, while a Glob pattern of 100 is kept whole. A cut before a two-byte "é"
    // keeps only whole characters. Only the first line of a command is kept; "\r\n" ends a line as
    // a unit, so "echo hi\r\r\nx" keeps one "\r".
    const std::string long_line(100, 'x');
    const Case cases[] = {
        {"Edit", R"({"file_path":"C:\\work\\app\\src\\main.rs"})", "Editing src/main.rs"},
        {"Write", R"({"file_path":"/home/u/notes.md"})", "Editing u/notes.md"},
        {"NotebookEdit", R"({"file_path":"nb.ipynb"})", "Editing nb.ipynb"},
        {"Read", R"({"file_path":"C:\\a\\b\\c.txt"})", "Reading b/c.txt"},
        {"Read", R"({})", "Reading "},
        {"Read", std::nullopt, "Reading "},
        {"Read", R"({"file_path":42})", "Reading "},
        {"Read", R"(["file_path"])", "Reading "},
        {"Bash", R"({"command":"npm test\nnpm run build"})", "Running: npm test"},
        {"Bash", R"({"command":"  \n\t make all \r\nnext"})", "Running: make all "},
        {"Bash", R"({"command":"echo hi\r\r\nx"})", "Running: echo hi\r"},
        {"Bash", R"({"command":")" + long_line + R"("})", "Running: " + long_line.substr(0, 60)},
        {"Bash", R"({"command":")" + std::string(70, 'e') + "é" + R"("})", "Running: " + std::string(60, 'e')},
        {"Bash", R"({"command":"ééééé"})", "Running: ééééé"},
        {"Bash", R"({"command":""})", "Running: "},
        {"Bash", R"({})", "Running: "},
        {"Bash", "\"just a string\"", "Running: "},
        {"Bash", R"({"command":"\u00a0\u3000ls\u2028"})", "Running: ls"},
        {"Grep", R"({"pattern":"abc"})", "Searching for \"abc\""},
        {"Grep", R"({"pattern":")" + std::string(45, 'g') + R"("})", "Searching for \"" + std::string(40, 'g') + "\""},
        {"Grep", R"({"pattern":"ü)" + std::string(45, 'g') + R"("})", "Searching for \"ü" + std::string(39, 'g') + "\""},
        {"Grep", std::nullopt, "Searching for \"\""},
        {"Glob", R"({"pattern":")" + std::string(100, '*') + R"("})", "Listing " + std::string(100, '*')},
        {"Task", R"({"prompt":"x"})", "Spawning agent"},
        {"Agent", std::nullopt, "Spawning agent"},
        {"WebFetch", R"({"url":"https://example.com","query":"q"})", "WebFetch (https://example.com)"},
        {"WebSearch", R"({"query":"weather"})", "WebSearch (weather)"},
        {"WebFetch", R"({"url":5,"query":"q"})", "WebFetch ()"},
        {"WebFetch", R"({"url":null,"query":"q"})", "WebFetch ()"},
        {"WebSearch", R"({"query":")" + std::string(60, 'q') + R"("})", "WebSearch (" + std::string(50, 'q') + ")"},
        {"WebSearch", std::nullopt, "WebSearch ()"},
        {"TodoWrite", R"({"todos":[]})", "Running TodoWrite"},
        {"bash", R"({"command":"ls"})", "Running bash"},
        {"READ", R"({"file_path":"/a/b/c"})", "Running READ"},
        {"", std::nullopt, "Running "},
    };
    // A missing tool_input is passed as a null pointer, not as a JSON null. Cases whose input is
    // present but of the wrong type cover the other path.
    for (const auto& c : cases) {
        Json input = c.input ? Json::parse(*c.input) : Json();
        EXPECT_EQ(nolvi::agent::tool_activity_text(c.name, c.input ? &input : nullptr), c.expected)
            << c.name << " " << c.input.value_or("(no input)");
    }
}

// Both "/" and "\" separate pieces, and the last two pieces are joined with "/". An empty piece
// before the last therefore leaves a leading slash: "a//b" gives "/b", and "//" gives "/".
TEST(ShortFilePath, KeepsTheLastTwoPiecesJoinedWithSlash) {
    const std::pair<std::string, std::string> cases[] = {
        {"C:\\work\\app\\src\\main.rs", "src/main.rs"},
        {"/home/u/proj/hello.txt", "proj/hello.txt"},
        {"src/main.rs", "src/main.rs"},
        {"main.rs", "main.rs"},
        {"", ""},
        {"/main.rs", "/main.rs"},
        {"a//b", "/b"},
        {"a/b/", "b/"},
        {"mixed\\sep/x/y.txt", "x/y.txt"},
        {"//", "/"},
    };
    for (const auto& [path, expected] : cases) EXPECT_EQ(nolvi::agent::short_file_path(path), expected) << path;
}

// Any content that is not a single UTF-8 JSON object with a string tool_name answers null. White
// space around it, even Unicode white space, is allowed, but a byte order mark is not, and neither
// is two million levels of nesting.
TEST(PaneActivity, ReadsTheFileOfThePane) {
    struct Case {
        const char* name;
        std::string content;
        Json expected;
    };
    const Case cases[] = {
        {"a tool call", R"({"tool_name":"Grep","tool_input":{"pattern":"abc"},"session_id":"s"})", "Searching for \"abc\""},
        {"white space around", "\n\t {\"tool_name\":\"Task\"} \n\u00a0", "Spawning agent"},
        {"no tool input", R"({"tool_name":"Read"})", "Reading "},
        {"only white space", " \n ", nullptr},
        {"empty", "", nullptr},
        {"an array", R"([{"tool_name":"Read"}])", nullptr},
        {"tool_name a number", R"({"tool_name":7,"tool_input":{"file_path":"/a/b/c"}})", nullptr},
        {"no tool_name", R"({"tool_input":{}})", nullptr},
        {"broken JSON", R"({"tool_name":"Read")", nullptr},
        {"two values", R"({"tool_name":"Read"} {})", nullptr},
        {"not UTF-8", "{\"tool_name\":\"Re\xff\"}", nullptr},
        {"a byte order mark", "\xEF\xBB\xBF{\"tool_name\":\"Read\"}", nullptr},
        {"deep nesting", "{\"tool_name\":\"Bash\",\"tool_input\":" + std::string(2000000, '[') + "}", nullptr},
    };
    for (const auto& c : cases) {
        TempHome home;
        home.write(hook_file(pane + ".activity"), c.content);
        EXPECT_EQ(nolvi::agent::read_pane_activity(pane), c.expected) << c.name;
    }
    TempHome home;
    // With no file at all, or a folder in the file's place, the read answers null instead of
    // failing.
    EXPECT_EQ(nolvi::agent::read_pane_activity(pane), nullptr) << "no file";
    fs::create_directories(home.path() + "/" + hook_file(pane + ".activity"));
    EXPECT_EQ(nolvi::agent::read_pane_activity(pane), nullptr) << "a folder in the file's place";
}

// The accepted forms are hyphenated in either case, 32 plain hex digits, hyphenated in braces, and
// hyphenated after the lower-case prefix urn:uuid:.
TEST(PaneActivity, OnlyTheFourUuidFormsNameAFile) {
    const std::string activity = R"({"tool_name":"Glob","tool_input":{"pattern":"*.md"}})";
    // Accepted forms: the file name uses the id exactly as passed.
    for (const std::string& id : {pane, std::string("0F8E2A4C-5B6D-4E7F-8A9B-0C1D2E3F4A5B"),
                                 std::string("0f8e2a4c5b6d4e7f8a9b0c1d2e3f4a5b"), "{" + pane + "}", "urn:uuid:" + pane}) {
        TempHome home;
        home.write(hook_file(id + ".activity"), activity);
        EXPECT_EQ(nolvi::agent::read_pane_activity(id), "Listing *.md") << id;
        home.write(hook_file(id + ".active"), R"({"session_id":"abc"})");
        EXPECT_EQ(nolvi::agent::read_active_session(id), "abc") << id;
    }
    // Anything else answers null even when a file of that name exists: a
    // pane id never names another path.
    const std::string rejected[] = {
        "../../etc/passwd",
        "../" + pane,
        pane + "/../x",
        "",
        "0f8e2a4c5b6d4e7f8a9b0c1d2e3f4a5",  // 31 digits
        "0f8e2a4c-5b6d-4e7f-8a9b0c1d2e3f4a5b-",
        "0f8e2a4c5b6d-4e7f-8a9b-0c1d2e3f-4a5b",
        "0g8e2a4c-5b6d-4e7f-8a9b-0c1d2e3f4a5b",
        "{" + pane + ")",
        "(" + pane + ")",
        "URN:UUID:" + pane,
        "urn:uuid:0f8e2a4c5b6d4e7f8a9b0c1d2e3f4a5b",
        "{0f8e2a4c5b6d4e7f8a9b0c1d2e3f4a5b}",
        " " + pane,
        pane + "\n",
        std::string("0f8e2a4c-5b6d-4e7f-8a9b-0c1d2e3f4a5\0", 36),
    };
    // For each rejected id, the files it would name are created wherever the path allows. A null
    // answer then shows that the id itself was refused, not that a file was missing.
    for (const auto& id : rejected) {
        TempHome home;
        fs::create_directories(home.path() + "/.claude/nolvi");
        // Where the id would lead if it were used as a path.
        std::error_code ec;
        for (const char* suffix : {".activity", ".active"}) {
            fs::path target = fs::path(home.path()) / ".claude/nolvi" / (id + suffix);
            fs::create_directories(target.parent_path(), ec);
            // Where the target's folder cannot be made, ec is set and that file is skipped; the id
            // is still checked below.
            if (!ec) std::ofstream(target) << R"({"tool_name":"Read","session_id":"leak"})";
        }
        EXPECT_EQ(nolvi::agent::read_pane_activity(id), nullptr) << id;
        EXPECT_EQ(nolvi::agent::read_active_session(id), nullptr) << id;
    }
    {
        TempHome home;
        std::string victim = home.write("victim.active", "keep");
        // clear_active_session must refuse the id too, leaving the file outside the hook folder
        // untouched.
        nolvi::agent::clear_active_session("../../victim");
        EXPECT_TRUE(fs::exists(victim));
    }
}

// Only a string session_id is returned, an empty string included. Null, a number, a missing key,
// non-object JSON, garbage and invalid UTF-8 all answer null.
TEST(ActiveSession, ReadsTheConversationId) {
    struct Case {
        const char* name;
        std::string content;
        Json expected;
    };
    const Case cases[] = {
        {"an id", R"({"session_id":"3f2c","cwd":"/w"})", "3f2c"},
        {"an empty id", R"({"session_id":""})", ""},
        {"a null id", R"({"session_id":null})", nullptr},
        {"a number", R"({"session_id":12})", nullptr},
        {"no id", R"({"cwd":"/w"})", nullptr},
        {"white space around", "\r\n  {\"session_id\":\"x\"}\u2003\n", "x"},
        {"a string, not an object", R"("3f2c")", nullptr},
        {"garbage", "session_id=3f2c", nullptr},
        {"not UTF-8", "{\"session_id\":\"\xc3\x28\"}", nullptr},
    };
    for (const auto& c : cases) {
        TempHome home;
        home.write(hook_file(pane + ".active"), c.content);
        EXPECT_EQ(nolvi::agent::read_active_session(pane), c.expected) << c.name;
    }
}

// remove_pane_files_except deletes the .state, .activity and .active files of each pane not in the
// list and leaves every other file in the hook folder.
TEST(PaneFiles, RemovesTheFilesOfPanesNotKeptAndNothingElse) {
    TempHome home;
    const std::string gone = "5a1d3c7e-2b4f-4c6a-8d9e-0f1a2b3c4d5e";
    std::vector<std::string> kept, removed;
    for (const char* suffix : {".state", ".activity", ".active"}) {
        kept.push_back(home.write(hook_file(pane + suffix), "{}"));
        removed.push_back(home.write(hook_file(gone + suffix), "{}"));
    }
    // A write in progress, the settings file and anything else are not pane files.
    for (const std::string& other : {gone + ".state.tmp-4711", std::string("hook-settings.json"), std::string("notes.txt")})
        kept.push_back(home.write(hook_file(other), "{}"));
    nolvi::agent::remove_pane_files_except({pane});
    for (const auto& path : kept) EXPECT_TRUE(fs::exists(path)) << path;
    for (const auto& path : removed) EXPECT_FALSE(fs::exists(path)) << path;
    fs::remove_all(home.path() + "/.claude");
    // With the hook folder gone, the call must return without throwing.
    nolvi::agent::remove_pane_files_except({});  // no hook folder at all: quiet
}

// Clearing removes only the .active file and leaves the same pane's .activity file. Repeated
// calls, and calls with no folder, must not throw.
TEST(ActiveSession, ClearDeletesOnlyTheActiveFile) {
    TempHome home;
    std::string active = home.write(hook_file(pane + ".active"), R"({"session_id":"abc"})");
    std::string activity = home.write(hook_file(pane + ".activity"), R"({"tool_name":"Read"})");
    nolvi::agent::clear_active_session(pane);
    EXPECT_FALSE(fs::exists(active));
    EXPECT_TRUE(fs::exists(activity));
    EXPECT_EQ(nolvi::agent::read_active_session(pane), nullptr);
    nolvi::agent::clear_active_session(pane);  // nothing left to delete: still quiet
    fs::remove_all(home.path() + "/.claude");
    nolvi::agent::clear_active_session(pane);  // no hook folder at all
}
