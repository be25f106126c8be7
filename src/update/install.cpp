#include "update/install.hpp"

#include "platform/files.hpp"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

extern char** environ;

namespace nolvi::update {

namespace {

std::string folder_of(const std::string& path) {
    auto slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// Runs the argument vector (searched on PATH) and waits; answers why it did
// not end with status 0.
std::optional<std::string> run_and_wait(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (int e = posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ))
        return "cannot run " + args[0] + ": " + std::strerror(e);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return "cannot wait for " + args[0] + ": " + std::strerror(errno);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return std::nullopt;
    if (WIFEXITED(status)) return args[0] + " ended with status " + std::to_string(WEXITSTATUS(status));
    return args[0] + " was stopped by signal " + std::to_string(WTERMSIG(status));
}

}  // namespace

InstallForm install_form_of(const std::string& executable) {
    // Files under /usr belong to the package manager even where root could
    // write them; replacing them behind its back would break its records.
    if (executable.starts_with("/usr/")) return InstallForm::system_package;
    return ::access(folder_of(executable).c_str(), W_OK) == 0 ? InstallForm::user_executable
                                                               : InstallForm::system_package;
}

std::optional<std::string> replace_executable(const std::string& executable, std::string_view bytes) {
    struct stat info {};
    if (::stat(executable.c_str(), &info) != 0) return "cannot replace " + executable + ": " + std::strerror(errno);
    // The temporary copy takes the old file's permissions, so the renamed
    // file is executable from its first moment.
    if (auto error = platform::write_atomic(executable, bytes)) return "cannot replace " + executable + ": " + *error;
    return std::nullopt;
}

std::optional<std::string> install_system_package(const std::string& file, std::string_view bytes) {
    std::error_code ignored;
    std::filesystem::create_directories(folder_of(file), ignored);
    if (auto error = platform::write_atomic(file, bytes)) return "cannot save the update as " + file + ": " + *error;
    if (auto error = run_and_wait({"pkexec", "apt-get", "install", "-y", file}))
        return "the system installer could not install the update (" + *error + "); install " + file + " yourself";
    return std::nullopt;
}

}  // namespace nolvi::update
