#include "agent/git_info.hpp"

#include "platform/files.hpp"
#include "platform/utf8.hpp"

#include <sys/stat.h>

#include <filesystem>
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

// The git folder a .git marker stands for: itself, or the folder a marker
// file names (a linked worktree or a submodule).
std::optional<std::string> git_folder(const std::string& folder, const std::string& marker, const struct stat& info) {
    if (!S_ISREG(info.st_mode)) return marker;
    auto read = platform::read_utf8(marker);
    if (!read.content) return std::nullopt;
    std::string_view text = platform::trim(*read.content);
    constexpr std::string_view gitdir = "gitdir:";
    if (!text.starts_with(gitdir)) return std::nullopt;
    return platform::join_path(folder, platform::trim(text.substr(gitdir.size())));
}

Json branch(const std::string& git_dir) {
    auto head = platform::read_utf8(platform::join_path(git_dir, "HEAD"));
    if (!head.content) return nullptr;
    std::string_view text = platform::trim(*head.content);
    constexpr std::string_view heads = "ref: refs/heads/";
    if (text.starts_with(heads)) return std::string(platform::trim(text.substr(heads.size())));
    if (text.empty()) return nullptr;
    return "(" + std::string(platform::first_chars(text, 7)) + ")";
}

// The main working tree of a linked worktree: its git folder names the
// repository's shared ".git" folder in "commondir". Null for anything else.
Json main_worktree(const std::string& git_dir) {
    auto common = platform::read_utf8(platform::join_path(git_dir, "commondir"));
    if (!common.content) return nullptr;
    auto shared = std::filesystem::path(platform::join_path(git_dir, platform::trim(*common.content))).lexically_normal();
    if (shared.filename().empty()) shared = shared.parent_path();
    if (shared.filename() != ".git") return nullptr;
    return platform::lossy_utf8(shared.parent_path().string());
}

}  // namespace

Json git_repo_info(const std::string& cwd) {
    for (std::optional<std::string> folder = cwd; folder; folder = parent(*folder)) {
        std::string marker = platform::join_path(*folder, ".git");
        struct stat info {};
        // The nearest marker wins, even one that turns out to be useless. A
        // path with a NUL byte names nothing.
        if (marker.find('\0') != std::string::npos || ::stat(marker.c_str(), &info) != 0) continue;
        auto git_dir = git_folder(*folder, marker, info);
        return {{"root", platform::lossy_utf8(*folder)},
                {"branch", git_dir ? branch(*git_dir) : Json(nullptr)},
                {"worktreeOf", git_dir && S_ISREG(info.st_mode) ? main_worktree(*git_dir) : Json(nullptr)}};
    }
    return {{"root", nullptr}, {"branch", nullptr}, {"worktreeOf", nullptr}};
}

}  // namespace nolvi::agent
