// The state file against real files in a temporary home.
#include "state/state_file.hpp"
#include "support/temp_home.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>

namespace fs = std::filesystem;
using nolvi::state::Json;
using nolvi::test::state_file;
using nolvi::test::TempHome;

namespace {

// Thirteen members, in the order the saved file lists them. load_state is expected to answer
// exactly this when there is no file or when the file cannot be parsed, and with() builds other
// expected values from it.
const Json default_state = Json::parse(R"({
  "layout": null, "session_labels": {}, "current_cwd": null, "sessions": [], "sidebar_collapsed": false,
  "workspaces": [], "active_workspace_id": null, "settings": null, "tasks": [], "project_order": [],
  "collapsed": {}, "folders": [], "machines": []})");


// The folder where the tests expect state.json and its backups, beneath the temporary home.
std::string folder_of(const TempHome& home) { return home.path() + "/.config/com.quelmark.nolvi"; }

// Wall-clock seconds since the epoch. This is the unit of the number after "corrupted-" in backup
// names, so a test can bound that number by readings taken before and after a load.
long long now_seconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// What the process writes to standard error while it lives.
class StderrCapture {
public:
    // Flushes stdio first so that text buffered before the capture is not caught. It keeps a
    // duplicate of descriptor 2 to put back later, then points descriptor 2 at an anonymous
    // temporary file. Working at the descriptor level catches writes made through stdio and writes
    // made straight to the descriptor alike.
    StderrCapture() {
        std::fflush(stderr);
        file_ = std::tmpfile();
        saved_ = dup(2);
        dup2(fileno(file_), 2);
    }
    // Puts the real standard error back before closing the temporary file, so descriptor 2 never
    // points at a closed file.
    ~StderrCapture() {
        restore();
        std::fclose(file_);
    }
    // Ends the capture before reading, so all buffered output is in the file and later writes go
    // to the real standard error. A second call rewinds and returns the same text again.
    std::string text() {
        restore();
        std::string out;
        std::rewind(file_);
        char buffer[4096];
        while (auto n = std::fread(buffer, 1, sizeof buffer, file_)) out.append(buffer, n);
        return out;
    }

private:
    // Runs at most once, because saved_ becomes -1 after the first call. The flush must come
    // before dup2 so that stdio's buffer lands in the captured file rather than on the restored
    // stream.
    void restore() {
        if (saved_ < 0) return;
        std::fflush(stderr);
        dup2(saved_, 2);
        close(saved_);
        saved_ = -1;
    }
    // The temporary file that receives the captured bytes. Only the destructor closes it, so
    // text() can still read it after restoring.
    std::FILE* file_;
    // Duplicate of the original descriptor 2 while capturing, and -1 once it has been put back.
    int saved_ = -1;
};

// Full paths of the backups load_state makes beside state.json. directory_iterator throws if the
// folder does not exist, so this is called only after a load or save has created it.
std::vector<std::string> backups(const TempHome& home) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder_of(home)))
        if (entry.path().filename().string().starts_with("state.json.corrupted-")) names.push_back(entry.path().string());
    return names;
}

// Loads the state and records a test failure carrying the error text when loading fails. A null
// Json is then returned, so the caller's comparison fails too instead of reading a missing value.
Json load_ok() {
    auto outcome = nolvi::state::load_state();
    EXPECT_TRUE(outcome.is_ok()) << (outcome.is_ok() ? "" : outcome.error());
    return outcome.is_ok() ? Json(outcome.value()) : Json();
}

// A value that passed the record's check.
const Json& checked(const Json& value) {
    // An empty result means the value passed. The same reference is returned so the call can wrap
    // a save_state argument inline.
    auto error = nolvi::state::check_state(value);
    // *error is evaluated only when the expectation fails, because GoogleTest streams the message
    // only then, so an empty result is never dereferenced.
    EXPECT_FALSE(error) << *error;
    return value;
}

// The smallest state the tests save. session_labels is the one member ParseErrorsSayWhatIsWrong
// shows to be required.
const Json minimal = {{"session_labels", Json::object()}};

// The default state with some members replaced.
Json with(const Json& changes) {
    // Starts from a copy of the default, so the result has all thirteen default members; update
    // then replaces only the top-level members named in changes.
    Json out = default_state;
    out.update(changes);
    return out;
}

}  // namespace

// A first start: loading creates the folder but writes no state.json, so an untouched home keeps
// no state file until a save.
TEST(StateFile, NoFileAnswersTheDefaultAndCreatesOnlyTheFolder) {
    TempHome home;
    EXPECT_EQ(load_ok(), default_state);
    EXPECT_TRUE(fs::is_directory(folder_of(home)));
    EXPECT_FALSE(fs::exists(home.path() + "/" + state_file));
}

TEST(StateFile, FolderIsCreatedWithItsParentsOnSaveToo) {
    TempHome home;
    // A trailing slash and three folders that do not exist yet; the save must create the whole
    // chain under this XDG_CONFIG_HOME.
    setenv("XDG_CONFIG_HOME", (home.path() + "/deep/er/config/").c_str(), 1);
    ASSERT_TRUE(nolvi::state::save_state(minimal).is_ok());
    EXPECT_TRUE(fs::is_regular_file(home.path() + "/deep/er/config/com.quelmark.nolvi/state.json"));
}

// Pins the exact bytes: two-space indentation, members in record order rather than alphabetical,
// missing members filled with their defaults, and no newline after the closing brace.
TEST(StateFile, WritesThePrettyFormatInRecordOrder) {
    TempHome home;
    ASSERT_TRUE(nolvi::state::save_state(minimal).is_ok());
    EXPECT_EQ(home.read(state_file),
              "{\n"
              "  \"layout\": null,\n"
              "  \"session_labels\": {},\n"
              "  \"current_cwd\": null,\n"
              "  \"sessions\": [],\n"
              "  \"sidebar_collapsed\": false,\n"
              "  \"workspaces\": [],\n"
              "  \"active_workspace_id\": null,\n"
              "  \"settings\": null,\n"
              "  \"tasks\": [],\n"
              "  \"project_order\": [],\n"
              "  \"collapsed\": {},\n"
              "  \"folders\": [],\n"
              "  \"machines\": []\n"
              "}");

    // Sessions keep all eleven members in their order; nested objects of the
    // carried-through values come out sorted by key, whatever order they had.
    Json state = checked(Json::parse(R"({
      "session_labels": {"s1": "Build"},
      "sessions": [{"workspace_id": "ws:1", "kind": "claude", "cwd": "/w", "label": "Build", "color": null}],
      "settings": {"zeta": {"b": [], "a": {}}, "Alpha": 1, "ä": true},
      "collapsed": {"g": true}
    })"));
    // Session members come out in a fixed order whatever order the input had, and members the
    // input lacked are written as null. Keys inside settings are sorted by bytes: "Alpha" starts
    // with 0x41, "zeta" with 0x7A and "ä" with its UTF-8 lead byte 0xC3, which gives the expected
    // order.
    ASSERT_TRUE(nolvi::state::save_state(state).is_ok());
    EXPECT_EQ(home.read(state_file),
              "{\n"
              "  \"layout\": null,\n"
              "  \"session_labels\": {\n"
              "    \"s1\": \"Build\"\n"
              "  },\n"
              "  \"current_cwd\": null,\n"
              "  \"sessions\": [\n"
              "    {\n"
              "      \"label\": \"Build\",\n"
              "      \"cwd\": \"/w\",\n"
              "      \"kind\": \"claude\",\n"
              "      \"claude_session_id\": null,\n"
              "      \"codex_session_id\": null,\n"
              "      \"color\": null,\n"
              "      \"folder_id\": null,\n"
              "      \"workspace_id\": \"ws:1\",\n"
              "      \"id\": null,\n"
              "      \"start_error\": null,\n"
              "      \"start_problem\": null,\n"
              "      \"machine\": null\n"
              "    }\n"
              "  ],\n"
              "  \"sidebar_collapsed\": false,\n"
              "  \"workspaces\": [],\n"
              "  \"active_workspace_id\": null,\n"
              "  \"settings\": {\n"
              "    \"Alpha\": 1,\n"
              "    \"zeta\": {\n"
              "      \"a\": {},\n"
              "      \"b\": []\n"
              "    },\n"
              "    \"ä\": true\n"
              "  },\n"
              "  \"tasks\": [],\n"
              "  \"project_order\": [],\n"
              "  \"collapsed\": {\n"
              "    \"g\": true\n"
              "  },\n"
              "  \"folders\": [],\n"
              "  \"machines\": []\n"
              "}");
}

// Every readable shape must load without a word on standard error and without a backup. Loading
// must also leave the file's bytes exactly as they were.
TEST(StateFile, LoadsEveryReadableShape) {
    struct Case {
        const char* name;
        std::string file;
        Json expected;
    };
    // Unknown members vanish at both levels. Duplicates are tolerated only inside values passed
    // through unchecked, where the last one wins. Neither kind nor layout is checked for content.
    const Case cases[] = {
        {"only labels", R"({"session_labels":{}})", default_state},
        {"white space around", " \n\t{\"session_labels\":{}}\r\n ", default_state},
        {"nullable members given null",
         R"({"layout":null,"session_labels":{},"current_cwd":null,"active_workspace_id":null,"settings":null})",
         default_state},
        {"unknown members at both levels are dropped",
         R"({"session_labels":{},"theme":"dark","sessions":[{"label":"a","cwd":"/","kind":"shell","pid":7}]})",
         with({{"sessions", Json::array({{{"label", "a"},
                                          {"cwd", "/"},
                                          {"kind", "shell"},
                                          {"claude_session_id", nullptr},
                                          {"codex_session_id", nullptr},
                                          {"color", nullptr},
                                          {"folder_id", nullptr},
                                          {"workspace_id", nullptr},
                                          {"id", nullptr},
                                          {"start_error", nullptr},
                                          {"start_problem", nullptr},
                                          {"machine", nullptr}}})}})},
        {"kind is not checked",
         R"({"session_labels":{},"sessions":[{"label":"","cwd":"","kind":"anything","color":"#fff"}]})",
         with({{"sessions", Json::array({{{"label", ""},
                                          {"cwd", ""},
                                          {"kind", "anything"},
                                          {"claude_session_id", nullptr},
                                          {"codex_session_id", nullptr},
                                          {"color", "#fff"},
                                          {"folder_id", nullptr},
                                          {"workspace_id", nullptr},
                                          {"id", nullptr},
                                          {"start_error", nullptr},
                                          {"start_problem", nullptr},
                                          {"machine", nullptr}}})}})},
        {"every member",
         R"({"layout":{"direction":"row","first":"a","second":"b"},"session_labels":{"a":"x"},"current_cwd":"/tmp",
             "sessions":[],"sidebar_collapsed":true,"workspaces":[{"id":"ws:1"}],"active_workspace_id":"ws:1",
             "settings":{"fontSize":13},"tasks":[1,"two",null],"project_order":["p","q"],"collapsed":{"p":false},
             "folders":[{"id":"folder:1"}],"machines":["me@build"]})",
         Json::parse(R"({"layout":{"direction":"row","first":"a","second":"b"},"session_labels":{"a":"x"},
             "current_cwd":"/tmp","sessions":[],"sidebar_collapsed":true,"workspaces":[{"id":"ws:1"}],
             "active_workspace_id":"ws:1","settings":{"fontSize":13},"tasks":[1,"two",null],"project_order":["p","q"],
             "collapsed":{"p":false},"folders":[{"id":"folder:1"}],"machines":["me@build"]})")},
        {"a duplicate inside carried-through values keeps the last",
         R"({"session_labels":{},"settings":{"a":1,"a":2}})", with({{"settings", {{"a", 2}}}})},
        {"layout may be any value", R"({"session_labels":{},"layout":"just text"})", with({{"layout", "just text"}})},
    };
    // Each case gets its own home, so a backup or folder from one case cannot satisfy or spoil the
    // next. The capture starts after the write, so it holds only what loading printed.
    for (const auto& c : cases) {
        TempHome home;
        home.write(state_file, c.file);
        StderrCapture err;
        EXPECT_EQ(load_ok(), c.expected) << c.name;
        EXPECT_EQ(err.text(), "") << c.name;
        EXPECT_TRUE(backups(home).empty()) << c.name;
        EXPECT_EQ(home.read(state_file), c.file) << c.name;
    }
}

TEST(StateFile, RoundTripKeepsEveryValueAndDropsUnknownMembers) {
    TempHome home;
    const std::string original = R"({
      "session_labels": {"id-1": "Übersetzung ✓", "id-2": "tab\there"},
      "extra": [1, 2],
      "current_cwd": "/home/u/proj",
      "sessions": [
        {"label": "one", "cwd": "/a", "kind": "claude", "claude_session_id": "c-1", "stray": {"x": 1}},
        {"label": "two", "cwd": "/b", "kind": "codex", "codex_session_id": "x-2", "folder_id": "folder:9"},
        {"label": "three", "cwd": "/c", "kind": "claude", "start_error": "No conversation found", "start_problem": "resume"}
      ],
      "sidebar_collapsed": true,
      "workspaces": [{"name": "W", "layout": {"type": "split", "children": [{"z": 1, "a": 2}]}}],
      "active_workspace_id": "ws:1",
      "settings": {"big": 18446744073709551615, "neg": -5, "float": 0.25, "nested": {"q": null}},
      "tasks": [],
      "project_order": ["b", "a"],
      "collapsed": {"x": true, "y": false},
      "folders": []
    })";
    home.write(state_file, original);
    // Unknown members at the top and inside a session must be gone after loading, while every
    // known value survives.
    Json first = load_ok();
    EXPECT_FALSE(first.contains("extra"));
    EXPECT_FALSE(first["sessions"][0].contains("stray"));
    EXPECT_EQ(first["sessions"][2]["start_error"], "No conversation found");
    EXPECT_EQ(first["sessions"][2]["start_problem"], "resume");
    // A value above the signed 64-bit range must come back equal to the same number held as an
    // unsigned 64-bit integer.
    EXPECT_EQ(first["settings"]["big"], Json(18446744073709551615ull));

    // checked() first asserts that what load answered passes check_state, and only then is it
    // saved.
    ASSERT_TRUE(nolvi::state::save_state(checked(first)).is_ok());
    std::string saved = home.read(state_file);
    EXPECT_EQ(saved.find("extra"), std::string::npos);
    EXPECT_EQ(saved.find("stray"), std::string::npos);
    EXPECT_NE(saved.find("\"Übersetzung ✓\""), std::string::npos) << "text is written as UTF-8, not escaped";
    // The same values; nested members now come back in byte order.
    EXPECT_EQ(nlohmann::json(load_ok()), nlohmann::json(first));
    // Saving what was loaded changes no byte.
    ASSERT_TRUE(nolvi::state::save_state(checked(load_ok())).is_ok());
    // Loading and saving again reproduces the same bytes, so the format is stable across repeated
    // round trips.
    EXPECT_EQ(home.read(state_file), saved);
}

TEST(StateFile, UnparsableFilesAreBackedUpAndTheDefaultAnswered) {
    // 50 << 20 is 52,428,800 opening brackets. A value that deep must still end in a backup and
    // the default state.
    const std::string deep(50 << 20, '[');
    struct Case {
        const char* name;
        std::string file;
    };
    // Syntax errors and shape errors must all end the same way. This covers an empty object
    // lacking session_labels, duplicated record members, a session without kind, null where a
    // member takes none, wrong types, a top-level array, a byte order mark, a number out of range,
    // and 300 levels of nesting against a 256-level limit.
    const Case cases[] = {
        {"empty file", ""},
        {"only white space", "  \n"},
        {"an empty object", "{}"},
        {"text after the value", R"({"session_labels":{}} x)"},
        {"two values", R"({"session_labels":{}}{"session_labels":{}})"},
        {"sessions given twice", R"({"session_labels":{},"sessions":[],"sessions":[]})"},
        {"labels given twice", R"({"session_labels":{},"session_labels":{}})"},
        {"a session member given twice",
         R"({"session_labels":{},"sessions":[{"label":"a","cwd":"/","kind":"shell","kind":"claude"}]})"},
        {"a session without kind", R"({"session_labels":{},"sessions":[{"label":"a","cwd":"/"},{"label":"b","cwd":"/","kind":"x"}]})"},
        {"null labels", R"({"session_labels":null})"},
        {"null sessions", R"({"session_labels":{},"sessions":null})"},
        {"null sidebar_collapsed", R"({"session_labels":{},"sidebar_collapsed":null})"},
        {"null workspaces", R"({"session_labels":{},"workspaces":null})"},
        {"null project_order", R"({"session_labels":{},"project_order":null})"},
        {"null collapsed", R"({"session_labels":{},"collapsed":null})"},
        {"null session label", R"({"session_labels":{},"sessions":[{"label":null,"cwd":"/","kind":"x"}]})"},
        {"a number as a label", R"({"session_labels":{"a":1}})"},
        {"a number in project_order", R"({"session_labels":{},"project_order":["a",1]})"},
        {"a string in collapsed", R"({"session_labels":{},"collapsed":{"a":"yes"}})"},
        {"sidebar_collapsed as a number", R"({"session_labels":{},"sidebar_collapsed":0})"},
        {"current_cwd as a number", R"({"session_labels":{},"current_cwd":5})"},
        {"a session that is a string", R"({"session_labels":{},"sessions":["a"]})"},
        {"tasks as an object", R"({"session_labels":{},"tasks":{}})"},
        {"an array at the top", "[]"},
        {"bad syntax", R"({"session_labels":{},})"},
        {"a byte order mark", "\xEF\xBB\xBF{\"session_labels\":{}}"},
        {"a number out of range", R"({"session_labels":{},"settings":1e999})"},
        {"nesting past the limit", R"({"session_labels":{},"settings":)" + std::string(300, '[') + std::string(300, ']') + "}"},
        {"50 MB of nesting", deep},
    };
    // The whole standard-error text must be this one line. Group 1 captures the backup path so it
    // can be compared with the file actually found.
    const std::regex line(R"(\[nolvi\] state\.json parse error: [^\n]+\. Backed up to (.+)\. Starting fresh\.\n)");
    for (const auto& c : cases) {
        TempHome home;
        home.write(state_file, c.file);
        // Taken before the load and again after it, so the seconds in the backup's name must lie
        // between the two readings.
        long long before = now_seconds();
        StderrCapture err;
        EXPECT_EQ(load_ok(), default_state) << c.name;
        std::string log = err.text();
        long long after = now_seconds();

        auto found = backups(home);
        ASSERT_EQ(found.size(), 1u) << c.name;
        // The digits after the last hyphen, which falls in "corrupted-" because the file name
        // comes last in the path.
        long long n = std::stoll(found[0].substr(found[0].rfind('-') + 1));
        EXPECT_GE(n, before) << c.name;
        EXPECT_LE(n, after) << c.name;
        std::smatch m;
        // regex_match must cover the whole log, so any second line fails the test. The failure
        // message shows only the first 300 characters.
        ASSERT_TRUE(std::regex_match(log, m, line)) << c.name << ": " << log.substr(0, 300);
        EXPECT_EQ(m[1].str(), found[0]) << c.name;
        // home.read takes a path relative to the home, so the home prefix and its slash are cut
        // off. Comparing with == inside EXPECT_TRUE keeps a failure from printing both strings,
        // which in the 50 MB case would be enormous.
        EXPECT_TRUE(home.read(found[0].substr(home.path().size() + 1)) == c.file) << c.name;
        // The backup is a copy: the broken state.json stays in place, byte for byte.
        EXPECT_TRUE(home.read(state_file) == c.file) << c.name << ": state.json stays as it was";
    }
}

TEST(StateFile, ParseErrorsSayWhatIsWrong) {
    struct Case {
        std::string file;
        std::string says;
    };
    const Case cases[] = {
        {"{}", "missing field `session_labels`"},
        {R"({"session_labels":{},"sessions":[],"sessions":[]})", "duplicate field `sessions`"},
        {R"({"session_labels":{},"sessions":[{"label":"a","cwd":"/"}]})", "missing field `kind` at `sessions[0]`"},
        {R"({"session_labels":{},"sessions":[{"label":"a","cwd":null,"kind":"x"}]})",
         "invalid type: null, expected a string at `sessions[0].cwd`"},
        {R"({"session_labels":{"k":true}})", "invalid type: a boolean, expected a string at `session_labels.k`"},
        {std::string(1000, '['), "nesting deeper than 256 levels"},
        {"", "parse error at line 1, column 1"},
    };
    for (const auto& c : cases) {
        auto parsed = nolvi::state::parse_state(c.file);
        EXPECT_FALSE(parsed.state) << c.file;
        EXPECT_NE(parsed.error.find(c.says), std::string::npos) << parsed.error;
    }
}

TEST(StateFile, BackupThatFailsIsLoggedAndTheDefaultStillAnswered) {
    TempHome home;
    home.write(state_file, "{}");
    // A folder in the backup's place makes the copy fail; cover the seconds
    // the load can fall into.
    long long first = now_seconds();
    // A folder under each candidate backup name makes the copy fail. Thirty names, from the second
    // of first up to 29 seconds later, cover a load that starts late.
    for (long long n = first; n < first + 30; ++n)
        fs::create_directories(folder_of(home) + "/state.json.corrupted-" + std::to_string(n));
    StderrCapture err;
    EXPECT_EQ(load_ok(), default_state);
    std::string log = err.text();
    EXPECT_TRUE(std::regex_match(
        log, std::regex(R"(\[nolvi\] state\.json parse error: missing field `session_labels`\. Could not back up \(.+\)\. Starting fresh\.\n)")))
        << log;
    // state.json keeps its bytes even when no backup could be made.
    EXPECT_EQ(home.read(state_file), "{}");
}

// Backup names carry whole seconds only. Two broken files loaded within one second therefore end
// up under one name, and the second copy replaces the first.
TEST(StateFile, TwoLoadsInOneSecondShareTheBackupName) {
    TempHome home;
    for (int attempt = 0; attempt < 20; ++attempt) {
        home.write(state_file, "first broken");
        // Each attempt starts without backups, because an earlier attempt that crossed a second
        // leaves one or two behind.
        for (const auto& old : backups(home)) fs::remove_all(old);
        long long before = now_seconds();
        load_ok();
        home.write(state_file, "second broken");
        load_ok();
        // If the clock moved on, the two loads may have landed in different seconds and made two
        // backups, so the attempt proves nothing. Up to 20 tries are made.
        if (now_seconds() != before) continue;  // crossed a second; try again
        auto found = backups(home);
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(home.read(found[0].substr(home.path().size() + 1)), "second broken");
        return;
    }
    FAIL() << "never managed two loads within one second";
}

// Files that cannot be read as text are errors of load_state, unlike parse errors. There is no
// default and no backup, and the message is only the reason, such as the system's text for a
// directory.
TEST(StateFile, UnreadableFilesFailWithTheOsReasonAndNoBackup) {
    struct Case {
        const char* name;
        std::function<void(const TempHome&)> prepare;
        std::string error;
    };
    const Case cases[] = {
        {"not UTF-8", [](const TempHome& h) { h.write(state_file, "{\"session_labels\":{\"a\":\"\xff\xfe\"}}"); },
         "stream did not contain valid UTF-8"},
        {"a lone surrogate encoded", [](const TempHome& h) { h.write(state_file, "\xed\xa0\x80"); },
         "stream did not contain valid UTF-8"},
        {"a folder in its place", [](const TempHome& h) { fs::create_directories(h.path() + "/" + state_file); },
         "Is a directory"},
    };
    for (const auto& c : cases) {
        TempHome home;
        c.prepare(home);
        auto outcome = nolvi::state::load_state();
        ASSERT_FALSE(outcome.is_ok()) << c.name;
        EXPECT_EQ(outcome.error(), c.error) << c.name;
        EXPECT_TRUE(backups(home).empty()) << c.name;
    }
}

// A plain file where the config folder should be makes folder creation fail. Load and save must
// fail with the same text, which must be the system's description alone, without the word
// app_config_dir.
TEST(StateFile, AFolderThatCannotBeCreatedFailsBothCommands) {
    TempHome home;
    home.write("plain-file", "x");
    setenv("XDG_CONFIG_HOME", (home.path() + "/plain-file").c_str(), 1);
    auto load = nolvi::state::load_state();
    auto save = nolvi::state::save_state(minimal);
    ASSERT_FALSE(load.is_ok());
    ASSERT_FALSE(save.is_ok());
    EXPECT_EQ(load.error(), save.error());
    EXPECT_EQ(load.error().find("app_config_dir"), std::string::npos) << "the OS description alone: " << load.error();
}

// The old file is 100,000 bytes and the new content is far shorter. parse_state succeeding on the
// result shows that no old tail was left after the new bytes.
TEST(StateFile, SaveReplacesTheFileWholeAndLeavesNoTemporaryFiles) {
    TempHome home;
    home.write(state_file, std::string(100000, 'x'));
    // Non-default permissions, to check that the replacement takes over the old file's mode.
    chmod((home.path() + "/" + state_file).c_str(), 0640);
    ASSERT_TRUE(nolvi::state::save_state(checked(with({{"current_cwd", "/short"}}))).is_ok());
    EXPECT_EQ((*nolvi::state::parse_state(home.read(state_file)).state)["current_cwd"], "/short");
    std::vector<std::string> names;
    // Only state.json may remain: the temporary file used for the write must be gone after
    // success.
    for (const auto& entry : fs::directory_iterator(folder_of(home))) names.push_back(entry.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{"state.json"});
    // Masking with 07777 keeps the permission, setuid, setgid and sticky bits and drops the
    // file-type bits of st_mode.
    struct stat info {};
    stat((home.path() + "/" + state_file).c_str(), &info);
    EXPECT_EQ(info.st_mode & 07777, 0640u) << "the user's permissions are kept";
}

TEST(StateFile, SaveFollowsALinkAndFailsOnAFolder) {
    {
        TempHome home;
        fs::create_directories(folder_of(home));
        home.write("dotfiles/state.json", "old");
        // state.json is a link into another folder. Saving writes through it, the link stays a
        // link, and the target then holds exactly serialize(minimal).
        fs::create_symlink(home.path() + "/dotfiles/state.json", home.path() + "/" + state_file);
        ASSERT_TRUE(nolvi::state::save_state(minimal).is_ok());
        EXPECT_TRUE(fs::is_symlink(home.path() + "/" + state_file));
        EXPECT_EQ(home.read("dotfiles/state.json"), nolvi::state::serialize(minimal));
    }
    {
        TempHome home;
        // A non-empty folder at the state file's path. The save must fail with the bare system
        // message and leave only that folder behind, so the temporary file is removed on failure
        // too.
        fs::create_directories(home.path() + "/" + state_file + "/inside");
        auto outcome = nolvi::state::save_state(minimal);
        ASSERT_FALSE(outcome.is_ok());
        EXPECT_EQ(outcome.error(), "Is a directory");
        std::size_t entries = 0;
        for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder_of(home))) ++entries;
        EXPECT_EQ(entries, 1u) << "the temporary file is removed";
    }
}

// check_state judges in-memory values by the same rules and with the same wording as loading. It
// adds one message for a top-level value that is not an object.
TEST(StateFile, CheckingRefusesWhatLoadingRefuses) {
    struct Case {
        const char* name;
        Json value;
        std::string says;
    };
    const Case cases[] = {
        {"no labels", Json::object(), "missing field `session_labels`"},
        {"not an object", Json::array(), "expected a state object"},
        {"a session without kind", {{"session_labels", Json::object()}, {"sessions", {{{"label", "a"}, {"cwd", "/"}}}}},
         "missing field `kind` at `sessions[0]`"},
        {"null folders", {{"session_labels", Json::object()}, {"folders", nullptr}}, "expected an array at `folders`"},
        {"a number as a session id",
         {{"session_labels", Json::object()}, {"sessions", {{{"label", "a"}, {"cwd", "/"}, {"kind", "k"}, {"color", 3}}}}},
         "expected a string or null at `sessions[0].color`"},
    };
    for (const auto& c : cases) {
        auto error = nolvi::state::check_state(c.value);
        ASSERT_TRUE(error) << c.name;
        EXPECT_NE(error->find(c.says), std::string::npos) << c.name << ": " << *error;
    }
    // Hostile depth, built and handed over without a (recursive) copy.
    Json deep = Json::array();
    // Each step moves the whole chain into a new outer array, so building 100,000 levels never
    // copies it; a copy would have to walk every level.
    for (int i = 0; i < 100000; ++i) {
        Json outer = Json::array();
        outer.push_back(std::move(deep));
        deep = std::move(outer);
    }
    Json hostile = {{"session_labels", Json::object()}};
    // Moved in, again without a copy, so check_state is the first thing to walk the value.
    hostile["layout"] = std::move(deep);
    EXPECT_EQ(nolvi::state::check_state(hostile), "nesting deeper than 256 levels");

    // The deepest value allowed is written and read back.
    Json layout = Json::array();
    // An empty array wrapped 254 times gives 255 levels of arrays, and the top-level object around
    // it makes 256, the most the limit allows. That value must save, load back equal, and make no
    // backup.
    for (int i = 0; i < 254; ++i) layout = Json::array({layout});
    TempHome home;
    ASSERT_TRUE(nolvi::state::save_state(checked({{"session_labels", Json::object()}, {"layout", layout}})).is_ok());
    EXPECT_EQ(load_ok()["layout"], layout);
    EXPECT_TRUE(backups(home).empty());
}

TEST(StateFile, DefaultCwdIsTheProfileFolder) {
    TempHome home;
    EXPECT_EQ(nolvi::state::default_cwd(), home.path());
    // A HOME that is not valid UTF-8 must come back with the bad 0xFF byte replaced, so
    // default_cwd answers text rather than the raw bytes.
    setenv("HOME", "/home/bad\xff-name", 1);
    EXPECT_EQ(nolvi::state::default_cwd(), "/home/bad\xEF\xBF\xBD-name");
}
