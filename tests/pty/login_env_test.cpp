// Reading the login shell's PATH, with stand-in shells that answer, fail or hang.
#include "platform/login_env.hpp"
#include "support/temp_home.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <optional>
#include <string>

using nolvi::platform::read_login_path;

TEST(LoginPath, ReadsThePathTheShellSetsAndIgnoresWhatItPrintsAround) {
    nolvi::test::TempHome home;
    struct Case {
        const char* name;
        std::string script;  // the stand-in shell's body; "$4" is the command it was asked to run
        std::optional<std::string> path;
        std::string error;
    };
    const Case cases[] = {
        {"start-up files add folders and talk",
         "echo 'Welcome!'\nPATH=/opt/node/bin:/usr/bin:/bin; export PATH\neval \"$4\"\necho bye\n", "/opt/node/bin:/usr/bin:/bin", ""},
        {"a failing shell", "echo broken >&2\nexit 3\n", std::nullopt, "exited with status 3"},
        {"a shell that runs nothing", "exit 0\n", std::nullopt, "the shell printed no environment"},
    };
    for (const auto& c : cases) {
        const std::string shell = home.path() + "/shell";
        home.write("shell", "#!/bin/sh\n" + c.script);
        chmod(shell.c_str(), 0755);
        auto found = read_login_path(shell, std::chrono::seconds(10));
        EXPECT_EQ(found.path, c.path) << c.name;
        EXPECT_NE(found.error.find(c.error), std::string::npos) << c.name << ": " << found.error;
    }
    auto missing = read_login_path(home.path() + "/no-such-shell", std::chrono::seconds(1));
    EXPECT_FALSE(missing.path);
    EXPECT_NE(missing.error.find("failed to start"), std::string::npos) << missing.error;
}

TEST(LoginPath, ASlowShellIsCutOffWithWhatItStarted) {
    nolvi::test::TempHome home;
    const std::string shell = home.path() + "/shell";
    // The sleeping child keeps the output open: the limit must end it too.
    home.write("shell", "#!/bin/sh\nsleep 30 &\nsleep 30\neval \"$4\"\n");
    chmod(shell.c_str(), 0755);
    auto found = read_login_path(shell, std::chrono::milliseconds(300));
    EXPECT_FALSE(found.path);
    EXPECT_EQ(found.error, shell + " did not answer within 300 ms");
}
