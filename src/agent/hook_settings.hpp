#pragma once
// The settings file handed to every Claude Code pane with --settings.
#include "bridge/outcome.hpp"

namespace nolvi::agent {

// Writes ~/.claude/nolvi/hook-settings.json afresh (an empty hook table) and
// answers its path; "no HOME" without a profile folder, else OS errors.
bridge::Outcome ensure_hook_settings();

}  // namespace nolvi::agent
