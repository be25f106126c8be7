#pragma once
// The repository around a working folder and its checked-out branch, read
// from the repository's files (git itself never runs).
#include "bridge/outcome.hpp"

#include <string>

namespace nolvi::agent {

// {"root", "branch", "worktreeOf"}: root is the nearest folder up from `cwd`
// (spelled as the walk reached it) holding a .git entry, branch the
// checked-out branch or "(" + seven characters of a detached head + ")",
// worktreeOf the repository's main working tree when root is a linked
// worktree of it; each null when unknown.
bridge::Json git_repo_info(const std::string& cwd);

}  // namespace nolvi::agent
