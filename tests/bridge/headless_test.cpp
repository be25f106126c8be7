// Black-box runs of `nolvi --headless`: the JSON-lines transport end to end.
#include "build_info.hpp"
#include "support/headless_client.hpp"
#include "support/temp_home.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

using nolvi::test::HeadlessClient;
using nolvi::test::Json;
using nolvi::test::TempHome;

TEST(Headless, AnswersKeepTheRequestId) {
    TempHome home;
    HeadlessClient nolvi;
    // The id can be any JSON value, null and an object included, and the fe_log answer carries it
    // back exactly as sent, with ok set to null.
    for (Json id : {Json(7), Json("abc"), Json({{"nested", true}}), Json(nullptr)}) {
        Json request = {{"id", id}, {"cmd", "fe_log"}, {"args", {{"msg", "hi"}}}};
        Json line = nolvi.raw(request.dump(), id);
        EXPECT_EQ(line, (Json{{"id", id}, {"ok", nullptr}}));
    }
}

TEST(Headless, MalformedLinesAnswerAndTheTransportGoesOn) {
    TempHome home;
    HeadlessClient nolvi;
    struct Case {
        std::string line;
        Json id;
    };
    // A line that is not an object with a readable id gets a null id in its error answer; once the
    // id is readable it comes back even when cmd or args are wrong.
    const Case cases[] = {
        {"not json at all", nullptr},
        {"[1,2,3]", nullptr},
        {R"({"id": 4})", 4},
        {R"({"id": 5, "cmd": 12})", 5},
        {R"("just a string")", nullptr},
        {R"({"id": 6, "cmd": "fe_log", "args": "bytes?"})", 6},
        {R"({"id": 8, "cmd": "pty_spawn", "args": {"label": ["x"], "cwd": {"a": [[[[]]]]}}})", 8},
    };
    for (const auto& c : cases) {
        Json line = nolvi.raw(c.line, c.id);
        EXPECT_TRUE(line.contains("err")) << c.line;
        EXPECT_EQ(line["id"], c.id) << c.line;
    }
    // After every malformed line, the same process still serves a valid call and exits with status
    // 0.
    auto ok = nolvi.call("fe_log", {{"msg", "still alive"}});
    EXPECT_TRUE(ok.ok);
    EXPECT_EQ(nolvi.finish(), 0);
}

TEST(Headless, FeLogWritesTheExactLineToStandardError) {
    TempHome home;
    HeadlessClient nolvi;
    EXPECT_TRUE(nolvi.call("fe_log", {{"msg", "two\nlines ü"}}).ok);
    EXPECT_TRUE(nolvi.call("fe_log", {{"msg", ""}}).ok);
    EXPECT_EQ(nolvi.finish(), 0);
    // Each message is written verbatim after the prefix, with its embedded newline and non-ASCII
    // text unchanged, and an empty message still gives a prefixed line.
    EXPECT_EQ(nolvi.stderr_text(), "[nolvi-fe] two\nlines ü\n[nolvi-fe] \n");
}

TEST(Headless, UnknownCommandAndBadArgumentTexts) {
    TempHome home;
    HeadlessClient nolvi;
    // The three error texts are compared exactly, so any change to their wording fails here.
    EXPECT_EQ(nolvi.call("no_such_command").error, "Command no_such_command not found");
    EXPECT_EQ(nolvi.call("fe_log", {{"msg", 3}}).error,
              "invalid args `msg` for command `fe_log`: invalid type: integer `3`, expected a string");
    EXPECT_EQ(nolvi.call("fe_log").error, "command fe_log missing required key msg");
}

TEST(Headless, HelpAndVersionExitWithoutAWindow) {
    std::string bin = std::getenv("NOLVI_BIN");
    for (const char* flag : {"--help", "--version"}) {
        // With both display variables unset, each flag must still exit with status 0 and print the
        // version from build_info.
        std::string cmd = "env -u DISPLAY -u WAYLAND_DISPLAY " + bin + " " + flag;
        FILE* p = popen(cmd.c_str(), "r");
        ASSERT_NE(p, nullptr);
        std::string out;
        char buf[256];
        while (auto n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
        EXPECT_EQ(pclose(p), 0) << flag;
        EXPECT_NE(out.find(nolvi::build_info::version), std::string::npos) << flag;
    }
}
