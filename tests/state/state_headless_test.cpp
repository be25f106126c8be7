// The state commands through a real `nolvi --headless`.
#include "support/headless_client.hpp"
#include "support/temp_home.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using nolvi::test::HeadlessClient;
using nolvi::test::Json;
using nolvi::test::state_file;
using nolvi::test::TempHome;

namespace {
}

// Each malformed state_save argument must be refused with the exact message while state.json keeps
// its bytes. A missing key gets a message of its own; the others carry the prefix naming the
// argument and command.
TEST(StateHeadless, InvalidStateArgumentsAnswerTheBridgeErrorAndWriteNothing) {
    TempHome home;
    home.write(state_file, "left alone");
    HeadlessClient nolvi;
    const std::string prefix = "invalid args `state` for command `state_save`: ";
    // A valid session is placed first so the error must point at sessions[1], which shows
    // positions are counted from zero.
    const Json session = {{"label", "a"}, {"cwd", "/"}, {"kind", "shell"}};
    struct Case {
        const char* name;
        Json args;
        std::string error;
    };
    const Case cases[] = {
        {"no state", Json::object(), "command state_save missing required key state"},
        {"state not an object", {{"state", "x"}}, prefix + "invalid type: string \"x\", expected a map"},
        {"no session_labels", {{"state", Json::object()}}, prefix + "missing field `session_labels`"},
        {"a session without kind",
         {{"state", {{"session_labels", Json::object()}, {"sessions", {session, {{"label", "b"}, {"cwd", "/"}}}}}}},
         prefix + "missing field `kind` at `sessions[1]`"},
        {"null where none is allowed", {{"state", {{"session_labels", Json::object()}, {"sidebar_collapsed", nullptr}}}},
         prefix + "invalid type: null, expected a boolean at `sidebar_collapsed`"},
        {"a wrong type in a label", {{"state", {{"session_labels", {{"id", 1}}}}}},
         prefix + "invalid type: a number, expected a string at `session_labels.id`"},
    };
    // All cases go through one process, so each refused call must leave it able to answer the
    // next.
    for (const auto& c : cases) {
        auto answer = nolvi.call("state_save", c.args);
        EXPECT_FALSE(answer.ok) << c.name;
        EXPECT_EQ(answer.error, c.error) << c.name;
    }
    EXPECT_EQ(home.read(state_file), "left alone");
    std::size_t entries = 0;
    // One entry, state.json itself: the refused saves left no backup or temporary file.
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(home.path() + "/.config/com.quelmark.nolvi")) ++entries;
    EXPECT_EQ(entries, 1u);
    // finish closes the program's input and answers its exit status; 0 means it exited normally
    // once its input ended.
    EXPECT_EQ(nolvi.finish(), 0);
}

TEST(StateHeadless, SaveThenLoadAnswersTheSameState) {
    TempHome home;
    HeadlessClient nolvi;
    // Members in an order of their own; the file gets them in record order and
    // nested keys sorted.
    Json id = 1;
    Json line = nolvi.raw(
        R"({"id":1,"cmd":"state_save","args":{"state":{"folders":[{"z":1,"a":{"y":2,"b":3}}],"session_labels":{"p":"Pane"},)"
        R"("sessions":[{"kind":"claude","cwd":"/w","label":"Pane","claude_session_id":"abc"}],"current_cwd":null}}})",
        id);
    ASSERT_EQ(line, (Json{{"id", 1}, {"ok", nullptr}}));
    std::string text = home.read(state_file);
    // Nested keys inside folders are expected sorted: a before z, and b before y.
    EXPECT_NE(text.find("  \"folders\": [\n    {\n      \"a\": {\n        \"b\": 3,\n        \"y\": 2\n      },\n      \"z\": 1\n    }\n  ],\n"),
              std::string::npos)
        << text;
    // layout was never sent, yet it is written before session_labels, because missing members are
    // filled in at their record position.
    EXPECT_LT(text.find("\"layout\""), text.find("\"session_labels\""));

    auto loaded = nolvi.call("state_load");
    ASSERT_TRUE(loaded.ok) << loaded.error;
    std::vector<std::string> keys;
    // The answer's members come in record order, and so do the session's, with members that were
    // not sent answered as null.
    for (const auto& member : loaded.value.items()) keys.push_back(member.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"layout", "session_labels", "current_cwd", "sessions", "sidebar_collapsed",
                                              "workspaces", "active_workspace_id", "settings", "tasks", "project_order",
                                              "collapsed", "folders", "machines"}));
    keys.clear();
    for (const auto& member : loaded.value["sessions"][0].items()) keys.push_back(member.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"label", "cwd", "kind", "claude_session_id", "codex_session_id", "color",
                                              "folder_id", "workspace_id", "id", "start_error", "start_problem",
                                              "machine"}));
    EXPECT_EQ(loaded.value["current_cwd"], nullptr);
    EXPECT_EQ(loaded.value["folders"], Json::parse(R"([{"a":{"b":3,"y":2},"z":1}])"));
    EXPECT_EQ(loaded.value["sessions"][0]["claude_session_id"], "abc");
    EXPECT_EQ(loaded.value["sessions"][0]["codex_session_id"], nullptr);

    // What state_load answered is a valid argument for state_save.
    EXPECT_TRUE(nolvi.call("state_save", {{"state", loaded.value}}).ok);
    // Saving the loaded answer gives the identical bytes.
    EXPECT_EQ(home.read(state_file), text);

    auto cwd = nolvi.call("default_cwd");
    EXPECT_EQ(cwd.value, home.path());
    EXPECT_EQ(nolvi.finish(), 0);
}

TEST(StateHeadless, LeftoverTemporaryFilesGoAtStartAndOthersStay) {
    TempHome home;
    // A half-written temporary file and an old backup. After startup the temporary file is gone
    // and the backup stays, and loading with no state.json creates none.
    home.write(".config/com.quelmark.nolvi/state.json.tmp-0c6e7b1a", "{\"session_la");
    home.write(".config/com.quelmark.nolvi/state.json.corrupted-17", "kept");
    HeadlessClient nolvi;
    EXPECT_TRUE(nolvi.call("state_load").ok);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(home.path() + "/.config/com.quelmark.nolvi"))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"state.json.corrupted-17"});
    EXPECT_EQ(nolvi.finish(), 0);
}

TEST(StateHeadless, SavesInARowAnswerOnceTheLatestIsOnDisk) {
    TempHome home;
    HeadlessClient nolvi;
    // Sent in one go, without waiting: every one answers, and the file holds the last.
    std::string lines;
    // Twenty requests joined by newlines and sent in one write, with raw adding the final newline,
    // so the program reads them back to back.
    for (int i = 100; i < 120; ++i) {
        Json state = {{"session_labels", Json::object()}, {"current_cwd", "/" + std::to_string(i)}};
        lines += (lines.empty() ? "" : "\n") + Json{{"id", i}, {"cmd", "state_save"}, {"args", {{"state", state}}}}.dump();
    }
    // Waits for the last answer first. Answers are kept by id, so the earlier ones can be
    // collected afterwards in any order.
    EXPECT_EQ(nolvi.raw(lines, 119), (Json{{"id", 119}, {"ok", nullptr}}));
    // raw with empty text only sends a blank line, then picks up the stored answer for id i.
    for (int i = 100; i < 119; ++i) EXPECT_EQ(nolvi.raw("", i), (Json{{"id", i}, {"ok", nullptr}})) << i;
    // Once the last save has answered, the file must hold its value.
    EXPECT_NE(home.read(state_file).find("\"current_cwd\": \"/119\""), std::string::npos);
    EXPECT_EQ(nolvi.finish(), 0);
}

TEST(StateHeadless, AnUnreadableFileIsMovedAsideOnRequest) {
    TempHome home;
    home.write(state_file, "\xff\xfe not text");
    HeadlessClient nolvi;
    // A file with invalid UTF-8 makes state_load fail. Unlike a parse error, it leaves the file
    // untouched until state_set_aside is called.
    auto loaded = nolvi.call("state_load");
    EXPECT_FALSE(loaded.ok);
    EXPECT_EQ(loaded.error, "stream did not contain valid UTF-8");
    EXPECT_EQ(nolvi.call("state_path").value, home.path() + "/" + state_file);
    EXPECT_EQ(home.read(state_file), "\xff\xfe not text");  // left untouched until asked

    // state_set_aside moves the file to a name beginning with state.json.unreadable- and answers
    // that path; after that, saving and loading work again.
    auto aside = nolvi.call("state_set_aside");
    ASSERT_TRUE(aside.ok) << aside.error;
    const std::string moved = aside.value.get<std::string>();
    EXPECT_TRUE(moved.starts_with(home.path() + "/" + state_file + ".unreadable-")) << moved;
    EXPECT_FALSE(fs::exists(home.path() + "/" + state_file));
    EXPECT_TRUE(nolvi.call("state_save", {{"state", {{"session_labels", Json::object()}}}}).ok);
    EXPECT_TRUE(nolvi.call("state_load").ok);
    // The old bytes are kept where the answer said.
    std::ifstream kept(moved, std::ios::binary);
    // istreambuf_iterator reads every byte, so the comparison covers the whole file.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "\xff\xfe not text");
    EXPECT_EQ(nolvi.finish(), 0);
}
