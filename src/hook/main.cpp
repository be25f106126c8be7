// nolvi-hook: run by Claude Code for every status event of a pane (payload on
// standard input, pane in NOLVI_PANE_ID), and by Codex after every turn
// (`--codex <pane id> <notify JSON>`). It prints nothing and always exits 0:
// Claude Code adds a hook's output to the conversation and treats some exit
// statuses as a veto.
#include "agent/pane_files.hpp"
#include "hook/pane_record.hpp"
#include "platform/folders.hpp"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>

namespace {

constexpr std::size_t max_payload = 1 << 20;

// Standard input up to the limit; false when there was more (the rest is read
// and dropped, so the agent's write does not fail).
bool read_payload(std::string& out) {
    char buffer[65536];
    bool fits = true;
    for (;;) {
        ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        if (out.size() + static_cast<std::size_t>(n) > max_payload) fits = false;
        if (fits) out.append(buffer, static_cast<std::size_t>(n));
    }
    return fits;
}

std::int64_t now_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

void run(int argc, char** argv) {
    auto profile = nolvi::platform::profile_folder();
    auto folder = nolvi::agent::hook_folder();
    if (!profile || !folder) return;
    if (argc >= 2 && std::string_view(argv[1]) == "--codex") {
        // Codex appends its JSON as the last argument.
        if (argc < 4 || !nolvi::agent::is_pane_id(argv[2])) return;
        nolvi::hook::record_codex_turn(*folder, argv[2], argv[argc - 1], *profile + "/.codex/sessions", now_ms());
        return;
    }
    std::string payload;
    bool fits = read_payload(payload);
    const char* pane = std::getenv("NOLVI_PANE_ID");
    if (!fits || !pane || !nolvi::agent::is_pane_id(pane)) return;
    nolvi::hook::record_claude_event(*folder, pane, payload, now_ms());
}

}  // namespace

int main(int argc, char** argv) {
    try {
        run(argc, argv);
    } catch (...) {
        // Nothing to report to: the agent must go on as if we were not here.
    }
    return 0;
}
