#include "agent/git_info.hpp"

#include "platform/files.hpp"
#include "platform/utf8.hpp"

#include <sys/stat.h>

#include <optional>

namespace nolvi::agent {

namespace {

using Json = bridge::Json;

// Drops trailing separators and "." pieces, keeping a lone root.
std::string_view without_trailing(std::string_view path) {
    for (;;) {
        if (path.size() > 1 && path.ends_with('/')) path.remove_suffix(1);
        else if (path.size() > 1 && path.ends_with("/.")) path.remove_suffix(1);
        else return path;
    }
}

// The folder one level up, spelled as in `path`; nothing above the root or
// above an empty relative path. The walk never touches the disk to find it,
// so a folder that does not exist is walked all the same.
std::optional<std::string> parent(std::string_view path) {
    path = without_trailing(path);
    if (path.empty() || path == "/") return std::nullopt;
    auto slash = path.rfind('/');
    if (slash == std::string_view::npos) return std::string();
    if (slash == 0) return std::string("/");
    return std::string(without_trailing(path.substr(0, slash)));
}

Json branch(const std::string& folder, const std::string& marker, const struct stat& info) {
    std::string git_dir = marker;
    // A linked worktree or a submodule: the marker file names the git folder.
    if (S_ISREG(info.st_mode)) {
        auto read = platform::read_utf8(marker);
        if (!read.content) return nullptr;
        std::string_view text = platform::trim(*read.content);
        constexpr std::string_view gitdir = "gitdir:";
        if (!text.starts_with(gitdir)) return nullptr;
        git_dir = platform::join_path(folder, platform::trim(text.substr(gitdir.size())));
    }
    auto head = platform::read_utf8(platform::join_path(git_dir, "HEAD"));
    if (!head.content) return nullptr;
    std::string_view text = platform::trim(*head.content);
    constexpr std::string_view heads = "ref: refs/heads/";
    if (text.starts_with(heads)) return std::string(platform::trim(text.substr(heads.size())));
    if (text.empty()) return nullptr;
    return "(" + std::string(platform::first_chars(text, 7)) + ")";
}

}  // namespace

Json git_repo_info(const std::string& cwd) {
    for (std::optional<std::string> folder = cwd; folder; folder = parent(*folder)) {
        std::string marker = platform::join_path(*folder, ".git");
        struct stat info {};
        // The nearest marker wins, even one that turns out to be useless. A
        // path with a NUL byte names nothing.
        if (marker.find('\0') == std::string::npos && ::stat(marker.c_str(), &info) == 0) return {{"root", platform::lossy_utf8(*folder)}, {"branch", branch(*folder, marker, info)}};
    }
    return {{"root", nullptr}, {"branch", nullptr}};
}

}  // namespace nolvi::agent
