// --install-user and --uninstall-user in a temporary home.
#include "signing.hpp"
#include "support/temp_home.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <set>

using namespace nolvi::test;
namespace fs = std::filesystem;

namespace {

// Gathers every non-directory entry below folder as a path relative to folder, such as
// "keep/unrelated.txt", so sets taken in different states of the home can be compared directly.
std::set<std::string> files_under(const std::string& folder) {
    std::set<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (!entry.is_directory()) files.insert(fs::relative(entry.path(), folder).string());
    return files;
}

}  // namespace

TEST(UserInstall, InstallsThenRemovesExactlyItsFiles) {
    TempHome temp;
    const std::string bin = std::getenv("NOLVI_BIN");
    // A home with a space checks the quoting of the desktop entry's Exec line.
    const std::string user_home = temp.path() + "/user home";
    // This file both creates the user home and marks content the uninstall must leave alone.
    temp.write("user home/keep/unrelated.txt", "mine");
    const auto before = files_under(user_home);
    // With XDG_DATA_HOME set but empty, the checks below expect the data files under the default
    // ~/.local/share.
    const std::vector<std::string> env{"HOME=" + user_home, "XDG_DATA_HOME="};

    auto installed = run({bin, "--install-user"}, env);
    ASSERT_EQ(installed.status, 0) << installed.output;
    const std::string exe = user_home + "/.local/bin/nolvi";
    const std::string share = user_home + "/.local/share";
    const std::string entry = share + "/applications/com.quelmark.nolvi.desktop";
    // Byte-for-byte comparison of the installed executable with the binary under test.
    EXPECT_TRUE(read_file(exe) == read_file(bin)) << "the running program is copied";
    for (const auto& program : {exe, user_home + "/.local/bin/nolvi-host", user_home + "/.local/bin/nolvi-host-files.so",
                                user_home + "/.local/bin/nolvi-hook"}) {
        struct stat info {};
        ASSERT_EQ(stat(program.c_str(), &info), 0) << program;
        // Only the permission bits are compared; 0755 is owner read/write/execute, group and
        // others read/execute.
        EXPECT_EQ(info.st_mode & 0777, 0755u) << program;
    }
    // The session host beside it is of the same version.
    auto host = run({user_home + "/.local/bin/nolvi-host", "--version"});
    EXPECT_EQ(host.status, 0);
    // The program prints "Nolvi " (six characters) before its version, so "Nolvi 0.2.0\n" becomes
    // "0.2.0\n" and the host must print "nolvi-host 0.2.0\n".
    EXPECT_EQ(host.output, "nolvi-host " + run({bin, "--version"}).output.substr(6)) << host.output;
    const std::string text = read_file(entry);
    // Exec is quoted because the home path contains a space, while TryExec is expected unquoted.
    EXPECT_NE(text.find("\nExec=\"" + exe + "\"\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nTryExec=" + exe + "\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nIcon=com.quelmark.nolvi\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nStartupWMClass=com.quelmark.nolvi\n"), std::string::npos) << text;
    for (const char* icon : {"scalable/apps/com.quelmark.nolvi.svg", "48x48/apps/com.quelmark.nolvi.png",
                             "256x256/apps/com.quelmark.nolvi.png"})
        EXPECT_TRUE(fs::exists(share + "/icons/hicolor/" + icon)) << icon;
    auto validate = run({"desktop-file-validate", entry});
    // When run cannot start the validator it reports this text, and the check is skipped instead
    // of failing.
    if (validate.output != "cannot run desktop-file-validate") {
        EXPECT_EQ(validate.status, 0) << validate.output;
    }
    EXPECT_NE(installed.output.find("installed " + exe), std::string::npos) << installed.output;

    // The installed copy runs and knows its version.
    auto version = run({exe, "--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_TRUE(version.output.starts_with("Nolvi ")) << version.output;

    // The removal is run through the installed copy, so it must succeed while removing its own
    // executable.
    auto removed = run({exe, "--uninstall-user"}, env);
    ASSERT_EQ(removed.status, 0) << removed.output;
    // Equal sets show that every installed file is gone and the unrelated file is untouched.
    EXPECT_EQ(files_under(user_home), before);
    // A second removal finds nothing to do and is no error.
    EXPECT_EQ(run({bin, "--uninstall-user"}, env).status, 0);
}

// XDG_DATA_HOME moves the desktop entry and icons, while the executable still goes to ~/.local/bin
// under HOME.
TEST(UserInstall, FollowsXdgDataHome) {
    TempHome home;
    const std::string data = home.path() + "/data dir";
    auto installed = run({std::getenv("NOLVI_BIN"), "--install-user"}, {"HOME=" + home.path(), "XDG_DATA_HOME=" + data});
    ASSERT_EQ(installed.status, 0) << installed.output;
    EXPECT_TRUE(fs::exists(data + "/applications/com.quelmark.nolvi.desktop"));
    EXPECT_TRUE(fs::exists(data + "/icons/hicolor/scalable/apps/com.quelmark.nolvi.svg"));
    EXPECT_TRUE(fs::exists(home.path() + "/.local/bin/nolvi"));
    auto removed = run({std::getenv("NOLVI_BIN"), "--uninstall-user"}, {"HOME=" + home.path(), "XDG_DATA_HOME=" + data});
    ASSERT_EQ(removed.status, 0) << removed.output;
    EXPECT_FALSE(fs::exists(data + "/applications/com.quelmark.nolvi.desktop"));
    EXPECT_FALSE(fs::exists(home.path() + "/.local/bin/nolvi"));
}
