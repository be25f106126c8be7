#pragma once
// Standard Base64 ("+/" alphabet, "=" padding, no line breaks): terminal bytes
// travel in this form both ways.
#include <string>
#include <string_view>

namespace nolvi::platform {

// Appends the encoding of `bytes` to `out`, so a caller can build a whole
// message in one buffer.
void base64_append(std::string& out, std::string_view bytes);
std::string base64_encode(std::string_view bytes);

struct Decoded {
    std::string bytes;
    std::string error;  // empty on success, else what is wrong with the text
};

// Padding is required and the unused bits of the last symbol must be zero;
// anything else is rejected with a description of the first fault.
Decoded base64_decode(std::string_view text);

}  // namespace nolvi::platform
