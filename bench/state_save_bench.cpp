// state_save of a large, realistic state: time per save and file size, beside
// baselines that write the same bytes without checking or serializing
// anything: a plain write and rename, and the same atomic write that
// state_save does (temporary file, flush, rename, flush the folder). The
// command itself writes on the writer thread: its figure is the time the
// caller's (the window's main) thread spends in it.
//
//   bench_state_save [iterations]     (default 300; run in a scratch HOME)
#include "app/catalogue.hpp"
#include "bridge/dispatcher.hpp"
#include "bridge/events.hpp"
#include "platform/files.hpp"
#include "platform/uuid.hpp"
#include "state/state_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using nolvi::state::Json;
using Clock = std::chrono::steady_clock;

namespace {

// Each call gives a new random id, so no two folders, sessions, workspaces or tasks in the built
// state share one.
std::string id() { return nolvi::platform::random_uuid_v4(); }

// A tiling tree over `leaves`, split alternately by rows and columns.
Json layout(const std::vector<std::string>& leaves, std::size_t from, std::size_t to, bool row) {
    // Callers pass a non-empty range [from, to); one id left makes a leaf.
    if (to - from == 1) return {{"type", "leaf"}, {"sessionId", leaves[from]}};
    // For 10 leaves: 10 splits 5/5, 5 splits 2/3, 3 splits 1/2. Leaves sit at most five levels
    // down, and each level flips between row and column.
    std::size_t mid = from + (to - from) / 2;
    return {{"type", "split"},
            {"direction", row ? "row" : "column"},
            {"splitPercentage", 50},
            {"first", layout(leaves, from, mid, !row)},
            {"second", layout(leaves, mid, to, !row)}};
}

// 20 workspaces of 10 sessions each, with the records the interface keeps.
Json realistic_state() {
    // Every top-level container starts empty with its type fixed, so the push_back and key
    // assignments below append to known arrays and objects.
    Json state = {{"session_labels", Json::object()}, {"sessions", Json::array()}, {"workspaces", Json::array()},
                  {"tasks", Json::array()},          {"folders", Json::array()},  {"project_order", Json::array()},
                  {"collapsed", Json::object()},     {"sidebar_collapsed", false}, {"current_cwd", "/home/user/code"}};
    // Kinds cycle by s % 3. In each workspace, sessions 0, 3, 6 and 9 get the first kind, 1, 4 and
    // 7 the second, and 2, 5 and 8 "shell".
    const char* kinds[] = {"claude", "codex", "shell"};
    // Eight folders, the even-numbered ones collapsed. Sessions pick folder s % 8, so folders 0
    // and 1 get two sessions per workspace and the rest one each.
    for (int f = 0; f < 8; ++f)
        state["folders"].push_back({{"id", "folder:" + id()}, {"name", "Folder " + std::to_string(f)}, {"collapsed", f % 2 == 0}});
    // 20 workspaces of 10 sessions give 200 sessions, 100 tasks and 20 project paths.
    for (int w = 0; w < 20; ++w) {
        std::string ws = "ws:" + id();
        // One path per workspace, shared as the cwd of its ten sessions and used as the key in
        // project_order and collapsed.
        std::string project = "/home/user/code/project-" + std::to_string(w) + "/packages/web-app";
        std::vector<std::string> ids;
        for (int s = 0; s < 10; ++s) {
            std::string sid = id();
            ids.push_back(sid);
            // For example, "shell · project-3 #2". The label is stored twice, under the id in
            // session_labels and inside the session record.
            std::string label = std::string(kinds[s % 3]) + " · project-" + std::to_string(w) + " #" + std::to_string(s);
            state["session_labels"][sid] = label;
            // Only the id field that matches the session's kind is non-null. The folder id is
            // copied from the folder records built above.
            state["sessions"].push_back({{"label", label},
                                         {"cwd", project},
                                         {"kind", kinds[s % 3]},
                                         {"claude_session_id", s % 3 == 0 ? Json(id()) : Json(nullptr)},
                                         {"codex_session_id", s % 3 == 1 ? Json(id()) : Json(nullptr)},
                                         {"color", "#7aa2f7"},
                                         {"folder_id", state["folders"][static_cast<std::size_t>(s % 8)]["id"]},
                                         {"workspace_id", ws}});
        }
        // Each workspace's tree covers exactly its own ten sessions and starts with a row split.
        Json tree = layout(ids, 0, ids.size(), true);
        state["workspaces"].push_back({{"id", ws},
                                       {"name", "Workspace " + std::to_string(w)},
                                       {"layout", tree},
                                       {"sessionOrder", ids},
                                       {"viewMode", w % 2 ? "grid" : "manual"},
                                       {"maximizedSessionId", nullptr},
                                       {"createdAt", 1734000000000 + w}});
        state["project_order"].push_back(project);
        // True for w = 0, 3, …, 18, so 7 of the 20 projects are collapsed.
        state["collapsed"][project] = w % 3 == 0;
        // The top-level layout and active workspace mirror workspace 0.
        if (w == 0) {
            state["layout"] = tree;
            state["active_workspace_id"] = ws;
        }
        // Five tasks per workspace, marked done for t = 0, 2 and 4.
        for (int t = 0; t < 5; ++t)
            state["tasks"].push_back({{"id", id()},
                                      {"text", "Refactor the module number " + std::to_string(t) + " and run the tests"},
                                      {"done", t % 2 == 0},
                                      {"workspaceId", ws}});
    }
    state["settings"] = {{"fontSize", 13},         {"fontFamily", "JetBrains Mono, monospace"},
                         {"theme", "dark"},        {"notifications", true},
                         {"idleNotifyMs", 800},    {"defaultKind", "claude"},
                         {"claudeArgs", {"--dangerously-skip-permissions"}},
                         {"palette", {{"accent", "#7aa2f7"}, {"warn", "#e0af68"}, {"error", "#f7768e"}}}};
    return state;
}

// Microseconds over one variant's samples.
struct Figures {
    double median_us, p99_us;
};

// Runs the variants in turn, round after round, so that each sees the same
// moments of a shared machine and disk.
std::vector<Figures> measure(int iterations, const std::vector<std::function<void()>>& variants) {
    // One sample vector per variant, in the same order as `variants`.
    std::vector<std::vector<double>> us(variants.size());
    // Each round runs every variant once, in turn, so a slow moment of the disk falls on all of
    // them alike and not on one variant's whole run.
    for (int i = 0; i < iterations; ++i)
        for (std::size_t v = 0; v < variants.size(); ++v) {
            auto start = Clock::now();
            variants[v]();
            // For the command this is the time until dispatch returns, not until its write ends.
            us[v].push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        }
    std::vector<Figures> out;
    for (auto& samples : us) {
        // Needs at least one sample. With 300 rounds the median is index 150 (the upper middle)
        // and p99 is index 297. With one round both are index 0, clamped by min.
        std::sort(samples.begin(), samples.end());
        out.push_back({samples[samples.size() / 2], samples[std::min(samples.size() - 1, samples.size() * 99 / 100)]});
    }
    return out;
}

// A failure anywhere, in setup or inside a timed variant, ends the process with status 1, so a
// broken run prints no figures.
void must(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "failed to %s\n", what);
        std::exit(1);
    }
}

// Write and rename, no flushes: what a save costs the process at the least.
bool write_and_rename(const std::string& path, const std::string& bytes) {
    // The temporary sits beside the target so that rename stays within one file system and
    // replaces the target in one step.
    std::string temp = path + ".plain";
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    // One write call with no retry; a short write counts as failure.
    bool ok = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    // close runs even after a failed write, and either failure makes the result false.
    ok = ::close(fd) == 0 && ok;
    // No fsync of file or folder: the bytes may still be only in the page cache when this returns.
    return ok && ::rename(temp.c_str(), path.c_str()) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Defaults to 300 rounds when no argument is given.
    int iterations = argc > 1 ? std::atoi(argv[1]) : 300;
    // Built once and shared by every variant, so building the state is never timed.
    const Json argument = realistic_state();
    // check_state answers something false when the state passes, hence the negation. Checking and
    // saving once here makes a rejected state fail before any timing.
    must(!nolvi::state::check_state(argument), "check the benchmark state");
    must(nolvi::state::save_state(argument).is_ok(), "save the benchmark state");
    // Serialized once, so the baselines write these exact bytes without repeating the work.
    const std::string bytes = nolvi::state::serialize(argument);
    // The config folder is XDG_CONFIG_HOME, or HOME/.config when that is unset, so HOME must be
    // set in that case. The baselines overwrite this file in every round.
    const std::string path = std::string(std::getenv("XDG_CONFIG_HOME") ? std::getenv("XDG_CONFIG_HOME")
                                                                        : std::string(std::getenv("HOME")) + "/.config") +
                             "/com.quelmark.nolvi/state.json";

    nolvi::bridge::Dispatcher dispatcher;
    nolvi::bridge::EventQueue events;
    // The application's real command table, so state_save runs exactly as registered.
    nolvi::app::build_catalogue(dispatcher, events);
    const nolvi::bridge::Payload payload{Json{{"state", argument}}, false};
    // Atomic because the outcome callback can run on the writer thread while the main thread keeps
    // timing.
    std::atomic<int> failed = 0;
    // The order of the variants must match names[] below: command, check and save, write and
    // rename, atomic write, check and serialize.
    auto figures = measure(iterations, {[&] {
                                           // The callback only counts failures, and the timed call
                                           // does not wait for it.
                                           dispatcher.dispatch("state_save", payload, [&](nolvi::bridge::Outcome o) {
                                               failed += !o.is_ok();
                                           });
                                       },
                                       [&] {
                                           must(!nolvi::state::check_state(argument), "check");
                                           must(nolvi::state::save_state(argument).is_ok(), "save");
                                       },
                                       [&] { must(write_and_rename(path, bytes), "write and rename"); },
                                       [&] { must(!nolvi::platform::write_atomic(path, bytes), "write atomically"); },
                                       [&] {
                                           // No disk at all: just the CPU cost of checking and
                                           // serializing.
                                           must(!nolvi::state::check_state(argument), "check");
                                           must(!nolvi::state::serialize(argument).empty(), "serialize");
                                       }});
    // Queued saves must finish before `failed` is read, or late failures would go uncounted.
    dispatcher.wait_for_jobs();
    must(failed == 0, "save through the command");
    const char* names[] = {"state_save command, caller's thread", "before: check, serialize, atomic write",
                           "baseline: write + rename, same bytes", "baseline: atomic write (fsync), same bytes",
                           "check + serialize only (no disk)"};

    std::printf("state: 20 workspaces, 200 sessions, nested layouts; file %zu bytes; %d rounds\n", bytes.size(), iterations);
    for (std::size_t i = 0; i < figures.size(); ++i)
        std::printf("%-46s median %9.1f us   p99 %9.1f us\n", names[i], figures[i].median_us, figures[i].p99_us);
    // Compares the command with variants 1 to 3 only; a ratio below 1 means the caller's thread
    // spends less time than that variant takes.
    for (std::size_t i = 1; i < 4; ++i)
        std::printf("ratio command / %-40s median %5.3f   p99 %5.3f\n", names[i], figures[0].median_us / figures[i].median_us,
                    figures[0].p99_us / figures[i].p99_us);
    return 0;
}
