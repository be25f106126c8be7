#pragma once
// Facts about one repository that the worktree and diff commands share, each
// asked of git in the folder.
#include <optional>
#include <string>

namespace nolvi::git {

// The checked-out branch of the working tree at `folder`; nullopt when HEAD
// is detached or git cannot tell.
std::optional<std::string> current_branch(const std::string& folder);

// What `branch` is compared with: the base it was created from here, else the
// remote's default branch, else the branch of the repository's main working
// tree, else "HEAD".
std::string base_of(const std::string& folder, const std::optional<std::string>& branch);

// Remembers the base a branch was created from, in the repository's config.
std::optional<std::string> record_base(const std::string& folder, const std::string& branch, const std::string& base);

// Why `name` cannot name a new branch (git's reason); nullopt when it can.
// Names git would read as something else are refused first: an option, "@"
// (HEAD) and the "@{...}" forms.
std::optional<std::string> branch_name_error(const std::string& folder, const std::string& name);

// Why `revision` does not name a commit (git's reason); nullopt when it does.
std::optional<std::string> revision_error(const std::string& folder, const std::string& revision);

// The top of the working tree `folder` is in; nullopt outside one.
std::optional<std::string> top_level(const std::string& folder);

}  // namespace nolvi::git
