// A repository's marker files: the input is split at the first NUL into a
// ".git" file (a linked worktree's "gitdir:" line) and the HEAD it leads to.
// Without a NUL it is a plain repository's HEAD.
#include "agent/git_info.hpp"
#include "fuzz_home.hpp"

#include <cstdint>
#include <filesystem>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::string& home = nolvi::fuzz::home();
    std::filesystem::remove_all(home + "/repo");
    auto nul = text.find('\0');
    if (nul == std::string_view::npos) {
        nolvi::fuzz::put("repo/.git/HEAD", text);
    } else {
        nolvi::fuzz::put("repo/.git", text.substr(0, nul));
        nolvi::fuzz::put("repo/linked/HEAD", text.substr(nul + 1));
    }
    std::filesystem::create_directories(home + "/repo/src/deep");
    (void)nolvi::agent::git_repo_info(home + "/repo/src/deep");
    return 0;
}
