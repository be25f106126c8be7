// The review diff of real working trees: committed and uncommitted changes
// against the base, new files included, the user's index untouched.
#include "git/diff.hpp"
#include "git/worktrees.hpp"
#include "repo.hpp"

#include <filesystem>

namespace fs = std::filesystem;
using nolvi::test::GitHome;

namespace {

using Diff = GitHome;

// The "diff --git" header lines of `text`, in order.
std::vector<std::string> headers(const std::string& text) {
    std::vector<std::string> out;
    // Each match moves the search one past its start so that the next find goes on; the substring
    // runs to the end of that line, or to the end of text when no newline follows, since npos
    // minus at covers the rest.
    for (std::size_t at = 0; (at = text.find("diff --git ", at)) != std::string::npos; ++at)
        out.push_back(text.substr(at, text.find('\n', at) - at));
    return out;
}

}  // namespace

TEST_F(Diff, ShowsAddedDeletedRenamedAndBinaryFilesAgainstTheBase) {
    write("repo/old-name.txt", "one\ntwo\nthree\nfour\nfive\n");
    write("repo/doomed.txt", "bye\n");
    commit(repo, "more");
    // The worktree starts from main after old-name.txt and doomed.txt are committed, so the rename
    // and deletion committed on the branch count as branch changes.
    auto made = nolvi::git::add_worktree({repo, "agent", "main", ""});
    ASSERT_TRUE(made.is_ok()) << made.error();
    const std::string wt = made.value()["path"];

    // Committed on the branch: a rename and a deletion.
    git(wt, {"mv", "old-name.txt", "new-name.txt"});
    git(wt, {"rm", "-q", "doomed.txt"});
    git(wt, {"commit", "-q", "-m", "tidy"});
    // Not committed: a change, a new text file and a new binary file.
    put(wt, "readme.txt", "hello\nagain\n");
    put(wt, "added.txt", "brand new\n");
    // This file's content is expected to show in the diff as binary, not as text lines.
    put(wt, "image.bin", std::string("\x89PNG\0\0\x01\x02", 8));
    // Work on main after the branch started is not the branch's change.
    write("repo/main-only.txt", "later\n");
    // Main then gets a commit that the branch lacks; main-only.txt must not appear, so the diff is
    // taken from where the branch left main, not against main's tip.
    commit(repo, "main moves on");
    // Taken before review_diff so that the check at the end shows that putting new files into the
    // diff changed no status.
    const std::string status_before = git(wt, {"status", "--porcelain"});

    // The path is given with a trailing slash, yet root comes back as wt without it.
    auto answer = nolvi::git::review_diff(wt + "/");
    ASSERT_TRUE(answer.is_ok()) << answer.error();
    const auto& v = answer.value();
    EXPECT_EQ(v["root"], wt);
    EXPECT_EQ(v["branch"], "agent");
    EXPECT_EQ(v["base"], "main");
    EXPECT_EQ(v["truncated"], false);
    const std::string text = v["diff"];
    // Headers come sorted by their a/ path, and a rename is a single header from the old name to
    // the new one.
    EXPECT_EQ(headers(text), (std::vector<std::string>{
                                 "diff --git a/added.txt b/added.txt",
                                 "diff --git a/doomed.txt b/doomed.txt",
                                 "diff --git a/image.bin b/image.bin",
                                 "diff --git a/old-name.txt b/new-name.txt",
                                 "diff --git a/readme.txt b/readme.txt",
                             }));
    EXPECT_NE(text.find("new file mode 100644"), std::string::npos);
    EXPECT_NE(text.find("+brand new"), std::string::npos);
    EXPECT_NE(text.find("deleted file mode 100644"), std::string::npos);
    EXPECT_NE(text.find("rename from old-name.txt\nrename to new-name.txt"), std::string::npos);
    EXPECT_NE(text.find("Binary files /dev/null and b/image.bin differ"), std::string::npos);
    EXPECT_NE(text.find("+again"), std::string::npos);
    EXPECT_EQ(text.find("main-only"), std::string::npos);
    // The new files are still untracked: the user's index was not used.
    EXPECT_EQ(git(wt, {"status", "--porcelain"}), status_before);
}

TEST_F(Diff, OnTheBaseBranchOnlyUncommittedChangesShow) {
    write("repo/readme.txt", "hello\nworld\n");
    auto answer = nolvi::git::review_diff(repo);
    ASSERT_TRUE(answer.is_ok()) << answer.error();
    EXPECT_EQ(answer.value()["base"], "main");
    EXPECT_EQ(headers(answer.value()["diff"]), std::vector<std::string>{"diff --git a/readme.txt b/readme.txt"});
}

// With no commit to compare against, the untracked file still shows up as a new file.
TEST_F(Diff, ARepositoryWithoutCommitsShowsItsFilesAsNew) {
    const std::string fresh = home.path() + "/fresh";
    fs::create_directories(fresh);
    git(fresh, {"init", "-q", "-b", "main"});
    write("fresh/first.txt", "1\n");
    auto answer = nolvi::git::review_diff(fresh);
    ASSERT_TRUE(answer.is_ok()) << answer.error();
    EXPECT_EQ(headers(answer.value()["diff"]), std::vector<std::string>{"diff --git a/first.txt b/first.txt"});
}

TEST_F(Diff, ALargeDiffStopsAtTheLastWholeFileAndSaysSo) {
    for (int i = 0; i < 20; ++i) write("repo/file-" + std::to_string(i + 10) + ".txt", std::string(2000, 'x') + "\n");
    // Twenty files of a 2000-character line give far more than 10000 bytes of diff, so the answer
    // stops after the last file that fits whole; its tail is that file's one line: a plus, 2000
    // x's and a newline, 2002 characters.
    auto answer = nolvi::git::review_diff(repo, 10000);
    ASSERT_TRUE(answer.is_ok()) << answer.error();
    const auto& v = answer.value();
    EXPECT_EQ(v["truncated"], true);
    const std::string text = v["diff"];
    auto files = headers(text);
    ASSERT_FALSE(files.empty());
    EXPECT_LT(files.size(), 20u);
    EXPECT_LE(text.size(), 10000u);
    // The last file shown is whole.
    EXPECT_EQ(text.substr(text.size() - 2002), "+" + std::string(2000, 'x') + "\n");
}

TEST_F(Diff, OutsideARepositoryTheAnswerSaysSo) {
    struct Case {
        std::string cwd;
        std::string error;
    };
    // A relative path is refused before any repository lookup, and a folder that does not exist
    // gets the same not-in-repository error as one outside any repository.
    const Case cases[] = {
        {home.path(), "not in a git repository: " + home.path()},
        {"relative/path", "not an absolute path: relative/path"},
        {home.path() + "/missing", "not in a git repository: " + home.path() + "/missing"},
    };
    for (const auto& c : cases) {
        auto answer = nolvi::git::review_diff(c.cwd);
        ASSERT_FALSE(answer.is_ok()) << c.cwd;
        EXPECT_EQ(answer.error(), c.error);
    }
}
