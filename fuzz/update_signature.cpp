// minisign signature files as a download brings them, checked against a
// fixed public key and message. The key pair was made for this target and
// its secret half thrown away; the seeds are its two signature forms.
#include "platform/base64.hpp"
#include "update/signature.hpp"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string public_key =
        "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgMkQ2MzhCNzFCRTI0REJGNQpSV1QxMnlTK2NZdGpMUld3N1FFYm5LbkxB"
        "Wm9Bb1RnSTlMUWNHL3ZodnBVclFrSHU4K1V4bVR2Nwo=";
    std::string signature;
    nolvi::platform::base64_append(signature, std::string_view(reinterpret_cast<const char*>(data), size));
    (void)nolvi::update::check_signature("release bytes", signature, public_key);
    // The text itself as the Base64 field, as a hostile manifest would send it.
    (void)nolvi::update::check_signature("release bytes", std::string_view(reinterpret_cast<const char*>(data), size),
                                         public_key);
    return 0;
}
