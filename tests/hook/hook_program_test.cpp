// The hook program run as the agents run it: a real process with a payload on
// standard input (Claude Code) or a notify argument (Codex), in a temporary home.
#include "support/temp_home.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using nolvi::test::TempHome;
using Json = nlohmann::json;

namespace {

// A UUID-shaped pane id; the hostile cases show that ids like "pane-1" or "../x" are turned away,
// so this one must keep the UUID form for the hook to write anything.
const std::string pane = "0f8e2a4c-5b6d-4e7f-8a9b-0c1d2e3f4a5b";
// Sent as session_id in every Claude payload and expected back in the pane's .active file.
const std::string conversation = "7d3c1a2b-0e4f-4a5b-9c6d-8e7f6a5b4c3d";

// Looks for nolvi-hook beside the binary named by NOLVI_BIN; when that is unset, the parent of
// "nolvi" is empty and the result is the bare "nolvi-hook", which execv resolves against the
// current directory, not PATH.
std::string hook_program() {
    const char* nolvi = std::getenv("NOLVI_BIN");
    return (fs::path(nolvi ? nolvi : "nolvi").parent_path() / "nolvi-hook").string();
}

// status stays -1 unless the child exits normally; out gathers standard output and standard error
// together.
struct HookRun {
    int status = -1;
    std::string out;
};

// Runs the hook with `input` on standard input; NOLVI_PANE_ID is `pane_env`
// (unset when null).
HookRun run_hook(const std::string& input, const char* pane_env, std::vector<std::string> args = {}) {
    // in feeds the child's standard input; out is shared by its standard output and standard
    // error.
    int in[2], out[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0) throw std::runtime_error("pipe");
    // In the child: wire the pipes to 0, 1 and 2, set the environment, then exec; 127 is the exit
    // code if exec fails.
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(in[0], 0);
        ::dup2(out[1], 1);
        ::dup2(out[1], 2);
        // The child must drop its copy of in[1] after dup2, or its standard input would never
        // reach end of file while it still holds the write end itself.
        for (int fd : {in[0], in[1], out[0], out[1]}) ::close(fd);
        // Only the child's environment changes, so cases with and without a pane id do not leak
        // into one another.
        if (pane_env) ::setenv("NOLVI_PANE_ID", pane_env, 1);
        else ::unsetenv("NOLVI_PANE_ID");
        std::string program = hook_program();
        // argv[0] is the program path, followed by the extra arguments; execv needs the closing
        // null pointer.
        std::vector<char*> argv{program.data()};
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    // Written from a thread: an oversize payload must not dead-lock the test.
    std::thread writer([&] {
        // Loops because write may take only part of the buffer; on an error it stops and still
        // closes in[1], so the hook sees end of file.
        std::string_view rest = input;
        while (!rest.empty()) {
            ssize_t n = ::write(in[1], rest.data(), rest.size());
            if (n <= 0) break;
            rest.remove_prefix(static_cast<std::size_t>(n));
        }
        ::close(in[1]);
    });
    HookRun run;
    char buffer[4096];
    // Reads until end of file, which can only come once every write end is closed; the parent
    // closed its out[1] above.
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) run.out.append(buffer, static_cast<std::size_t>(n));
    ::close(out[0]);
    // Joined only after reading, so a writer blocked on a full pipe is freed by the child draining
    // it.
    writer.join();
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child killed by a signal also gives -1, so tests expecting 0 fail.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// The fields every Claude hook payload carries; update replaces top-level keys, so extra may also
// override these.
Json payload(const std::string& event, Json extra = Json::object()) {
    Json p = {{"session_id", conversation},
              {"transcript_path", "/home/u/.claude/projects/-w/" + conversation + ".jsonl"},
              {"cwd", "/w"},
              {"hook_event_name", event}};
    p.update(extra);
    return p;
}

// The pane's file as JSON, or null when it is missing.
Json pane_json(const TempHome& home, const std::string& suffix, const std::string& id = pane) {
    // fs::exists needs the absolute path, while TempHome::read takes one relative to the home.
    std::string path = home.path() + "/.claude/nolvi/" + id + suffix;
    // Null lets the cases compare an absent file directly with nullptr.
    if (!fs::exists(path)) return nullptr;
    return Json::parse(home.read(".claude/nolvi/" + id + suffix));
}

// Most tests need the pane folder to exist; one test leaves it out on purpose.
void prepare(const TempHome& home) { fs::create_directories(home.path() + "/.claude/nolvi"); }

}  // namespace

// Each case runs in a fresh home and feeds its payloads in order; every run must exit 0 silently,
// and the resulting .state, .activity and .active files and the absence of any .tmp file are then
// checked.
TEST(HookProgram, EachClaudeEventWritesThePaneFiles) {
    struct Case {
        const char* name;
        std::vector<Json> payloads;  // fed one after another
        Json state;                  // {state, detail}, or null for no .state file
        Json activity;               // the .activity file, or null when absent
    };
    // The permission detail is derived from this call: a Bash command "npm test" becomes
    // "Permission needed: Running: npm test".
    const Json bash = {{"tool_name", "Bash"}, {"tool_input", {{"command", "npm test"}}}, {"tool_use_id", "t1"}};
    const Case cases[] = {
        {"session start names the conversation only", {payload("SessionStart", {{"source", "startup"}})}, nullptr, nullptr},
        {"prompt submitted", {payload("UserPromptSubmit", {{"prompt", "hi"}})}, {{"state", "working"}, {"detail", ""}}, nullptr},
        {"tool use records the call",
         {payload("PreToolUse", bash)},
         {{"state", "working"}, {"detail", ""}},
         {{"tool_name", "Bash"}, {"tool_input", {{"command", "npm test"}}}}},
        {"permission question",
         {payload("PreToolUse", bash), payload("PermissionRequest", bash)},
         {{"state", "needs_input"}, {"detail", "Permission needed: Running: npm test"}},
         {{"tool_name", "Bash"}, {"tool_input", {{"command", "npm test"}}}}},
        {"the reminder keeps the question's wording",
         {payload("PermissionRequest", bash),
          payload("Notification", {{"message", "Claude needs your permission to use Bash"},
                                   {"notification_type", "permission_prompt"}})},
         {{"state", "needs_input"}, {"detail", "Permission needed: Running: npm test"}},
         {{"tool_name", "Bash"}, {"tool_input", {{"command", "npm test"}}}}},
        {"idle prompt",
         {payload("Stop"), payload("Notification", {{"message", "Claude is waiting for your input"},
                                                     {"notification_type", "idle_prompt"}})},
         {{"state", "needs_input"}, {"detail", "Claude is waiting for your input"}},
         nullptr},
        {"answered question goes back to work",
         {payload("PermissionRequest", bash), payload("PostToolUse", bash)},
         {{"state", "working"}, {"detail", ""}},
         {{"tool_name", "Bash"}, {"tool_input", {{"command", "npm test"}}}}},
        {"stop ends the turn and its activity",
         {payload("PreToolUse", bash), payload("Stop", {{"stop_hook_active", false}})},
         {{"state", "done"}, {"detail", ""}},
         nullptr},
        {"stop failure", {payload("StopFailure", {{"error", "rate_limit"}})}, {{"state", "failed"}, {"detail", "rate_limit"}}, nullptr},
        {"session end", {payload("SessionEnd", {{"reason", "prompt_input_exit"}})}, {{"state", "ended"}, {"detail", "prompt_input_exit"}}, nullptr},
        {"an unknown event writes no state", {payload("SubagentStop")}, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        TempHome home;
        prepare(home);
        for (const auto& p : c.payloads) {
            HookRun run = run_hook(p.dump(), pane.c_str());
            EXPECT_EQ(run.status, 0) << c.name;
            EXPECT_EQ(run.out, "") << c.name;
        }
        Json state = pane_json(home, ".state");
        if (c.state.is_null()) {
            EXPECT_TRUE(state.is_null()) << c.name << ": " << state;
        } else {
            ASSERT_TRUE(state.is_object()) << c.name;
            EXPECT_EQ(state["state"], c.state["state"]) << c.name;
            EXPECT_EQ(state["detail"], c.state["detail"]) << c.name;
            // Only the type is checked here; how since_ms changes is tested separately.
            EXPECT_TRUE(state["since_ms"].is_number_integer()) << c.name;
        }
        EXPECT_EQ(pane_json(home, ".activity"), c.activity) << c.name;
        // .active is expected in every case, including session start and the unknown event.
        EXPECT_EQ(pane_json(home, ".active"), (Json{{"session_id", conversation}})) << c.name;
        // Nothing half-written is left behind.
        for (const auto& entry : fs::directory_iterator(home.path() + "/.claude/nolvi"))
            EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << c.name;
    }
}

// UserPromptSubmit and PreToolUse both give "working", so since_ms must stay the same; Stop
// changes the state to "done" and must give a later time. The 5 ms sleep makes that time differ.
TEST(HookProgram, AStateKeepsItsStartTimeWhileItLasts) {
    TempHome home;
    prepare(home);
    run_hook(payload("UserPromptSubmit").dump(), pane.c_str());
    Json first = pane_json(home, ".state");
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    run_hook(payload("PreToolUse", {{"tool_name", "Read"}}).dump(), pane.c_str());
    EXPECT_EQ(pane_json(home, ".state")["since_ms"], first["since_ms"]);
    run_hook(payload("Stop").dump(), pane.c_str());
    EXPECT_GT(pane_json(home, ".state")["since_ms"], first["since_ms"]);
}

TEST(HookProgram, HostileInputChangesNothingAndStillExitsZero) {
    const std::string good = payload("UserPromptSubmit").dump();
    // Unclosed brackets, 200000 deep: a recursive parser would exhaust its stack before it found
    // the input malformed.
    std::string deep(200000, '[');
    // 1 << 20 is 1048576 bytes of content alone, so with its envelope the payload passes 1 MiB.
    std::string oversize = payload("PreToolUse", {{"tool_name", "Write"}, {"tool_input", {{"content", std::string(1 << 20, 'x')}}}}).dump();
    struct Case {
        const char* name;
        std::string input;
        const char* pane_env;
    };
    const Case cases[] = {
        {"garbage", "\xff\xfe not json {", pane.c_str()},
        {"a JSON array", "[1,2]", pane.c_str()},
        {"nesting deep enough to exhaust a stack", deep, pane.c_str()},
        {"more than 1 MiB", oversize, pane.c_str()},
        {"no pane id", good, nullptr},
        {"a pane id that climbs out of the folder", good, "../x"},
        {"a pane id that is not a UUID", good, "pane-1"},
        {"an empty pane id", good, ""},
    };
    // Each hostile input must still exit 0, print nothing and leave the folder empty.
    for (const auto& c : cases) {
        TempHome home;
        prepare(home);
        HookRun run = run_hook(c.input, c.pane_env);
        EXPECT_EQ(run.status, 0) << c.name;
        EXPECT_EQ(run.out, "") << c.name;
        EXPECT_TRUE(fs::is_empty(home.path() + "/.claude/nolvi")) << c.name;
        // With the pane id "../x", an unchecked join would land at .claude/nolvi/../x.state, which
        // is this path.
        EXPECT_FALSE(fs::exists(home.path() + "/.claude/x.state")) << c.name;
    }
}

TEST(HookProgram, AnUnwritableOrMissingFolderIsSilent) {
    // Permission bits do not stop root, so the locked folder would not be locked.
    if (::geteuid() == 0) GTEST_SKIP() << "root writes anywhere";
    TempHome home;
    // The folder has not been made yet: the hook must neither complain nor fail.
    HookRun missing = run_hook(payload("Stop").dump(), pane.c_str());
    EXPECT_EQ(missing.status, 0);
    EXPECT_EQ(missing.out, "");
    prepare(home);
    // Read and search only: no file can be created in the folder.
    fs::permissions(home.path() + "/.claude/nolvi", fs::perms::owner_read | fs::perms::owner_exec, fs::perm_options::replace);
    HookRun locked = run_hook(payload("Stop").dump(), pane.c_str());
    EXPECT_EQ(locked.status, 0);
    EXPECT_EQ(locked.out, "");
    // Owner write is given back before the emptiness check and the home's removal.
    fs::permissions(home.path() + "/.claude/nolvi", fs::perms::owner_all, fs::perm_options::replace);
    EXPECT_TRUE(fs::is_empty(home.path() + "/.claude/nolvi"));
}

// Codex passes the pane id and the notify JSON as arguments, with no stdin payload and no
// NOLVI_PANE_ID; a thread counts only when a rollout file under .codex/sessions ends with its id.
TEST(HookProgram, CodexTurnRecordsDoneAndTheThreadOfARealConversation) {
    const std::string thread = "0199a1b2-c3d4-7e5f-8a9b-0c1d2e3f4a5b";
    const std::string title_thread = "0199a1b2-c3d4-7e5f-8a9b-ffffffffffff";
    // last-assistant-message becomes the detail of the "done" state.
    auto notify = [&](const std::string& id, const std::string& message) {
        return Json{{"type", "agent-turn-complete"}, {"thread-id", id}, {"turn-id", "1"}, {"cwd", "/w"},
                    {"input-messages", {"hi"}}, {"last-assistant-message", message}}
            .dump();
    };
    TempHome home;
    prepare(home);
    // The file sits in nested date folders; the cases below put one directly in sessions, and it
    // is found both ways.
    home.write(".codex/sessions/2026/12/16/rollout-2026-12-16T10-00-00-" + thread + ".jsonl", "{}\n");

    // The title writer's thread has no file: nothing is recorded.
    HookRun title = run_hook("", nullptr, {"--codex", pane, notify(title_thread, "Fix the tests")});
    EXPECT_EQ(title.status, 0);
    EXPECT_TRUE(fs::is_empty(home.path() + "/.claude/nolvi"));

    HookRun turn = run_hook("", nullptr, {"--codex", pane, notify(thread, "All tests pass.")});
    EXPECT_EQ(turn.status, 0);
    EXPECT_EQ(turn.out, "");
    EXPECT_EQ(pane_json(home, ".active"), (Json{{"session_id", thread}}));
    EXPECT_EQ(pane_json(home, ".state")["state"], "done");
    EXPECT_EQ(pane_json(home, ".state")["detail"], "All tests pass.");

    // Four invocations to refuse: a pane id that climbs out, notify text that is not JSON, missing
    // arguments, and an event of another type.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"--codex", "../x", notify(thread, "m")}, {"--codex", pane, "not json"}, {"--codex"},
             {"--codex", pane, R"({"type":"other","thread-id":")" + thread + "\"}"}}) {
        TempHome other;
        prepare(other);
        // Each home has a matching rollout file, so only the arguments can account for nothing
        // being written.
        other.write(".codex/sessions/rollout-" + thread + ".jsonl", "{}\n");
        HookRun run = run_hook("", nullptr, args);
        EXPECT_EQ(run.status, 0);
        // The last argument names the failing case.
        EXPECT_TRUE(fs::is_empty(other.path() + "/.claude/nolvi")) << args.back();
    }
}
