// Worktrees made and removed in real repositories: names git refuses are
// refused with its reason, and no removal loses work.
#include "git/repository.hpp"
#include "git/worktrees.hpp"
#include "repo.hpp"

#include <filesystem>

namespace fs = std::filesystem;
using nolvi::bridge::Json;
using nolvi::bridge::Outcome;
using nolvi::test::GitHome;

namespace {

// The helpers record a failure and return an empty string or a null Json, so a case goes on and
// fails at its own check.
class Worktrees : public GitHome {
public:
    // A worktree for `branch` from main, beside the repository.
    std::string add(const std::string& branch) {
        // An empty fourth field puts the worktree in the default place beside the repository, as
        // the add test below shows.
        auto made = nolvi::git::add_worktree({repo, branch, "main", ""});
        EXPECT_TRUE(made.is_ok()) << made.error();
        return made.is_ok() ? made.value()["path"].get<std::string>() : std::string();
    }
    Json report(const std::string& path) {
        auto r = nolvi::git::removal_report(path);
        EXPECT_TRUE(r.is_ok()) << r.error();
        return r.is_ok() ? r.value() : Json();
    }
};

}  // namespace

TEST_F(Worktrees, BranchNamesGitRefusesAreRefusedWithItsReason) {
    struct Case {
        std::string name;
        std::string error;  // empty: accepted
    };
    const Case cases[] = {
        {"feature/login", ""},
        {"claude/quiet-otter", ""},
        {"fix-ünïcode", ""},
        {"my branch", "'my branch' is not a valid branch name"},
        {"a..b", "'a..b' is not a valid branch name"},
        {"-f", "'-f' is not a valid branch name: it starts with \"-\""},
        {"--force", "'--force' is not a valid branch name: it starts with \"-\""},
        {"@{-1}", "'@{-1}' is not a valid branch name"},
        {"x@{u}", "'x@{u}' is not a valid branch name"},
        {"@", "'@' is not a valid branch name"},
        {"HEAD", "'HEAD' is not a valid branch name"},
        {"ends.lock", "'ends.lock' is not a valid branch name"},
        {"a~1", "'a~1' is not a valid branch name"},
        {"what?", "'what?' is not a valid branch name"},
        {"tab\there", "'tab\there' is not a valid branch name"},
        {"trailing/", "'trailing/' is not a valid branch name"},
        {"", "a branch name is needed"},
    };
    for (const auto& c : cases) {
        // branch_name_error returns nothing for an accepted name; value_or turns that into the
        // empty string the cases use for acceptance.
        auto error = nolvi::git::branch_name_error(repo, c.name);
        EXPECT_EQ(error.value_or(""), c.error) << c.name;
    }
}

TEST_F(Worktrees, AddMakesTheBranchBesideTheRepositoryFromItsBase) {
    git(repo, {"branch", "develop"});
    write("repo/later.txt", "on main only\n");
    commit(repo, "later");

    // Develop was made before later.txt was committed on main, so the new worktree has readme.txt
    // but not later.txt.
    auto made = nolvi::git::add_worktree({repo, "claude/task", "develop", ""});
    ASSERT_TRUE(made.is_ok()) << made.error();
    // With no folder given, the path is the repository path plus .worktrees, then the branch name,
    // whose slash makes a subfolder: repo.worktrees/claude/task.
    const std::string path = home.path() + "/repo.worktrees/claude/task";
    EXPECT_EQ(made.value(), (Json{{"path", path}, {"branch", "claude/task"}, {"base", "develop"}}));
    EXPECT_EQ(nolvi::git::current_branch(path), "claude/task");
    EXPECT_TRUE(exists("repo.worktrees/claude/task/readme.txt"));
    EXPECT_FALSE(exists("repo.worktrees/claude/task/later.txt"));
    // base_of gives back develop, the base the worktree was made from, not main.
    EXPECT_EQ(nolvi::git::base_of(path, "claude/task"), "develop");
    // Nothing was written into the repository's own tree.
    EXPECT_EQ(git(repo, {"status", "--porcelain"}), "");

    // With a folder given, the path is that folder, then the repository's folder name, then the
    // branch: trees/ + repo + /other, with the trailing slash not doubled.
    auto elsewhere = nolvi::git::add_worktree({repo, "other", "main", home.path() + "/trees/"});
    ASSERT_TRUE(elsewhere.is_ok()) << elsewhere.error();
    EXPECT_EQ(elsewhere.value()["path"], home.path() + "/trees/repo/other");
}

TEST_F(Worktrees, AddRefusesWhatItCannotDoSafely) {
    add("taken");
    struct Case {
        nolvi::git::NewWorktree request;
        std::string error;
    };
    const std::string h = home.path();
    // Giving the home itself as the folder would place the worktree at home/repo/x, inside the
    // repository, so that case is refused; "taken" fails because add made that branch just above.
    const Case cases[] = {
        {{"repo", "x", "main", ""}, "not an absolute path: repo"},
        {{h, "x", "main", ""}, "not the top folder of a git repository: " + h},
        {{repo, "bad name", "main", ""}, "'bad name' is not a valid branch name"},
        {{repo, "x", "-main", ""}, "'-main' is not a valid revision: it starts with \"-\""},
        {{repo, "x", "", ""}, "a base is needed"},
        {{repo, "x", "main", "trees"}, "the worktree folder is not an absolute path: trees"},
        {{repo, "x", "main", h}, "worktrees go outside the repository, not in " + repo + "/x"},
        {{repo, "taken", "main", ""}, "a branch named 'taken' already exists"},
    };
    for (const auto& c : cases) {
        auto made = nolvi::git::add_worktree(c.request);
        ASSERT_FALSE(made.is_ok()) << c.request.branch << " " << c.request.base;
        EXPECT_EQ(made.error(), c.error);
    }
    // A base that git cannot resolve fails with git's own reason appended, and neither the default
    // folder nor one inside the repository is left behind.
    auto missing = nolvi::git::add_worktree({repo, "x", "no-such-base", ""});
    ASSERT_FALSE(missing.is_ok());
    EXPECT_TRUE(missing.error().starts_with("'no-such-base' is not a commit here: ")) << missing.error();
    EXPECT_FALSE(exists("repo.worktrees/x"));
    EXPECT_FALSE(exists("repo/x"));
}

TEST_F(Worktrees, RemovalIsRefusedWhileAnythingWouldBeLost) {
    struct Case {
        std::string name;
        void (*change)(Worktrees&, const std::string& path);
        bool removable;
    };
    // Each case makes a fresh worktree from main and changes it; ignored files alone do not block
    // removal, while modified, untracked, staged or committed work does, unless the commits are
    // merged into main or pushed.
    const Case cases[] = {
        {"untouched", [](Worktrees&, const std::string&) {}, true},
        {"only ignored files", [](Worktrees& t, const std::string& p) {
             // The exclude file is in the main repository's .git folder, and it is expected to
             // make debug.log ignored in the linked worktree as well.
             t.write("repo/.git/info/exclude", "*.log\n");
             t.put(p, "debug.log", "noise\n");
         }, true},
        {"modified", [](Worktrees& t, const std::string& p) { t.put(p, "readme.txt", "changed\n"); }, false},
        {"untracked", [](Worktrees& t, const std::string& p) { t.put(p, "new.txt", "new\n"); }, false},
        {"staged", [](Worktrees& t, const std::string& p) {
             t.put(p, "staged.txt", "x\n");
             t.git(p, {"add", "staged.txt"});
         }, false},
        {"committed, unmerged, unpushed", [](Worktrees& t, const std::string& p) {
             t.put(p, "kept.txt", "work\n");
             t.commit(p, "agent work");
         }, false},
        {"committed and merged", [](Worktrees& t, const std::string& p) {
             t.put(p, "merged.txt", "work\n");
             t.commit(p, "agent work");
             // A fast-forward merge into main makes the branch's commit reachable from the base.
             t.git(t.repo, {"merge", "-q", "--ff-only", *nolvi::git::current_branch(p)});
         }, true},
        {"committed and pushed", [](Worktrees& t, const std::string& p) {
             t.git(t.home.path(), {"init", "-q", "--bare", "origin.git"});
             t.git(p, {"remote", "add", "origin", t.home.path() + "/origin.git"});
             t.put(p, "pushed.txt", "work\n");
             t.commit(p, "agent work");
             // Pushing with -u gives the branch an upstream that holds its commit.
             t.git(p, {"push", "-q", "-u", "origin", "HEAD"});
         }, true},
    };
    // n is increased as each name is made, so n - 1 further down names the current case's branch.
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = add("case-" + std::to_string(n++));
        c.change(*this, path);
        auto r = report(path);
        EXPECT_EQ(r["removable"], c.removable);
        // The report and the removal must agree: the folder goes only when the report said
        // removable, and it stays otherwise.
        auto removed = nolvi::git::remove_worktree(path);
        EXPECT_EQ(removed.is_ok(), c.removable) << (removed.is_ok() ? "" : removed.error());
        EXPECT_EQ(fs::exists(path), !c.removable);
        // The branch always stays.
        EXPECT_EQ(git(repo, {"branch", "--list", "case-" + std::to_string(n - 1)}).empty(), false);
    }
}

TEST_F(Worktrees, TheReportListsWhatWouldBeLost) {
    std::string path = add("agent");
    write("repo.worktrees/agent/readme.txt", "changed\n");
    write("repo.worktrees/agent/notes/new.txt", "new\n");
    git(path, {"add", "readme.txt"});
    git(path, {"commit", "-q", "-m", "agent: first step"});
    // readme.txt is committed once and then changed again, so it appears both in a commit and as
    // modified.
    write("repo.worktrees/agent/readme.txt", "changed again\n");
    write("repo.worktrees/agent/.gitignore", "build/\n.env\n");
    write("repo.worktrees/agent/.env", "TOKEN=x\n");
    write("repo.worktrees/agent/build/out.o", "");

    auto r = report(path);
    EXPECT_EQ(r["branch"], "agent");
    EXPECT_EQ(r["base"], "main");
    EXPECT_EQ(r["upstream"], nullptr);
    EXPECT_EQ(r["merged"], false);
    EXPECT_EQ(r["pushed"], false);
    // status is git's two-character porcelain code; a space and then M means changed in the tree
    // but not staged.
    EXPECT_EQ(r["modified"], (Json::array({{{"path", "readme.txt"}, {"status", " M"}}})));
    // Untracked entries are single files in name order, while an ignored folder is listed once as
    // build/.
    EXPECT_EQ(r["untracked"], (Json::array({".gitignore", "notes/new.txt"})));
    EXPECT_EQ(r["ignored"], (Json::array({".env", "build/"})));
    ASSERT_EQ(r["commits"].size(), 1u);
    EXPECT_EQ(r["commits"][0]["subject"], "agent: first step");
    EXPECT_EQ(r["removable"], false);

    auto refused = nolvi::git::remove_worktree(path);
    ASSERT_FALSE(refused.is_ok());
    // The refusal names the uncommitted changes, and the untracked file is still in place
    // afterwards.
    EXPECT_EQ(refused.error(), "the worktree has uncommitted changes: " + path);
    EXPECT_TRUE(exists("repo.worktrees/agent/notes/new.txt"));
}

TEST_F(Worktrees, OnlyLinkedWorktreesAreRemoved) {
    struct Case {
        std::string path;
        std::string error;
    };
    // A trailing slash is dropped before the check, so repo/ is still seen as the main tree, and
    // the error shows the path without the slash.
    const Case cases[] = {
        {repo, "the repository's main working tree is not a worktree to remove: " + repo},
        {repo + "/", "the repository's main working tree is not a worktree to remove: " + repo},
        {"repo", "not an absolute path: repo"},
        {home.path(), "not the top folder of a git worktree: " + home.path()},
    };
    for (const auto& c : cases) {
        auto removed = nolvi::git::remove_worktree(c.path);
        ASSERT_FALSE(removed.is_ok()) << c.path;
        EXPECT_EQ(removed.error(), c.error);
    }
    EXPECT_TRUE(exists("repo/readme.txt"));
}

TEST_F(Worktrees, PruneForgetsOnlyWorktreesWhoseFolderIsGone) {
    std::string gone = add("gone");
    std::string kept = add("kept");
    // Deleting only the folder leaves git's record of that worktree; prune must drop that record
    // alone and keep the worktree whose folder still exists.
    fs::remove_all(gone);
    auto pruned = nolvi::git::prune_worktrees(repo);
    ASSERT_TRUE(pruned.is_ok()) << pruned.error();
    EXPECT_EQ(pruned.value()["pruned"].size(), 1u) << pruned.value().dump();
    auto list = git(repo, {"worktree", "list", "--porcelain"});
    EXPECT_EQ(list.find(gone), std::string::npos);
    EXPECT_NE(list.find(kept), std::string::npos);
}
