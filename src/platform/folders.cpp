/*
 * Finds the user's home and configuration folders, preferring absolute values from the environment
 * and falling back to the passwd database. Nothing is cached, so each call reads the environment
 * again. A relative HOME or XDG_CONFIG_HOME is ignored as if it were unset.
 */
#include "platform/folders.hpp"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace nolvi::platform {

namespace {

std::optional<std::string> absolute_env(const char* name) {
    const char* value = std::getenv(name);
    if (value && value[0] == '/') return std::string(value);
    return std::nullopt;
}

std::optional<std::string> passwd_home() {
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf answers -1 when the system sets no limit, so a 16384-byte buffer is used instead.
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
        found->pw_dir[0] == '/')
        return std::string(found->pw_dir);
    return std::nullopt;
}

}  // namespace

std::optional<std::string> profile_folder() {
    if (auto home = absolute_env("HOME")) return home;
    return passwd_home();
}

bool is_folder(const std::string& path) {
    struct stat info;
    return !path.empty() && path.find('\0') == std::string::npos && stat(path.c_str(), &info) == 0 &&
           S_ISDIR(info.st_mode);
}

std::optional<std::string> config_folder() {
    if (auto config = absolute_env("XDG_CONFIG_HOME")) return config;
    if (auto profile = profile_folder()) return *profile + "/.config";
    return std::nullopt;
}

}  // namespace nolvi::platform
