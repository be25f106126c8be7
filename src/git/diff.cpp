#include "git/diff.hpp"

#include "git/git_run.hpp"
#include "git/repository.hpp"
#include "platform/utf8.hpp"

#include <stdlib.h>

#include <filesystem>
#include <system_error>

namespace nolvi::git {

namespace {

using bridge::Json;
using bridge::Outcome;
namespace fs = std::filesystem;

// git's name for the tree with nothing in it: the base of a branch without commits.
constexpr const char* empty_tree = "4b825dc642cb6eb9a060e54bf8d69288fbee4904";

// A private copy of the working tree's index, removed with this object. New
// files are marked in the copy as "to be added" so that the diff shows them,
// while the user's own index stays as it was.
class ScratchIndex {
public:
    explicit ScratchIndex(const std::string& root) {
        std::error_code error;
        std::string pattern = (fs::temp_directory_path(error) / "nolvi-diff-XXXXXX").string();
        if (error || !::mkdtemp(pattern.data())) return;
        folder_ = pattern;
        auto where = run_git(root, {"rev-parse", "--path-format=absolute", "--git-path", "index"});
        std::string index = where.out.substr(0, where.out.find('\n'));
        // No index yet (nothing was ever added): git starts an empty one.
        if (where.ok() && fs::exists(index, error)) fs::copy_file(index, path(), error);
        if (error) return;
        marked_ = run_git(root, {"add", "--intent-to-add", "--all"}, {.index_file = path()}).ok();
    }
    ~ScratchIndex() {
        std::error_code ignored;
        if (!folder_.empty()) fs::remove_all(folder_, ignored);
    }
    ScratchIndex(const ScratchIndex&) = delete;
    ScratchIndex& operator=(const ScratchIndex&) = delete;

    bool ready() const { return marked_; }
    std::string path() const { return folder_ + "/index"; }

private:
    std::string folder_;
    bool marked_ = false;
};

// `text` cut after its last whole file when a limit stopped git mid-way.
std::string whole_files(std::string text) {
    auto last = text.rfind("\ndiff --git ");
    text.resize(last == std::string::npos ? 0 : last + 1);
    return text;
}

}  // namespace

Outcome review_diff(const std::string& cwd, std::size_t limit) {
    auto folder = normalised_absolute(cwd);
    if (!folder) return Outcome::fail("not an absolute path: " + cwd);
    auto root = top_level(*folder);
    if (!root) return Outcome::fail("not in a git repository: " + *folder);
    auto branch = current_branch(*root);
    std::string base = base_of(*root, branch);

    std::string from = empty_tree;
    if (run_git(*root, {"rev-parse", "--verify", "--quiet", "HEAD"}).ok()) {
        auto fork = run_git(*root, {"merge-base", "--end-of-options", base, "HEAD"});
        from = fork.ok() ? fork.out.substr(0, fork.out.find('\n')) : "HEAD";
    }

    ScratchIndex index(*root);
    GitOptions options{.out_limit = limit};
    // Without the copy, new files are left out rather than the user's index touched.
    if (index.ready()) options.index_file = index.path();
    auto run = run_git(*root,
                       {"-c", "core.quotePath=false", "diff", "--no-ext-diff", "--no-color", "--no-textconv", "--find-renames",
                        "--src-prefix=a/", "--dst-prefix=b/", "--end-of-options", from},
                       options);
    if (!run.ok()) return Outcome::fail(run.why());
    std::string text = run.cut ? whole_files(std::move(run.out)) : std::move(run.out);
    return Outcome::ok(Json{{"root", *root},
                            {"branch", branch ? Json(*branch) : Json(nullptr)},
                            {"base", base},
                            {"diff", platform::lossy_utf8(text)},
                            {"truncated", run.cut}});
}

}  // namespace nolvi::git
