// Codex session files: the listing reads names and times under
// ~/.codex/sessions; the input becomes one file's name.
#include "fuzz_home.hpp"
#include "history/history.hpp"

#include <cstdint>
#include <filesystem>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string name(reinterpret_cast<const char*>(data), size);
    if (name.empty() || name.find('/') != std::string::npos || name.find('\0') != std::string::npos || name.size() > 200 ||
        name == "." || name == "..")
        return 0;
    const std::string day = ".codex/sessions/2026/01/02";
    std::filesystem::remove_all(nolvi::fuzz::home() + "/.codex");
    nolvi::fuzz::put(day + "/" + name, "{}");
    (void)nolvi::history::list_codex_sessions_since(0);
    return 0;
}
