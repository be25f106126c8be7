/*
 * Gives one test a private home folder. The constructor makes a fresh folder under the system
 * temporary directory with .config and run inside it, remembers whether HOME, XDG_CONFIG_HOME and
 * XDG_RUNTIME_DIR were set and to what, then points all three inside the folder. The destructor
 * sets each variable back, or unsets it, and deletes the folder. write and read take paths
 * relative to that folder, so tests can lay down and inspect the files a program started meanwhile
 * will find there.
 */
#include "support/temp_home.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace nolvi::test {

namespace {
// Copies the value only when the variable is set. The returned flag is what tells restore whether
// to set the variable back or unset it, since an absent variable and an empty one differ.
bool save(const char* name, std::string& into) {
    const char* v = std::getenv(name);
    if (v) into = v;
    return v != nullptr;
}
void restore(const char* name, bool had, const std::string& value) {
    if (had) setenv(name, value.c_str(), 1);
    else unsetenv(name);
}
}  // namespace

TempHome::TempHome() {
    // mkdtemp replaces the trailing XXXXXX in place and creates the folder, so pattern afterwards
    // holds the real path.
    std::string pattern = (fs::temp_directory_path() / "nolvi-home-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("failed to create a temporary home");
    path_ = pattern;
    fs::create_directories(path_ + "/.config");
    fs::create_directories(path_ + "/run");
    // Owner-only access (0700), replacing any other bits, as programs commonly expect of a runtime
    // directory.
    fs::permissions(path_ + "/run", fs::perms::owner_all, fs::perm_options::replace);
    // Saved before any setenv below, so the destructor restores the caller's values and not this
    // object's.
    had_home_ = save("HOME", saved_home_);
    had_config_ = save("XDG_CONFIG_HOME", saved_config_);
    had_runtime_ = save("XDG_RUNTIME_DIR", saved_runtime_);
    setenv("HOME", path_.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (path_ + "/.config").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (path_ + "/run").c_str(), 1);
}

TempHome::~TempHome() {
    restore("HOME", had_home_, saved_home_);
    restore("XDG_CONFIG_HOME", had_config_, saved_config_);
    restore("XDG_RUNTIME_DIR", had_runtime_, saved_runtime_);
    std::error_code ec;
    // Owner rights are added back first so remove_all can enter the folder. The error_code
    // overloads keep the destructor from throwing.
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
}

std::string TempHome::write(const std::string& relative, const std::string& content) const {
    fs::path full = fs::path(path_) / relative;
    fs::create_directories(full.parent_path());
    std::ofstream out(full, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    return full.string();
}

std::string TempHome::read(const std::string& relative) const {
    // Reads the whole file as bytes. A file that cannot be opened gives an empty string rather
    // than an exception.
    std::ifstream in(fs::path(path_) / relative, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

}  // namespace nolvi::test
