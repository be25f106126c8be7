// The table of the commands that read agents' transcripts: name, arguments in
// the order they are read, and the history function that answers.
#include "host/file_catalogue.hpp"

#include "history/history.hpp"
#include "host/protocol.hpp"

#include <algorithm>
#include <stdexcept>

namespace nolvi::host {

using bridge::Args;
using bridge::ArgType;
using bridge::Outcome;
using bridge::Runs;

namespace {

// Every history command is a file command, which windows route to machines.
constexpr bool history_commands_listed = std::ranges::all_of(history_commands, [](std::string_view name) {
    // Checked at compile time: each name in history_commands must also appear in file_commands,
    // otherwise the static_assert below stops the build.
    return std::ranges::find(file_commands, name) != std::end(file_commands);
});
static_assert(history_commands_listed, "a history command is missing from host::file_commands");

}  // namespace

// Both groups go onto the same dispatcher, folder commands first, then history commands.
void add_file_commands(bridge::Dispatcher& dispatcher) {
    add_folder_commands(dispatcher);
    add_history_commands(dispatcher);
}

void add_history_commands(bridge::Dispatcher& dispatcher) {
    constexpr auto text = ArgType::string;
    // The session host forwards the listed ones to its module.
    auto add = [&dispatcher](bridge::Command command) {
        if (std::ranges::find(history_commands, command.name) == std::end(history_commands))
            throw std::logic_error("history command " + command.name + " is missing from host::history_commands");
        dispatcher.add(std::move(command));
    };

    // --- Transcript history ---
    add({"list_claude_sessions", {{"cwd", text}},
           [](const Args& a) { return Outcome::ok(history::list_claude_sessions(a.string("cwd"))); }});
    add({"claude_session_exists", {{"cwd", text}, {"sessionId", text}}, [](const Args& a) {
               return Outcome::ok(history::claude_session_exists(a.string("cwd"), a.string("sessionId")));
           }});
    add({"claude_copy_conversation", {{"fromCwd", text}, {"sessionId", text}, {"toCwd", text}}, [](const Args& a) {
               // copy_conversation answers an error text only on failure; an empty optional means
               // success.
               auto error = history::copy_conversation(a.string("fromCwd"), a.string("sessionId"), a.string("toCwd"));
               return error ? Outcome::fail(*error) : Outcome::ok();
           }});
    add({"claude_session_stats", {{"cwd", text}, {"sessionId", text}}, [](const Args& a) {
               // A missing conversation answers JSON null rather than a failure, so callers can
               // tell "no stats" from an error.
               auto stats = history::claude_session_stats(a.string("cwd"), a.string("sessionId"));
               return Outcome::ok(stats ? bridge::Json(*stats) : bridge::Json(nullptr));
           }});
    add({"search_conversations", {{"query", text}, {"limit", ArgType::optional_u64}},
           [](const Args& a) {
               // Without a limit, up to 100 hits are asked for. When search_newest answers
               // nothing, the failure carries history::search_superseded_error instead of an empty
               // hit list.
               auto hits = history::search_newest(a.string("query"), a.optional_u64("limit").value_or(100));
               return hits ? Outcome::ok(*hits) : Outcome::fail(std::string(history::search_superseded_error));
           },
           Runs::in_background});
    // Reads every transcript, so it runs in the background like the search and the usage report.
    add({"list_all_conversations", {}, [](const Args&) { return Outcome::ok(history::list_all_conversations()); },
           Runs::in_background});
    add({"list_codex_sessions_since", {{"afterMs", ArgType::u64}},
           [](const Args& a) { return Outcome::ok(history::list_codex_sessions_since(a.u64("afterMs"))); }});
    // Keyed by session id alone, unlike claude_session_stats, which also takes the working folder.
    add({"codex_session_stats", {{"sessionId", text}}, [](const Args& a) {
               auto stats = history::codex_session_stats(a.string("sessionId"));
               return Outcome::ok(stats ? bridge::Json(*stats) : bridge::Json(nullptr));
           }});
    // `agent` ("claude" or "codex") limits the report to one agent's conversations.
    add({"compute_usage_stats", {{"agent", ArgType::optional_string}},
           [](const Args& a) {
               // With no agent given, the report covers all conversations. A name agent_named does
               // not know, such as "x", fails as "unknown agent: x" instead of widening the
               // report.
               auto name = a.optional_string("agent");
               if (!name) return Outcome::ok(history::compute_usage_stats());
               auto agent = history::agent_named(*name);
               if (!agent) return Outcome::fail("unknown agent: " + *name);
               return Outcome::ok(history::compute_usage_stats(agent));
           },
           Runs::in_background});
}

}  // namespace nolvi::host
