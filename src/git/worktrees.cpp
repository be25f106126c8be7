#include "git/worktrees.hpp"

#include "git/git_run.hpp"
#include "git/repository.hpp"
#include "platform/utf8.hpp"

#include <cstdio>
#include <filesystem>
#include <system_error>
#include <vector>

namespace nolvi::git {

namespace {

using bridge::Json;
using bridge::Outcome;
namespace fs = std::filesystem;

bool same_folder(const std::string& a, const std::string& b) {
    std::error_code error;
    return fs::equivalent(a, b, error);
}

std::string name_of(const std::string& path) { return fs::path(path).filename().string(); }

// Whether `tip` is contained in `other` (git's ancestry test); false when git cannot tell.
bool contained_in(const std::string& folder, const std::string& tip, const std::string& other) {
    return run_git(folder, {"merge-base", "--is-ancestor", "--end-of-options", tip, other}).ok();
}

// The pieces of `text` between `separator`s (lines, or the fields of git's
// -z output), without empty ones.
std::vector<std::string_view> pieces(std::string_view text, char separator = '\n') {
    std::vector<std::string_view> out;
    for (std::size_t at = 0; at < text.size();) {
        auto end = text.find(separator, at);
        if (end == std::string_view::npos) end = text.size();
        if (end > at) out.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return out;
}

// The top folder of a linked worktree, or (in `error`) why `path` is not one.
struct Worktree {
    std::string folder;
    std::string error;
};

Worktree linked_worktree(const std::string& path) {
    auto folder = normalised_absolute(path);
    if (!folder) return {{}, "not an absolute path: " + path};
    auto top = top_level(*folder);
    if (!top || !same_folder(*top, *folder)) return {{}, "not the top folder of a git worktree: " + *folder};
    auto dirs = run_git(*folder, {"rev-parse", "--path-format=absolute", "--git-dir", "--git-common-dir"});
    auto found = pieces(dirs.out);
    if (!dirs.ok() || found.size() != 2) return {{}, dirs.why()};
    if (same_folder(std::string(found[0]), std::string(found[1])))
        return {{}, "the repository's main working tree is not a worktree to remove: " + *folder};
    return {*folder, {}};
}

}  // namespace

std::string worktree_path(const std::string& repo, const std::string& branch, const std::string& folder) {
    if (folder.empty()) return repo + ".worktrees/" + branch;
    return folder + "/" + name_of(repo) + "/" + branch;
}

Outcome add_worktree(const NewWorktree& request) {
    auto repo = normalised_absolute(request.repo);
    if (!repo) return Outcome::fail("not an absolute path: " + request.repo);
    auto top = top_level(*repo);
    if (!top || !same_folder(*top, *repo)) return Outcome::fail("not the top folder of a git repository: " + *repo);
    if (auto error = branch_name_error(*repo, request.branch)) return Outcome::fail(*error);
    if (auto error = revision_error(*repo, request.base)) return Outcome::fail(*error);
    std::string folder;
    if (!request.folder.empty()) {
        auto checked = normalised_absolute(request.folder);
        if (!checked) return Outcome::fail("the worktree folder is not an absolute path: " + request.folder);
        folder = *checked;
    }
    std::string path = worktree_path(*repo, request.branch, folder);
    if (path.starts_with(*repo + "/")) return Outcome::fail("worktrees go outside the repository, not in " + path);

    auto run = run_git(*repo, {"worktree", "add", "-b", request.branch, "--", path, request.base});
    if (!run.ok()) return Outcome::fail(run.why());
    // Without it the branch would later be compared with a guess.
    if (auto error = record_base(*repo, request.branch, request.base))
        std::fprintf(stderr, "[nolvi] failed to record the base of %s: %s\n", request.branch.c_str(), error->c_str());
    return Outcome::ok(Json{{"path", path}, {"branch", request.branch}, {"base", request.base}});
}

Outcome removal_report(const std::string& path) {
    auto worktree = linked_worktree(path);
    if (!worktree.error.empty()) return Outcome::fail(worktree.error);
    const std::string& folder = worktree.folder;

    auto status = run_git(folder, {"status", "--porcelain=v1", "-z", "--untracked-files=all"});
    if (!status.ok()) return Outcome::fail(status.why());
    Json modified = Json::array(), untracked = Json::array();
    auto entries = pieces(status.out, '\0');
    for (std::size_t i = 0; i < entries.size(); ++i) {
        auto entry = entries[i];
        if (entry.size() < 4) continue;
        auto code = entry.substr(0, 2);
        std::string file = platform::lossy_utf8(entry.substr(3));
        if (code == "??") {
            untracked.push_back(file);
            continue;
        }
        modified.push_back({{"path", file}, {"status", std::string(code)}});
        // A rename or copy names its source in the next field.
        if (code.find_first_of("RC") != std::string_view::npos) ++i;
    }

    // Not work git would keep, but the folder takes it along: said, not counted.
    Json ignored = Json::array();
    auto others = run_git(folder, {"ls-files", "-z", "--others", "--ignored", "--exclude-standard", "--directory"});
    for (auto entry : pieces(others.ok() ? std::string_view(others.out) : std::string_view(), '\0'))
        ignored.push_back(platform::lossy_utf8(entry));

    auto branch = current_branch(folder);
    std::string tip = branch ? *branch : "HEAD";
    std::string base = base_of(folder, branch);
    // With no base to compare with, nothing counts as merged.
    bool merged = base != "HEAD" && contained_in(folder, tip, base);
    std::optional<std::string> upstream;
    if (branch) {
        // git never lets a branch name start with "-", so it cannot read as an option.
        auto run = run_git(folder, {"rev-parse", "--abbrev-ref", "--symbolic-full-name", *branch + "@{upstream}"});
        if (run.ok()) upstream = run.out.substr(0, run.out.find('\n'));
    }
    bool pushed = upstream && contained_in(folder, tip, *upstream);

    // Commits only this branch has: what its removal would put out of sight.
    Json commits = Json::array();
    std::vector<std::string> log{"log", "--format=%h%x09%s", "--max-count=20", "--end-of-options", tip};
    if (base != "HEAD") log.push_back("^" + base);
    if (upstream) log.push_back("^" + *upstream);
    if (!merged && !pushed) {
        auto run = run_git(folder, log);
        for (auto line : pieces(run.ok() ? std::string_view(run.out) : std::string_view())) {
            auto tab = line.find('\t');
            if (tab != std::string_view::npos)
                commits.push_back({{"hash", std::string(line.substr(0, tab))}, {"subject", platform::lossy_utf8(line.substr(tab + 1))}});
        }
    }

    bool removable = modified.empty() && untracked.empty() && (merged || pushed);
    return Outcome::ok(Json{{"path", folder},
                            {"branch", branch ? Json(*branch) : Json(nullptr)},
                            {"base", base},
                            {"upstream", upstream ? Json(*upstream) : Json(nullptr)},
                            {"merged", merged},
                            {"pushed", pushed},
                            {"modified", modified},
                            {"untracked", untracked},
                            {"ignored", ignored},
                            {"commits", commits},
                            {"removable", removable}});
}

Outcome remove_worktree(const std::string& path) {
    auto report = removal_report(path);
    if (!report.is_ok()) return report;
    const Json& r = report.value();
    const std::string folder = r["path"];
    if (!r["modified"].empty()) return Outcome::fail("the worktree has uncommitted changes: " + folder);
    if (!r["untracked"].empty()) return Outcome::fail("the worktree has untracked files: " + folder);
    if (!r["removable"].get<bool>())
        return Outcome::fail("the branch is neither merged into " + r["base"].get<std::string>() + " nor pushed: " + folder);
    // Run from the shared git folder: the worktree's own folder is about to go.
    auto common = run_git(folder, {"rev-parse", "--path-format=absolute", "--git-common-dir"});
    if (!common.ok()) return Outcome::fail(common.why());
    // No --force: git refuses, too, a worktree that changed since the report.
    auto run = run_git(std::string(pieces(common.out).at(0)), {"worktree", "remove", "--", folder});
    if (!run.ok()) return Outcome::fail(run.why());
    return Outcome::ok(Json{{"removed", folder}});
}

Outcome prune_worktrees(const std::string& repo) {
    auto folder = normalised_absolute(repo);
    if (!folder) return Outcome::fail("not an absolute path: " + repo);
    auto run = run_git(*folder, {"worktree", "prune", "--verbose"});
    if (!run.ok()) return Outcome::fail(run.why());
    // git says what it pruned on its error stream, one line each.
    Json pruned = Json::array();
    for (auto line : pieces(run.err)) pruned.push_back(platform::lossy_utf8(line));
    return Outcome::ok(Json{{"pruned", pruned}});
}

}  // namespace nolvi::git
