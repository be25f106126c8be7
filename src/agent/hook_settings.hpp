#pragma once
// The settings file handed to every Claude Code pane with --settings.
#include "bridge/outcome.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace nolvi::agent {

// The hook program installed beside the running executable, when it is there.
std::optional<std::string> hook_program_path();

// The settings file's text: every status event of Claude Code runs the hook
// program, or, without one, the empty hook table.
std::string hook_settings_text(const std::optional<std::string>& hook_program);

// Writes ~/.claude/nolvi/hook-settings.json afresh with hook_settings_text and
// answers its path; "no HOME" without a profile folder, else OS errors.
bridge::Outcome ensure_hook_settings(const std::optional<std::string>& hook_program);

// The text between single quotes, as a POSIX shell reads it back unchanged.
std::string shell_quote(std::string_view text);

}  // namespace nolvi::agent
