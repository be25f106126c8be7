#pragma once
// What a session host and its clients (the window, the stdio bridge, a newer
// host taking over) say to each other: a hello each way, then the bridge's
// JSON lines (bridge/lines.hpp) as `nolvi --headless` speaks them, with byte
// offsets on output ("end" in every "pty:data", "from" and "to" in pty_replay).
//
// The protocol number rises with every change that a peer of the previous
// number would misread. A host serves only clients of its own number; one of
// another number is told the host's number in the hello's "err" and turned
// away. The hello and the hand-over never change, so that any client can read
// the refusal and any host can hand its sessions to any other.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace nolvi::host {

inline constexpr int protocol = 1;

// The commands of live sessions, served by the host; the window answers the
// rest itself.
inline constexpr std::string_view session_commands[] = {
    "pty_spawn",        "pty_write",          "pty_resize",          "pty_kill",
    "pty_kill_all",     "pty_rename",         "pty_list",            "pty_replay",
    "pty_pause",        "pty_resume",         "default_shell",       "ensure_nolvi_hook_settings",
    "disable_nolvi_hooks", "nolvi_hook_program", "read_pane_state",  "read_pane_activity",
    "read_active_session", "clear_active_session", "prune_pane_files",
};

// The commands that read the files of the machine that answers them: its
// home and folders, its agents' transcripts and their cost, a folder's git state. The
// window answers them for its own computer, and a host for the machine it
// runs on: a call with "machine" goes to that machine's host.
inline constexpr std::string_view file_commands[] = {
    "folder_exists",          "list_claude_sessions",      "claude_session_exists", "claude_copy_conversation",
    "claude_session_stats",   "search_conversations",      "list_all_conversations", "list_codex_sessions_since",
    "codex_session_stats",    "compute_usage_stats",       "git_repo_info",          "default_cwd",
};

// How a host's errors about history on its machine start; a window that asked
// it over ssh puts the machine's name in place of "this machine".
inline constexpr std::string_view history_error_start = "History on this machine ";

// {"hello":{"protocol":1,"program":"nolvi","version":"0.2.0"}} from a client,
// the same with "pid" from the host, and "err" beside "hello" when the host
// turns the client away. A newer host asking for the sessions says
// "take_over":true.
struct Hello {
    int protocol = 0;
    std::string program;
    std::string version;
    long pid = 0;
    bool take_over = false;
    std::string error;
};
std::string hello_line(const Hello& hello);
std::optional<Hello> read_hello(std::string_view line);

// The hand-over, on the connection of a hello with "take_over": the old host
// sends one line per live session,
//   {"session":{"info":{...as pty_list...},"keptB64":TEXT,"end":N,"pid":P}}
// each with its terminal's master and its process's pidfd attached
// (SCM_RIGHTS), then {"sessions":COUNT} with its lock file attached. The new
// host answers {"taken":COUNT} once it serves them from the socket path, and
// the old host exits without ending them.

// The host's folder and the paths in it. $XDG_RUNTIME_DIR/nolvi, or, without a
// runtime folder, nolvi-<uid> in $TMPDIR or /tmp; created 0700 when missing and
// refused when it is not a folder of this user that only this user may enter.
struct Place {
    std::string folder;
    std::string error;  // why there is no usable folder
    std::string socket() const { return folder + "/host.sock"; }
    std::string lock() const { return folder + "/host.lock"; }
    std::string log() const { return folder + "/host.log"; }
};
Place host_place();

}  // namespace nolvi::host
