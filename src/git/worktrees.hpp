#pragma once
// Worktrees an agent works in: made beside the repository, and removed only
// when nothing in them would be lost. Nothing here forces git: no
// `worktree remove --force`, no `clean`, no `reset --hard`.
#include "bridge/outcome.hpp"

#include <string>

namespace nolvi::git {

struct NewWorktree {
    std::string repo;    // the repository's top folder, absolute
    std::string branch;  // the new branch
    std::string base;    // what it starts from
    std::string folder;  // where worktrees go; empty: "<repo>.worktrees" beside the repository
};

// Where the worktree of `branch` goes: "<folder>/<repo name>/<branch>", or
// "<repo>.worktrees/<branch>" without a folder.
std::string worktree_path(const std::string& repo, const std::string& branch, const std::string& folder);

// `git worktree add -b <branch> <path> <base>`; answers {"path", "branch", "base"}.
bridge::Outcome add_worktree(const NewWorktree& request);

// What removing the worktree at `path` would lose: {"path", "branch", "base",
// "upstream", "merged", "pushed", "modified": [{"path", "status"}],
// "untracked": [path], "ignored": [path], "commits": [{"hash", "subject"}],
// "removable"}. Ignored files (a folder of them as one entry) go with the
// folder but do not stop its removal.
bridge::Outcome removal_report(const std::string& path);

// Removes the worktree at `path` when its report allows it; git's own refusal otherwise.
bridge::Outcome remove_worktree(const std::string& path);

// `git worktree prune`: forgets worktrees whose folder is gone.
bridge::Outcome prune_worktrees(const std::string& repo);

}  // namespace nolvi::git
