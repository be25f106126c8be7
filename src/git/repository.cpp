/*
 * Answers branch questions by running git and reading the first line of its output. base_of tries,
 * in turn, the branch's nolviBase config key written by record_base, origin's default branch, the
 * main working tree's branch, then HEAD. The *_error functions return a message for an unusable
 * name or revision, or nullopt when it passes.
 */
#include "git/repository.hpp"

#include "git/git_run.hpp"

namespace nolvi::git {

namespace {

// The first line of a successful run's output.
std::optional<std::string> first_line(const GitRun& run) {
    if (!run.ok()) return std::nullopt;
    std::string line = run.out.substr(0, run.out.find('\n'));
    // A successful run that printed nothing also counts as absent.
    if (line.empty()) return std::nullopt;
    return line;
}

std::string base_key(const std::string& branch) { return "branch." + branch + ".nolviBase"; }

// The branch checked out in the repository's first (main) working tree.
std::optional<std::string> main_branch(const std::string& folder) {
    auto run = run_git(folder, {"worktree", "list", "--porcelain"});
    if (!run.ok()) return std::nullopt;
    constexpr std::string_view prefix = "branch refs/heads/";
    // Porcelain records are separated by a blank line and the first is the main tree; a first
    // record without a branch line gives nullopt.
    auto end_of_first = run.out.find("\n\n");
    std::string_view first = std::string_view(run.out).substr(0, end_of_first);
    auto at = first.find(prefix);
    if (at == std::string_view::npos) return std::nullopt;
    auto name = first.substr(at + prefix.size());
    return std::string(name.substr(0, name.find('\n')));
}

}  // namespace

std::optional<std::string> current_branch(const std::string& folder) {
    // With --quiet a detached HEAD fails silently, which first_line turns into nullopt.
    return first_line(run_git(folder, {"symbolic-ref", "--quiet", "--short", "HEAD"}));
}

std::string base_of(const std::string& folder, const std::optional<std::string>& branch) {
    if (branch)
        if (auto recorded = first_line(run_git(folder, {"config", "--get", base_key(*branch)}))) return *recorded;
    if (auto remote = first_line(run_git(folder, {"symbolic-ref", "--quiet", "--short", "refs/remotes/origin/HEAD"})))
        return *remote;
    if (auto main = main_branch(folder)) return *main;
    return "HEAD";
}

std::optional<std::string> record_base(const std::string& folder, const std::string& branch, const std::string& base) {
    auto run = run_git(folder, {"config", base_key(branch), base});
    return run.ok() ? std::nullopt : std::optional(run.why());
}

std::optional<std::string> branch_name_error(const std::string& folder, const std::string& name) {
    if (name.empty()) return "a branch name is needed";
    // A leading dash would make git read the name as an option.
    if (name.front() == '-') return "'" + name + "' is not a valid branch name: it starts with \"-\"";
    // check-ref-format --branch expands "@{-1}" to the branch checked out
    // before, and "@" stands for HEAD: neither names a new branch.
    if (name == "@" || name.find("@{") != std::string::npos) return "'" + name + "' is not a valid branch name";
    auto run = run_git(folder, {"check-ref-format", "--branch", name});
    if (!run.ok()) return run.why();
    // check-ref-format --branch prints the name it resolved; any difference means git expanded it,
    // so the name is refused.
    if (run.out.substr(0, run.out.find('\n')) != name) return "'" + name + "' is not a valid branch name";
    return std::nullopt;
}

std::optional<std::string> revision_error(const std::string& folder, const std::string& revision) {
    if (revision.empty()) return "a base is needed";
    if (revision.front() == '-') return "'" + revision + "' is not a valid revision: it starts with \"-\"";
    // ^{commit} rejects objects that do not resolve to a commit; --end-of-options keeps the
    // revision from being taken as an option.
    auto run = run_git(folder, {"rev-parse", "--verify", "--end-of-options", revision + "^{commit}"});
    if (!run.ok()) return "'" + revision + "' is not a commit here: " + run.why();
    return std::nullopt;
}

std::optional<std::string> top_level(const std::string& folder) {
    return first_line(run_git(folder, {"rev-parse", "--show-toplevel"}));
}

}  // namespace nolvi::git
