// The table of the commands of live sessions: name, arguments in the order
// they are read, and the subsystem function that answers.
#include "host/catalogue.hpp"

#include "agent/hook_settings.hpp"
#include "agent/pane_files.hpp"
#include "pty/terminal.hpp"

#include <cstdio>

namespace nolvi::host {

using bridge::Args;
using bridge::ArgType;
using bridge::Outcome;

Sessions add_session_commands(bridge::Dispatcher& d, bridge::EventSink& events, pty::Readers readers) {
    constexpr auto text = ArgType::string;
    // Owned by the commands, so the sessions live as long as the catalogue.
    Sessions shared{std::make_shared<pty::Registry>(events, readers), std::make_shared<agent::HookWatch>(events)};

    // --- Terminal sessions ---
    {
        constexpr auto list = ArgType::string_list;
        constexpr auto u16 = ArgType::u16;
        auto sessions = shared.registry;
        // A spawn answers once its program has been executed, which waits for
        // the new process to be scheduled: twenty panes restored at once
        // start side by side instead of one after another, and the keys of
        // running sessions never wait behind them.
        d.add({"pty_spawn",
               {{"label", text}, {"cwd", text}, {"command", text}, {"args", list}, {"rows", u16}, {"cols", u16}},
               [sessions](const Args& a) {
                   return sessions->spawn({a.string("label"), a.string("cwd"), a.string("command"),
                                           a.string_list("args"), a.u16("rows"), a.u16("cols")});
               },
               bridge::Runs::in_background});
        d.add({"pty_write", {{"id", text}, {"dataB64", text}},
               [sessions](const Args& a) { return sessions->write(a.string("id"), a.string("dataB64")); }});
        d.add({"pty_resize", {{"id", text}, {"rows", u16}, {"cols", u16}},
               [sessions](const Args& a) { return sessions->resize(a.string("id"), a.u16("rows"), a.u16("cols")); }});
        d.add({"pty_kill", {{"id", text}}, [sessions](const Args& a) { return sessions->kill(a.string("id")); }});
        d.add({"pty_kill_all", {}, [sessions](const Args&) { return sessions->kill_all(); }});
        d.add({"pty_rename", {{"id", text}, {"label", text}},
               [sessions](const Args& a) { return sessions->rename(a.string("id"), a.string("label")); }});
        d.add({"pty_list", {}, [sessions](const Args&) { return sessions->list(); }});
        d.add({"pty_replay",
               {{"id", text}, {"from", ArgType::optional_u64}, {"to", ArgType::optional_u64}, {"last", ArgType::optional_u64}},
               [sessions](const Args& a) {
                   return sessions->replay(a.string("id"), {a.optional_u64("from"), a.optional_u64("to"), a.optional_u64("last")});
               }});
        d.add({"pty_pause", {{"id", text}}, [sessions](const Args& a) { return sessions->pause(a.string("id")); }});
        d.add({"pty_resume", {{"id", text}}, [sessions](const Args& a) { return sessions->resume(a.string("id")); }});
        d.add({"default_shell", {}, [](const Args&) { return Outcome::ok(pty::default_shell()); }});
    }

    // --- Agent integration ---
    {
        // Writing the settings is the start of every page, so the watch of
        // the folder it creates starts there too.
        auto settings_and_watch = [watch = shared.watch](std::optional<std::string> program) {
            auto outcome = agent::ensure_hook_settings(program);
            if (outcome.is_ok())
                if (auto error = watch->watch(*agent::hook_folder()))
                    std::fprintf(stderr, "[nolvi] failed to watch the hook folder: %s\n", error->c_str());
            return outcome;
        };
        d.add({"ensure_nolvi_hook_settings", {},
               [settings_and_watch](const Args&) { return settings_and_watch(agent::hook_program_path()); }});
        // The off form: the empty hook table, so Claude Code runs nothing of ours.
        d.add({"disable_nolvi_hooks", {}, [settings_and_watch](const Args&) { return settings_and_watch(std::nullopt); }});
    }
    d.add({"nolvi_hook_program", {}, [](const Args&) {
               auto program = agent::hook_program_path();
               return Outcome::ok(program ? bridge::Json(*program) : bridge::Json(nullptr));
           }});
    d.add({"read_pane_state", {{"paneId", text}},
           [](const Args& a) { return Outcome::ok(agent::read_pane_state(a.string("paneId"))); }});
    d.add({"read_pane_activity", {{"paneId", text}},
           [](const Args& a) { return Outcome::ok(agent::read_pane_activity(a.string("paneId"))); }});
    d.add({"read_active_session", {{"paneId", text}},
           [](const Args& a) { return Outcome::ok(agent::read_active_session(a.string("paneId"))); }});
    d.add({"clear_active_session", {{"paneId", text}}, [](const Args& a) {
               agent::clear_active_session(a.string("paneId"));
               return Outcome::ok();
           }});
    // At start: the files of panes that neither the saved state nor a live
    // session names are left from panes long gone.
    d.add({"prune_pane_files", {{"keep", ArgType::string_list}}, [](const Args& a) {
               agent::remove_pane_files_except(a.string_list("keep"));
               return Outcome::ok();
           }});
    return shared;
}

}  // namespace nolvi::host
