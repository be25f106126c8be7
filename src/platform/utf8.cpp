/*
 * Decodes UTF-8 one scalar value at a time, and builds validation, lossy repair, trimming and
 * prefix cutting on that decoder. decode_utf8 sets the length of each valid sequence or of the
 * maximal ill-formed part, so callers step forward by that length and never stall.
 */
#include "platform/utf8.hpp"

namespace nolvi::platform {

namespace {

// The White_Space property of Unicode.
bool is_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
           c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

char32_t decode_utf8(std::string_view text, std::size_t at, std::size_t& length) {
    auto b = static_cast<unsigned char>(text[at]);
    length = 1;
    if (b < 0x80) return b;
    int more;
    char32_t c;
    // The second byte's range narrows for the leads whose plain range would
    // allow overlong forms, surrogates or values above U+10FFFF.
    unsigned char lo = 0x80, hi = 0xBF;
    // 0xC0 and 0xC1 fall through to not_a_char, since they could only start overlong two-byte
    // forms.
    if (b >= 0xC2 && b <= 0xDF) more = 1, c = b & 0x1F;
    else if (b >= 0xE0 && b <= 0xEF) {
        more = 2, c = b & 0x0F;
        // After E0 the second byte must be at least A0, so three bytes never encode a value below
        // U+0800.
        if (b == 0xE0) lo = 0xA0;
        // After ED the second byte stops at 9F, which refuses the surrogates U+D800 to U+DFFF.
        if (b == 0xED) hi = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        more = 3, c = b & 0x07;
        if (b == 0xF0) lo = 0x90;
        if (b == 0xF4) hi = 0x8F;
    } else
        return not_a_char;
    for (int i = 0; i < more; ++i, lo = 0x80, hi = 0xBF) {
        // A sequence cut off by the end of the text is ill-formed, with the bytes read so far as
        // its length: E2 82 at the end gives length 2.
        if (at + length >= text.size()) return not_a_char;
        auto next = static_cast<unsigned char>(text[at + length]);
        if (next < lo || next > hi) return not_a_char;
        c = (c << 6) | (next & 0x3F);
        ++length;
    }
    return c;
}

bool is_utf8(std::string_view bytes) {
    std::size_t length;
    for (std::size_t i = 0; i < bytes.size(); i += length)
        if (decode_utf8(bytes, i, length) == not_a_char) return false;
    return true;
}

std::string lossy_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t length;
    for (std::size_t i = 0; i < bytes.size(); i += length) {
        if (decode_utf8(bytes, i, length) == not_a_char) out += "\xEF\xBF\xBD";
        else out.append(bytes.substr(i, length));
    }
    return out;
}

std::string_view trim(std::string_view text) {
    std::size_t length;
    while (!text.empty() && is_space(decode_utf8(text, 0, length))) text.remove_prefix(length);
    while (!text.empty()) {
        // A character's encoding starts at the last byte that continues none.
        std::size_t start = text.size() - 1;
        while (start > 0 && text.size() - start < 4 && is_continuation(text[start])) --start;
        char32_t last = decode_utf8(text, start, length);
        // A decoded sequence that stops short of the end means the tail is not one whole
        // character, so trimming stops there.
        if (start + length != text.size() || !is_space(last)) break;
        text.remove_suffix(length);
    }
    return text;
}

std::string_view first_chars(std::string_view text, std::size_t count) {
    std::size_t i = 0;
    for (; i < text.size(); ++i) {
        // Continuation bytes go with the character before them, so the cut falls only before a
        // lead byte or at the end.
        if (is_continuation(text[i])) continue;
        if (count == 0) break;
        --count;
    }
    return text.substr(0, i);
}

}  // namespace nolvi::platform
