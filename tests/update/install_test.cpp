/*
 * Tests the updater's install step on the local file system: how install_form_of classifies a
 * program path, how replace_executable swaps in new bytes, and how install_system_package hands a
 * package to pkexec. Each test's files live in a temporary folder that is removed when the test
 * ends, and names_in lists a folder sorted so that any leftovers show up in comparisons.
 */
#include "signing.hpp"
#include "update/install.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

using namespace nolvi::test;
using namespace nolvi::update;
namespace fs = std::filesystem;

namespace {

struct TempFolder {
    TempFolder() {
        path = (fs::temp_directory_path() / "nolvi-install-XXXXXX").string();
        if (!mkdtemp(path.data())) throw std::runtime_error("mkdtemp failed");
    }
    ~TempFolder() { fs::remove_all(path); }
    std::string path;
};

std::vector<std::string> names_in(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

TEST(Install, FormFollowsWhereTheProgramLives) {
    TempFolder folder;
    // A path under /usr/bin counts as a system package and one in the test's own folder as a user
    // executable. A path whose folder does not exist also counts as a system package.
    EXPECT_EQ(install_form_of("/usr/bin/nolvi"), InstallForm::system_package);
    EXPECT_EQ(install_form_of(folder.path + "/nolvi"), InstallForm::user_executable);
    EXPECT_EQ(install_form_of(folder.path + "/missing/nolvi"), InstallForm::system_package);
}

TEST(Install, ReplacesTheExecutableInOneRenameKeepingItsMode) {
    TempFolder folder;
    const std::string exe = folder.path + "/nolvi";
    write_file(exe, "old program");
    ASSERT_EQ(chmod(exe.c_str(), 0755), 0);
    // The inode is taken first so the test can tell a new file renamed into place from an in-place
    // overwrite.
    struct stat before {};
    ASSERT_EQ(stat(exe.c_str(), &before), 0);

    EXPECT_EQ(replace_executable(exe, "new program"), std::nullopt);
    EXPECT_EQ(read_file(exe), "new program");
    struct stat after {};
    ASSERT_EQ(stat(exe.c_str(), &after), 0);
    // The mask 07777 keeps the permission, setuid, setgid and sticky bits and drops the file-type
    // bits, so only the mode carried over is compared.
    EXPECT_EQ(after.st_mode & 07777, 0755u);
    EXPECT_NE(after.st_ino, before.st_ino) << "a new file renamed over the old one";
    EXPECT_EQ(names_in(folder.path), std::vector<std::string>{"nolvi"}) << "no temporary file left behind";

    // A missing parent folder makes the replacement fail with a message that carries the path and
    // the system error text.
    auto missing = replace_executable(folder.path + "/gone/nolvi", "x");
    ASSERT_TRUE(missing);
    EXPECT_EQ(*missing, "cannot replace " + folder.path + "/gone/nolvi: No such file or directory");
}

TEST(Install, HandsTheDebianPackageToPkexecAsAnArgumentVector) {
    TempFolder folder;
    const std::string bin = folder.path + "/bin";
    fs::create_directories(bin);
    // A stand-in for pkexec that records its arguments and exits with $FAKE_STATUS.
    write_file(bin + "/pkexec", "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$(dirname \"$0\")/args\"\nexit ${FAKE_STATUS:-0}\n");
    ASSERT_EQ(chmod((bin + "/pkexec").c_str(), 0755), 0);
    const std::string saved_path = std::getenv("PATH");
    // Prepending the folder puts the script first in the PATH search, so install_system_package
    // finds it before any real pkexec.
    setenv("PATH", (bin + ":" + saved_path).c_str(), 1);

    const std::string deb = folder.path + "/cache/nolvi_0.3.0_amd64.deb";
    EXPECT_EQ(install_system_package(deb, "debian package"), std::nullopt);
    // The package bytes are written to the given path, creating its cache folder, before pkexec is
    // run.
    EXPECT_EQ(read_file(deb), "debian package");
    // With one argument per line, this shows the package path passed as a single argv entry after
    // apt-get install -y.
    EXPECT_EQ(read_file(bin + "/args"), "apt-get\ninstall\n-y\n" + deb + "\n");

    // A nonzero exit status from pkexec becomes an error that quotes the status and names the
    // package path to install by hand.
    setenv("FAKE_STATUS", "126", 1);
    auto refused = install_system_package(deb, "debian package");
    ASSERT_TRUE(refused);
    EXPECT_EQ(*refused, "the system installer could not install the update (pkexec ended with status 126); install " +
                            deb + " yourself");
    unsetenv("FAKE_STATUS");

    // PATH now holds only the test folder, which contains no pkexec, so spawning fails and the
    // error carries the system error text.
    setenv("PATH", folder.path.c_str(), 1);  // no pkexec at all
    auto absent = install_system_package(deb, "debian package");
    ASSERT_TRUE(absent);
    EXPECT_EQ(*absent, "the system installer could not install the update (cannot run pkexec: No such file or directory); "
                       "install " + deb + " yourself");
    // PATH is put back so that later tests in the same process search the usual folders.
    setenv("PATH", saved_path.c_str(), 1);
}
