/*
 * Installs the running program for one user, without root. place() works out the executable's path
 * under ~/.local/bin and the XDG data folder. install_for_user copies /proc/self/exe to that path,
 * writes the helper programs beside it and the packaging files under the data folder, and first
 * rewrites the packaged desktop entry so that it runs this copy. uninstall_for_user unlinks a list
 * of paths built from the same place and the same file lists. refresh_session_host rewrites the
 * session host and its module in the running program's folder when the host there reports another
 * version.
 */
#include "app/user_install.hpp"

#include "app/assets.hpp"
#include "build_info.hpp"
#include "host/connect.hpp"
#include "platform/files.hpp"
#include "platform/folders.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nolvi::app {

namespace {

// The desktop entry's packaging path, relative to the data folder; it is the one packaging file
// rewritten before it is written.
constexpr const char* desktop_entry = "/applications/com.quelmark.nolvi.desktop";

struct Place {
    std::string bin;   // the installed executable
    std::string data;  // the XDG data folder
};

std::optional<Place> place() {
    auto home = platform::profile_folder();
    if (!home) return std::nullopt;
    const char* xdg = std::getenv("XDG_DATA_HOME");
    // XDG_DATA_HOME counts only when it is an absolute path; an unset, empty or relative value
    // falls back to ~/.local/share.
    std::string data = xdg && *xdg == '/' ? xdg : platform::join_path(*home, ".local/share");
    return Place{platform::join_path(*home, ".local/bin/nolvi"), data};
}

// A desktop entry's string value: backslashes doubled.
std::string entry_string(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\\') out += '\\';
        out += c;
    }
    return out;
}

// The program as an Exec argument: quoted, with the characters the desktop
// entry format reserves inside quotes escaped, and "%" doubled.
std::string exec_argument(const std::string& path) {
    std::string quoted = "\"";
    for (char c : path) {
        // Example: /opt/a$b%c becomes "/opt/a\$b%%c" here, and then "/opt/a\\$b%%c" once
        // entry_string doubles the backslash.
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        if (c == '%') quoted += '%';
        quoted += c;
    }
    return entry_string(quoted + "\"");
}

// The packaged entry runs "nolvi" from PATH; this install names its own file,
// since ~/.local/bin is not on every user's PATH.
std::string entry_for(const std::string& packaged, const std::string& bin) {
    std::string out;
    std::size_t start = 0;
    while (start < packaged.size()) {
        auto end = packaged.find('\n', start);
        // A last line with no trailing newline is taken whole, and it gains a newline in the
        // output.
        std::string line = packaged.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // Every line starting with Exec= or TryExec= is replaced, in whichever group it sits; all
        // other lines are copied unchanged.
        if (line.starts_with("Exec=")) line = "Exec=" + exec_argument(bin);
        else if (line.starts_with("TryExec=")) line = "TryExec=" + entry_string(bin);
        out += line + "\n";
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return out;
}

std::string folder_of(const std::string& path) { return std::filesystem::path(path).parent_path().string(); }

std::optional<std::string> write_file(const std::string& path, const std::string& bytes) {
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), error);
    if (error) return error.message();
    return platform::write_atomic(path, bytes);
}

}  // namespace

int install_for_user() {
    auto where = place();
    if (!where) {
        std::fprintf(stderr, "[nolvi] failed to install: the home folder is unknown\n");
        return 1;
    }
    // A line break in this path would end the desktop entry's Exec line early.
    if (where->bin.find('\n') != std::string::npos) {
        std::fprintf(stderr, "[nolvi] failed to install: the home folder's path holds a line break\n");
        return 1;
    }
    // The running executable's own bytes are what gets installed.
    auto self = platform::read_bytes("/proc/self/exe");
    if (!self.content) {
        std::fprintf(stderr, "[nolvi] failed to read the running program: %s\n", self.error.c_str());
        return 1;
    }
    auto install = [](const std::string& path, const std::string& bytes) {
        if (auto error = write_file(path, bytes)) {
            std::fprintf(stderr, "[nolvi] failed to write %s: %s\n", path.c_str(), error->c_str());
            return false;
        }
        std::printf("installed %s\n", path.c_str());
        return true;
    };
    auto install_program = [&](const std::string& path, const std::string& bytes) {
        if (!install(path, bytes)) return false;
        // The program and each helper are made executable after writing; a chmod failure stops the
        // install just as a failed write does.
        if (::chmod(path.c_str(), 0755) == 0) return true;
        std::fprintf(stderr, "[nolvi] failed to make %s executable: %s\n", path.c_str(), std::strerror(errno));
        return false;
    };
    // The first failure stops the install, and files written before it stay in place.
    if (!install_program(where->bin, *self.content)) return 1;
    for (const auto& helper : helper_programs())
        if (!install_program(folder_of(where->bin) + helper.path, helper.bytes)) return 1;
    for (const auto& file : packaging_files()) {
        std::string bytes = file.path == desktop_entry ? entry_for(file.bytes, where->bin) : file.bytes;
        if (!install(where->data + file.path, bytes)) return 1;
    }
    return 0;
}

int uninstall_for_user() {
    auto where = place();
    if (!where) {
        std::fprintf(stderr, "[nolvi] failed to uninstall: the home folder is unknown\n");
        return 1;
    }
    std::vector<std::string> paths{where->bin};
    for (const auto& helper : helper_programs()) paths.push_back(folder_of(where->bin) + helper.path);
    // The list comes from the same three sources as install_for_user, so the paths removed match
    // the paths written.
    for (const auto& file : packaging_files()) paths.push_back(where->data + file.path);
    int status = 0;
    for (const auto& path : paths) {
        if (::unlink(path.c_str()) == 0) std::printf("removed %s\n", path.c_str());
        else if (errno != ENOENT) {
            std::fprintf(stderr, "[nolvi] failed to remove %s: %s\n", path.c_str(), std::strerror(errno));
            status = 1;
        }
    }
    return status;
}

void refresh_session_host(const std::string& folder) {
    const std::string program = folder + "/nolvi-host";
    if (folder.starts_with("/usr/") || ::access(folder.c_str(), W_OK) != 0) return;
    if (host::program_version(program) == build_info::version) return;
    // The module first, so that the new host finds its own. Each is renamed
    // over the old file: a host running from it goes on as it is.
    const auto helpers = helper_programs();
    // A name not found among the embedded helpers is skipped.
    for (std::string_view name : {"/nolvi-host-files.so", "/nolvi-host"}) {
        auto helper = std::ranges::find(helpers, name, &PackagingFile::path);
        if (helper == helpers.end()) continue;
        const std::string path = folder + helper->path;
        auto error = platform::write_atomic(path, helper->bytes);
        // chmod runs only after a successful write; either failure is logged, and the loop goes on
        // to the next file.
        if (!error && ::chmod(path.c_str(), 0755) != 0) error = std::strerror(errno);
        if (error) std::fprintf(stderr, "[nolvi] failed to write %s: %s\n", path.c_str(), error->c_str());
    }
}

}  // namespace nolvi::app
