#pragma once
// Real git repositories in a temporary home, made by running git itself.
#include "git/git_run.hpp"
#include "support/temp_home.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace nolvi::test {

// A temporary home holding a repository "repo" on branch "main" with one commit.
class GitHome : public ::testing::Test {
public:
    GitHome() {
        // Commits need a name, and the user's own git settings stay out.
        setenv("GIT_AUTHOR_NAME", "Test", 1);
        setenv("GIT_AUTHOR_EMAIL", "test@example.invalid", 1);
        setenv("GIT_COMMITTER_NAME", "Test", 1);
        setenv("GIT_COMMITTER_EMAIL", "test@example.invalid", 1);
        setenv("GIT_CONFIG_NOSYSTEM", "1", 1);
        repo = home.path() + "/repo";
        std::filesystem::create_directories(repo);
        git(repo, {"init", "-q", "-b", "main"});
        write("repo/readme.txt", "hello\n");
        commit(repo, "first");
    }

    // Runs git and fails the test when it does not succeed.
    std::string git(const std::string& folder, const std::vector<std::string>& args) {
        auto run = git::run_git(folder, args);
        EXPECT_TRUE(run.ok()) << "git " << testing::PrintToString(args) << ": " << run.why();
        return run.out;
    }
    void commit(const std::string& folder, const std::string& message) {
        git(folder, {"add", "-A"});
        git(folder, {"commit", "-q", "-m", message});
    }
    std::string write(const std::string& relative, const std::string& content) { return home.write(relative, content); }
    // Writes `file` under the absolute folder `folder`, which is in the home.
    void put(const std::string& folder, const std::string& file, const std::string& content) {
        home.write(std::filesystem::relative(folder, home.path()).string() + "/" + file, content);
    }
    bool exists(const std::string& relative) const { return std::filesystem::exists(home.path() + "/" + relative); }

    TempHome home;
    std::string repo;
};

}  // namespace nolvi::test
