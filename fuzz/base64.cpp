// Base64 decoding of terminal input: anything the decoder accepts must encode
// back to the same text, since padding and spare bits are checked.
#include "platform/base64.hpp"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto decoded = nolvi::platform::base64_decode(text);
    if (!decoded.error.empty()) return 0;
    std::string again;
    nolvi::platform::base64_append(again, decoded.bytes);
    if (again != text) std::abort();
    return 0;
}
