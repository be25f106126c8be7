#pragma once
// What one hook call records in the hook folder for its pane. Every write
// replaces a whole file through a rename, so a reader never sees half of one;
// every failure is silent, because the agent must not notice us.
#include <cstdint>
#include <string>
#include <string_view>

namespace nolvi::hook {

// A Claude Code hook payload (JSON from standard input) for the pane.
void record_claude_event(const std::string& folder, const std::string& pane_id, std::string_view payload,
                         std::int64_t now_ms);

// A Codex notify argument for the pane; `codex_sessions` is Codex's session
// folder, where a real conversation has its file.
void record_codex_turn(const std::string& folder, const std::string& pane_id, std::string_view argument,
                       const std::string& codex_sessions, std::int64_t now_ms);

}  // namespace nolvi::hook
