// Claude Code transcripts as every reader meets them: session figures, the
// conversation list, search and the usage report all read the same file.
#include "fuzz_home.hpp"
#include "history/history.hpp"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace nolvi::history;
    static const std::string cwd = nolvi::fuzz::home() + "/work";
    static const std::string session = "0b4e7a1c-52d4-4c2a-9f7e-3c1f2a9d8e61";
    static const std::string file = ".claude/projects/" + claude_project_dir(cwd) + "/" + session + ".jsonl";
    nolvi::fuzz::put(file, std::string_view(reinterpret_cast<const char*>(data), size));
    (void)claude_session_stats(cwd, session);
    (void)list_claude_sessions(cwd);
    (void)list_all_conversations();
    (void)search_conversations("ab", 50);
    (void)compute_usage_stats();
    return 0;
}
