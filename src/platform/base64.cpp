#include "platform/base64.hpp"

#include <nettle/base64.h>
#include <sodium.h>

#include <cstddef>
#include <cstdint>

namespace nolvi::platform {

namespace {

constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string symbol_at(std::string_view what, std::string_view text, std::size_t index) {
    return std::string(what) + " " + std::to_string(static_cast<unsigned char>(text[index])) + ", offset " +
           std::to_string(index) + ".";
}

// The decoder only says yes or no; this names the first fault of a text it
// refused, in the terms users of Base64 libraries know.
std::string describe_rejection(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] != '=' && alphabet.find(text[i]) == std::string_view::npos)
            return symbol_at("Invalid symbol", text, i);
    std::size_t data = text.find('=');
    if (data == std::string_view::npos) data = text.size();
    for (std::size_t i = data; i < text.size(); ++i)
        if (text[i] != '=') return symbol_at("Invalid symbol", text, data);  // padding inside the data
    if (data % 4 == 1) return "Invalid input length.";
    std::size_t padding = text.size() - data;
    if (text.size() % 4 != 0 || padding > 2 || (padding > 0 && data % 4 + padding != 4)) return "Invalid padding";
    return symbol_at("Invalid last symbol", text, data - 1);
}

}  // namespace

// Encoding is nettle's: this runs for every chunk of terminal output, and
// libsodium's constant-time encoder is several times slower.
void base64_append(std::string& out, std::string_view bytes) {
    const std::size_t start = out.size();
    out.resize(start + BASE64_ENCODE_RAW_LENGTH(bytes.size()));
    nettle_base64_encode_raw(out.data() + start, bytes.size(), reinterpret_cast<const std::uint8_t*>(bytes.data()));
}

std::string base64_encode(std::string_view bytes) {
    std::string out;
    base64_append(out, bytes);
    return out;
}

Decoded base64_decode(std::string_view text) {
    Decoded result;
    // libsodium 1.0.18 reads bytes of 0x80 and above as symbols in some
    // places (found by fuzzing: "...ybG\xaf\xc2" decoded to 12 bytes), so
    // they are refused before it sees them.
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) {
            result.error = describe_rejection(text);
            return result;
        }
    result.bytes.resize(text.size() / 4 * 3 + 3);
    std::size_t length = 0;
    // No characters to ignore and no end pointer: the whole text must be one
    // canonical encoding.
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(result.bytes.data()), result.bytes.size(), text.data(),
                          text.size(), nullptr, &length, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0) {
        result.bytes.clear();
        result.error = describe_rejection(text);
        return result;
    }
    result.bytes.resize(length);
    return result;
}

}  // namespace nolvi::platform
