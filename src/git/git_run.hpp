#pragma once
// Running the `git` program in a folder: always an argument vector, never a
// shell line, with git's own words when it refuses.
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace nolvi::git {

struct GitRun {
    // Set when git could not be started or did not finish in time; the rest
    // is then empty.
    std::optional<std::string> failure;
    int status = -1;  // the exit status, -1 after a signal
    std::string out;
    std::string err;
    // Standard output went past the limit and was cut there (git was stopped).
    bool cut = false;

    bool ok() const { return !failure && status == 0; }
    // What to tell the user when the run did not succeed: git's error text
    // without its "fatal: " prefix, else why it did not run.
    std::string why() const;
};

struct GitOptions {
    std::size_t out_limit = 64 * 1024 * 1024;
    std::chrono::milliseconds time_limit = std::chrono::seconds(60);
    // Set as GIT_INDEX_FILE for this run only.
    std::optional<std::string> index_file = std::nullopt;
};

// Runs `git args...` with `folder` as its working folder. The environment is
// the application's, less the variables that would point git at another
// repository, and git never prompts for credentials.
GitRun run_git(const std::string& folder, const std::vector<std::string>& args, const GitOptions& options = {});

// The shortest spelling of an absolute `path` ("." and ".." pieces resolved
// by their text, no doubled or trailing separator); nullopt for a relative
// path or one with a NUL byte.
std::optional<std::string> normalised_absolute(const std::string& path);

}  // namespace nolvi::git
