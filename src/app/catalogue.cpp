// The table of the window's own commands: name, arguments in the order they
// are read, and the subsystem function that answers. The commands of live
// sessions are the session host's (host/catalogue.cpp); those that read a
// machine's files are answered on that machine (host/file_catalogue.cpp).
#include "app/catalogue.hpp"
#include "host/catalogue.hpp"
#include "host/file_catalogue.hpp"
#include "git/diff.hpp"
#include "git/worktrees.hpp"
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
    d.add({"list_monospace_fonts", {}, [](const Args&) {
               auto fonts = platform::monospace_fonts();
               return Outcome::ok(bridge::Json{{"families", fonts.families}, {"fallback", fonts.fallback}});
           }});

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
    host::add_file_commands(d);
    add_window_commands(d, events);
}

}  // namespace nolvi::app
