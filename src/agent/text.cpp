/*
 * Trims Unicode white space from both ends of UTF-8 text and cuts it to a number of characters,
 * decoding code points by hand.
 */
#include "agent/text.hpp"

namespace nolvi::agent {

namespace {

bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The code point whose encoding starts at `i`; `length` receives its size.
char32_t decode_at(std::string_view s, std::size_t i, std::size_t& length) {
    auto b = static_cast<unsigned char>(s[i]);
    // The lead byte gives the length, clamped when the text ends early. For C2 A0 the length is 2
    // and the code point (0x02 << 6) | 0x20 = 0xA0, a space.
    length = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    if (i + length > s.size()) length = s.size() - i;
    char32_t cp = length == 1 ? b : length == 2 ? b & 0x1F : length == 3 ? b & 0x0F : b & 0x07;
    for (std::size_t k = 1; k < length; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    return cp;
}

// The White_Space property of Unicode.
bool is_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
           c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

}  // namespace

std::string_view trim(std::string_view text) {
    std::size_t length = 0;
    while (!text.empty() && is_space(decode_at(text, 0, length))) text.remove_prefix(length);
    while (!text.empty()) {
        std::size_t start = text.size() - 1;
        while (start > 0 && is_continuation(text[start])) --start;
        if (!is_space(decode_at(text, start, length))) break;
        text.remove_suffix(text.size() - start);
    }
    return text;
}

std::string_view first_chars(std::string_view text, std::size_t count) {
    std::size_t i = 0;
    for (; i < text.size(); ++i) {
        if (is_continuation(text[i])) continue;
        // Only lead bytes count, and the loop stops at the lead byte after the count runs out, so
        // the last character keeps its continuation bytes: first_chars("héllo", 2) is "hé", three
        // bytes.
        if (count == 0) break;
        --count;
    }
    return text.substr(0, i);
}

}  // namespace nolvi::agent
