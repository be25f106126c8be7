// The table of the window's own commands: name, arguments in the order they
// are read, and the subsystem function that answers. The commands of live
// sessions are the session host's (host/catalogue.cpp).
#include "app/catalogue.hpp"
#include "host/catalogue.hpp"
#include "agent/git_info.hpp"
#include "git/diff.hpp"
#include "git/worktrees.hpp"
#include "history/history.hpp"
#include "platform/folders.hpp"
#include "platform/fonts.hpp"
#include "state/state_file.hpp"
#include "update/updater.hpp"

#include "build_info.hpp"

#include <cstdio>

namespace nolvi::app {

using bridge::Args;
using bridge::ArgType;
using bridge::Outcome;
using bridge::Runs;

namespace {
constexpr auto text = ArgType::string;
}

void add_window_commands(bridge::Dispatcher& d, bridge::EventSink& events) {
    // --- State file ---
    d.add({"state_load", {}, [](const Args&) { return state::load_state(); }});
    d.add({.name = "state_save",
           .args = {{"state", ArgType::object}},
           .run = {},
           .answer_later = [](const Args& a, bridge::Reply reply) {
               // The record's own rules decide whether the argument is valid;
               // the disk is the writer thread's business.
               auto state = a.shared_object("state");
               if (auto reason = state::check_state(*state))
                   return reply(Outcome::fail(bridge::invalid_args_error("state_save", "state", *reason)));
               state::save_state_later(std::move(state), std::move(reply));
           }});
    d.add({"state_set_aside", {}, [](const Args&) { return state::set_state_aside(); }});
    d.add({"state_path", {}, [](const Args&) { return state::state_path(); }});
    d.add({"default_cwd", {}, [](const Args&) { return Outcome::ok(state::default_cwd()); }});
    d.add({"folder_exists", {{"path", text}}, [](const Args& a) { return Outcome::ok(platform::is_folder(a.string("path"))); }});
    d.add({"list_monospace_fonts", {}, [](const Args&) {
               auto fonts = platform::monospace_fonts();
               return Outcome::ok(bridge::Json{{"families", fonts.families}, {"fallback", fonts.fallback}});
           }});

    // --- Agent integration ---
    d.add({"git_repo_info", {{"cwd", text}}, [](const Args& a) { return Outcome::ok(agent::git_repo_info(a.string("cwd"))); }});

    // --- Worktrees and review ---
    d.add({"git_worktree_add", {{"repo", text}, {"branch", text}, {"base", text}, {"folder", text}}, [](const Args& a) {
               return git::add_worktree({a.string("repo"), a.string("branch"), a.string("base"), a.string("folder")});
           },
           Runs::in_background});
    d.add({"git_worktree_removal", {{"path", text}}, [](const Args& a) { return git::removal_report(a.string("path")); },
           Runs::in_background});
    d.add({"git_worktree_remove", {{"path", text}}, [](const Args& a) { return git::remove_worktree(a.string("path")); },
           Runs::in_background});
    d.add({"git_worktree_prune", {{"repo", text}}, [](const Args& a) { return git::prune_worktrees(a.string("repo")); }});
    d.add({"git_review_diff", {{"cwd", text}}, [](const Args& a) { return git::review_diff(a.string("cwd")); },
           Runs::in_background});

    // --- Transcript history ---
    d.add({"list_claude_sessions", {{"cwd", text}},
           [](const Args& a) { return Outcome::ok(history::list_claude_sessions(a.string("cwd"))); }});
    d.add({"claude_session_exists", {{"cwd", text}, {"sessionId", text}}, [](const Args& a) {
               return Outcome::ok(history::claude_session_exists(a.string("cwd"), a.string("sessionId")));
           }});
    d.add({"claude_copy_conversation", {{"fromCwd", text}, {"sessionId", text}, {"toCwd", text}}, [](const Args& a) {
               auto error = history::copy_conversation(a.string("fromCwd"), a.string("sessionId"), a.string("toCwd"));
               return error ? Outcome::fail(*error) : Outcome::ok();
           }});
    d.add({"claude_session_stats", {{"cwd", text}, {"sessionId", text}}, [](const Args& a) {
               auto stats = history::claude_session_stats(a.string("cwd"), a.string("sessionId"));
               return Outcome::ok(stats ? bridge::Json(*stats) : bridge::Json(nullptr));
           }});
    d.add({"search_conversations", {{"query", text}, {"limit", ArgType::optional_u64}},
           [](const Args& a) {
               auto hits = history::search_newest(a.string("query"), a.optional_u64("limit").value_or(100));
               return hits ? Outcome::ok(*hits) : Outcome::fail(std::string(history::search_superseded_error));
           },
           Runs::in_background});
    d.add({"list_all_conversations", {}, [](const Args&) { return Outcome::ok(history::list_all_conversations()); },
           Runs::in_background});
    d.add({"list_codex_sessions_since", {{"afterMs", ArgType::u64}},
           [](const Args& a) { return Outcome::ok(history::list_codex_sessions_since(a.u64("afterMs"))); }});
    d.add({"codex_session_stats", {{"sessionId", text}}, [](const Args& a) {
               auto stats = history::codex_session_stats(a.string("sessionId"));
               return Outcome::ok(stats ? bridge::Json(*stats) : bridge::Json(nullptr));
           }});
    // `agent` ("claude" or "codex") limits the report to one agent's conversations.
    d.add({"compute_usage_stats", {{"agent", ArgType::optional_string}},
           [](const Args& a) {
               auto name = a.optional_string("agent");
               if (!name) return Outcome::ok(history::compute_usage_stats());
               auto agent = history::agent_named(*name);
               if (!agent) return Outcome::fail("unknown agent: " + *name);
               return Outcome::ok(history::compute_usage_stats(agent));
           },
           Runs::in_background});

    // --- Updates ---
    {
        // Network calls run as background jobs: a slow server never holds up keystrokes.
        auto updater = std::make_shared<update::Updater>(update::build_settings());
        d.add({"update_check", {}, [updater](const Args&) { return updater->check(); }, Runs::in_background});
        d.add({"update_install", {}, [updater, &events](const Args&) { return updater->install(events); },
               Runs::in_background});
        d.add({"app_version", {}, [](const Args&) { return Outcome::ok(build_info::version); }});
    }

    // --- Bridge ---
    d.add({"fe_log", {{"msg", text}}, [](const Args& a) {
               std::string line = "[nolvi-fe] " + a.string("msg") + "\n";
               std::fwrite(line.data(), 1, line.size(), stderr);
               return Outcome::ok();
           }});
}

void build_catalogue(bridge::Dispatcher& d, bridge::EventSink& events) {
    host::add_session_commands(d, events, pty::Readers::one);
    add_window_commands(d, events);
}

}  // namespace nolvi::app
