// The per-pane files agents' hooks write: the activity line and the active
// conversation id.
#include "agent/pane_files.hpp"
#include "fuzz_home.hpp"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string pane = "5f0c2d8e-7a41-4b3e-9c6d-2e8f1a0b7c93";
    std::string_view text(reinterpret_cast<const char*>(data), size);
    nolvi::fuzz::put(".claude/nolvi/" + pane + ".activity", text);
    nolvi::fuzz::put(".claude/nolvi/" + pane + ".active", text);
    (void)nolvi::agent::read_pane_activity(pane);
    (void)nolvi::agent::read_active_session(pane);
    return 0;
}
