// The update manifest, fetched from the network: whatever version it accepts
// must read the same again from its own text.
#include "update/manifest.hpp"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace nolvi::update;
    auto parsed = parse_manifest(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!parsed.release) return 0;
    auto again = parse_version(parsed.release->version_text);
    if (!again || !(*again == parsed.release->version)) std::abort();
    return 0;
}
