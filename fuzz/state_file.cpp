// The state file loader: whatever it accepts must survive a save and a load
// unchanged, or a restart would lose or alter what the user had.
#include "state/state_file.hpp"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace nolvi::state;
    auto parsed = parse_state(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!parsed.state) return 0;
    std::string saved = serialize(normalize(*parsed.state));
    auto again = parse_state(saved);
    if (!again.state || serialize(normalize(*again.state)) != saved) std::abort();
    return 0;
}
