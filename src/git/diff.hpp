#pragma once
// The changes of a working tree for review: its branch against its base,
// plus what is not committed yet, new files included.
#include "bridge/outcome.hpp"

#include <cstddef>
#include <string>

namespace nolvi::git {

// {"root", "branch", "base", "diff", "truncated"}: `diff` is git's unified
// diff text from the merge base of the branch and its base to the files on
// disk; past `limit` bytes it stops at the last whole file and `truncated` is true.
bridge::Outcome review_diff(const std::string& cwd, std::size_t limit = 8 * 1024 * 1024);

}  // namespace nolvi::git
