// The table of the commands that read this machine's files: name, arguments
// in the order they are read, and the subsystem function that answers.
#include "host/file_catalogue.hpp"

#include "agent/git_info.hpp"
#include "history/history.hpp"
#include "host/protocol.hpp"
#include "platform/folders.hpp"
#include "state/state_file.hpp"

#include <algorithm>
#include <stdexcept>

namespace nolvi::host {

using bridge::Args;
using bridge::ArgType;
using bridge::Outcome;
using bridge::Runs;

void add_file_commands(bridge::Dispatcher& dispatcher) {
    constexpr auto text = ArgType::string;
    // A window routes by the list: a command missing from it would never
    // reach another machine.
    auto add = [&dispatcher](bridge::Command command) {
        if (std::ranges::find(file_commands, command.name) == std::end(file_commands))
            throw std::logic_error("file command " + command.name + " is missing from host::file_commands");
        dispatcher.add(std::move(command));
    };

    add({"folder_exists", {{"path", text}}, [](const Args& a) { return Outcome::ok(platform::is_folder(a.string("path"))); }});
    // Where the machine's sessions start when no folder is given.
    add({"default_cwd", {}, [](const Args&) { return Outcome::ok(state::default_cwd()); }});

    // --- Agent integration ---
    add({"git_repo_info", {{"cwd", text}}, [](const Args& a) { return Outcome::ok(agent::git_repo_info(a.string("cwd"))); }});

    // --- Transcript history ---
    add({"list_claude_sessions", {{"cwd", text}},
           [](const Args& a) { return Outcome::ok(history::list_claude_sessions(a.string("cwd"))); }});
    add({"claude_session_exists", {{"cwd", text}, {"sessionId", text}}, [](const Args& a) {
               return Outcome::ok(history::claude_session_exists(a.string("cwd"), a.string("sessionId")));
           }});
    add({"claude_copy_conversation", {{"fromCwd", text}, {"sessionId", text}, {"toCwd", text}}, [](const Args& a) {
               auto error = history::copy_conversation(a.string("fromCwd"), a.string("sessionId"), a.string("toCwd"));
               return error ? Outcome::fail(*error) : Outcome::ok();
           }});
    add({"claude_session_stats", {{"cwd", text}, {"sessionId", text}}, [](const Args& a) {
               auto stats = history::claude_session_stats(a.string("cwd"), a.string("sessionId"));
               return Outcome::ok(stats ? bridge::Json(*stats) : bridge::Json(nullptr));
           }});
    add({"search_conversations", {{"query", text}, {"limit", ArgType::optional_u64}},
           [](const Args& a) {
               auto hits = history::search_newest(a.string("query"), a.optional_u64("limit").value_or(100));
               return hits ? Outcome::ok(*hits) : Outcome::fail(std::string(history::search_superseded_error));
           },
           Runs::in_background});
    add({"list_all_conversations", {}, [](const Args&) { return Outcome::ok(history::list_all_conversations()); },
           Runs::in_background});
    add({"list_codex_sessions_since", {{"afterMs", ArgType::u64}},
           [](const Args& a) { return Outcome::ok(history::list_codex_sessions_since(a.u64("afterMs"))); }});
    add({"codex_session_stats", {{"sessionId", text}}, [](const Args& a) {
               auto stats = history::codex_session_stats(a.string("sessionId"));
               return Outcome::ok(stats ? bridge::Json(*stats) : bridge::Json(nullptr));
           }});
    // `agent` ("claude" or "codex") limits the report to one agent's conversations.
    add({"compute_usage_stats", {{"agent", ArgType::optional_string}},
           [](const Args& a) {
               auto name = a.optional_string("agent");
               if (!name) return Outcome::ok(history::compute_usage_stats());
               auto agent = history::agent_named(*name);
               if (!agent) return Outcome::fail("unknown agent: " + *name);
               return Outcome::ok(history::compute_usage_stats(agent));
           },
           Runs::in_background});
}

}  // namespace nolvi::host
