// Repository root and branch, read from repository files laid out in a
// temporary home.
#include "agent/git_info.hpp"
#include "support/temp_home.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

namespace fs = std::filesystem;
using json = nolvi::bridge::Json;
using nolvi::test::TempHome;

namespace {

// Builds the expected answer of git_repo_info. worktreeOf defaults to null, as for any folder that
// is not a linked worktree.
json info(const json& root, const json& branch, const json& worktree_of = nullptr) {
    return {{"root", root}, {"branch", branch}, {"worktreeOf", worktree_of}};
}

}  // namespace

// Each fixture folder holds a .git marker of a different shape, and each case checks the answer
// for one starting folder. The nearest marker above the cwd wins, so repo/inner answers its own
// detached commit and not repo's branch.
TEST(GitRepoInfo, WalksUpToTheNearestMarker) {
    TempHome home;
    const std::string h = home.path();
    const std::string commit = "3e1b9f0c2d4a5b6c7d8e9f00112233445566778a";
    home.write("repo/.git/HEAD", "ref: refs/heads/main\n");
    fs::create_directories(h + "/repo/src/deep");
    // A HEAD holding a bare commit id is shown as its first seven characters in parentheses, as
    // "(3e1b9f0)" in the cases below.
    home.write("repo/inner/.git/HEAD", commit + "\n");
    // The spaces around the branch name are trimmed, giving "feature/x".
    home.write("feature/.git/HEAD", "ref: refs/heads/ feature/x \n");
    home.write("repo/.git/worktrees/wt/HEAD", "ref: refs/heads/wt-branch");
    // commondir "../.." leads from repo/.git/worktrees/wt back to repo/.git, and that is how the
    // wt and abs cases report repo as worktreeOf.
    home.write("repo/.git/worktrees/wt/commondir", "../..\n");
    home.write("sub/.git", "gitdir: ../repo/.git/modules/sub\n");
    home.write("repo/.git/modules/sub/HEAD", "ref: refs/heads/main");
    home.write("bare.git/worktrees/b/HEAD", "ref: refs/heads/b");
    home.write("bare.git/worktrees/b/commondir", "../..");
    // This worktree of a bare repository answers its branch "b", but its worktreeOf is null.
    home.write("from-bare/.git", "gitdir: " + h + "/bare.git/worktrees/b");
    home.write("wt/.git", "gitdir: ../repo/.git/worktrees/wt\n");
    // Leading and trailing white space, and a missing space after "gitdir:", are accepted, and an
    // absolute target works like a relative one.
    home.write("abs/.git", "  gitdir:" + h + "/repo/.git/worktrees/wt  \n");
    home.write("plainfile/.git", "not a pointer");
    // From plainfile through junkhead, the marker still fixes the root, but the branch is null
    // because the pointer or HEAD cannot be followed or read.
    home.write("unreadable-file/.git", "gitdir: \xff\n");
    home.write("dangling/.git", "gitdir: nowhere");
    fs::create_directories(h + "/nohead/.git");
    home.write("emptyhead/.git/HEAD", " \n\t");
    home.write("junkhead/.git/HEAD", std::string("\x00\xff\xfe\x80junk", 8));
    home.write("remote/.git/HEAD", "ref: refs/remotes/origin/main");
    home.write("shorthead/.git/HEAD", "ref: refs/heads/");
    home.write("unicodehead/.git/HEAD", "ééééééééé");
    home.write("emptybranch/.git/HEAD", "ref: refs/heads/   ");
    fs::create_directories(h + "/linked");
    // A .git that is a symlink to a real git folder is followed like the folder itself.
    fs::create_directory_symlink(h + "/repo/.git", h + "/linked/.git");
    fs::create_directories(h + "/outside/a");

    struct Case {
        std::string cwd;
        json expected;
    };
    // A trailing slash on the cwd stays in the answered root when the marker sits right there
    // ("repo/"), while "//" and "." pieces deeper down still walk up to repo. A ref outside
    // refs/heads is shown like a commit id, its first seven characters in parentheses, as "(ref:
    // re)". A ref naming no branch gives the empty string.
    const Case cases[] = {
        {h + "/repo", info(h + "/repo", "main")},
        {h + "/repo/src/deep", info(h + "/repo", "main")},
        {h + "/repo/missing/sub", info(h + "/repo", "main")},
        {h + "/repo/src/", info(h + "/repo", "main")},
        {h + "/repo//src/./deep/", info(h + "/repo", "main")},
        {h + "/repo/", info(h + "/repo/", "main")},
        {h + "/repo/inner", info(h + "/repo/inner", "(3e1b9f0)")},
        {h + "/repo/inner/x/y", info(h + "/repo/inner", "(3e1b9f0)")},
        {h + "/feature", info(h + "/feature", "feature/x")},
        {h + "/wt/sub", info(h + "/wt", "wt-branch", h + "/repo")},
        {h + "/abs", info(h + "/abs", "wt-branch", h + "/repo")},
        {h + "/sub", info(h + "/sub", "main")},
        {h + "/from-bare", info(h + "/from-bare", "b")},
        {h + "/linked", info(h + "/linked", "main")},
        {h + "/plainfile", info(h + "/plainfile", nullptr)},
        {h + "/unreadable-file", info(h + "/unreadable-file", nullptr)},
        {h + "/dangling", info(h + "/dangling", nullptr)},
        {h + "/nohead/a", info(h + "/nohead", nullptr)},
        {h + "/emptyhead", info(h + "/emptyhead", nullptr)},
        {h + "/junkhead", info(h + "/junkhead", nullptr)},
        {h + "/remote", info(h + "/remote", "(ref: re)")},
        {h + "/shorthead", info(h + "/shorthead", "")},
        {h + "/emptybranch", info(h + "/emptybranch", "")},
        {h + "/unicodehead", info(h + "/unicodehead", "(ééééééé)")},
        {h + "/outside/a", info(nullptr, nullptr)},
        {h + "/does/not/exist", info(nullptr, nullptr)},
        {"", info(nullptr, nullptr)},
        {h + std::string("/repo\0/../../x", 14), info(nullptr, nullptr)},
    };
    // A cwd with an embedded NUL byte, the empty string and a cwd with no marker above it all
    // answer a null root and branch.
    for (const auto& c : cases) EXPECT_EQ(nolvi::agent::git_repo_info(c.cwd), c.expected) << c.cwd;
}

// A relative cwd is not made absolute first. The walk drops trailing pieces of the text itself, so
// the root comes back relative, as "repo".
TEST(GitRepoInfo, RelativePathsAreWalkedAsGiven) {
    TempHome home;
    home.write("repo/.git/HEAD", "ref: refs/heads/main");
    fs::create_directories(home.path() + "/repo/sub");
    // The working folder is saved and restored because chdir changes it for the whole test
    // process.
    char saved[4096];
    ASSERT_NE(getcwd(saved, sizeof saved), nullptr);
    ASSERT_EQ(chdir(home.path().c_str()), 0);
    auto in_repo = nolvi::agent::git_repo_info("repo/sub/x");
    // The working folder here is the home, which has no .git, so once "elsewhere/x" is used up
    // every folder tried misses.
    auto used_up = nolvi::agent::git_repo_info("elsewhere/x");
    ASSERT_EQ(chdir((home.path() + "/repo").c_str()), 0);
    // With the relative path used up, the last folder tried is the empty one:
    // the process's own working folder.
    auto from_inside = nolvi::agent::git_repo_info("a/b");
    ASSERT_EQ(chdir(saved), 0);
    EXPECT_EQ(in_repo, info("repo", "main"));
    EXPECT_EQ(used_up, info(nullptr, nullptr));
    // The empty root means the marker was found through the empty path, that is, in the working
    // folder itself.
    EXPECT_EQ(from_inside, info("", "main"));
}
