/*
 * Text helpers for reading transcripts: byte-level ASCII and UTF-8 checks, Unicode lower-casing,
 * character counting, a case-folded substring search and the stripping of slash-command markup.
 * is_ascii and find_ascii_folded scan 16 bytes at a time with SSE2 and finish the tail byte by
 * byte. command_text builds on the private between_tags and without_escapes helpers.
 */
#include "history/text.hpp"

#include <simdjson.h>
#include <unicode/bytestream.h>
#include <unicode/casemap.h>

#include <emmintrin.h>

#include <cstdint>
#include <cstring>

namespace nolvi::history::detail {

// _mm_movemask_epi8 gathers each byte's top bit, so any nonzero mask means some byte is 0x80 or
// above.
bool is_ascii(std::string_view text) {
    const char* p = text.data();
    std::size_t n = text.size(), i = 0;
    for (; i + 16 <= n; i += 16)
        if (_mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)))) return false;
    for (; i < n; ++i)
        if (static_cast<unsigned char>(p[i]) >= 0x80) return false;
    return true;
}

bool valid_utf8(std::string_view text) { return simdjson::validate_utf8(text.data(), text.size()); }

// The ASCII path adds 32 to A–Z only; other text goes to ICU with the root locale (""), and on an
// ICU error the text is returned unchanged.
std::string to_lower(std::string_view text) {
    if (is_ascii(text)) {
        std::string out(text);
        for (char& c : out)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
        return out;
    }
    std::string out;
    icu::StringByteSink<std::string> sink(&out, static_cast<int32_t>(text.size()));
    UErrorCode error = U_ZERO_ERROR;
    icu::CaseMap::utf8ToLower("", 0, icu::StringPiece(text.data(), static_cast<int32_t>(text.size())), sink, nullptr,
                              error);
    if (U_FAILURE(error)) return std::string(text);
    return out;
}

// Counts every byte that is not a continuation byte (10xxxxxx): "é" is C3 A9, so it counts once.
std::size_t count_chars(std::string_view text) {
    std::size_t n = 0;
    for (unsigned char c : text) n += (c & 0xC0) != 0x80;
    return n;
}

bool is_blank(std::string_view text) { return trim(text).empty(); }

std::size_t find_ascii_folded(std::string_view haystack, std::string_view key, std::size_t from) {
    const std::size_t k = key.size();
    // An empty key matches at `from` itself while `from` is within the text.
    if (k == 0) return from <= haystack.size() ? from : std::string_view::npos;
    // Also keeps `haystack.size() - k` from wrapping below zero.
    if (haystack.size() < k || from > haystack.size() - k) return std::string_view::npos;
    // The key is lower-case, so OR-ing 0x20 into a haystack byte where the key byte is a letter
    // maps 'A' to 'a' and nothing else onto it; non-letter key bytes compare exactly.
    auto fold_mask = [](char c) { return static_cast<char>(c >= 'a' && c <= 'z' ? 0x20 : 0); };
    auto matches_at = [&](const char* at) {
        for (std::size_t j = 0; j < k; ++j) {
            char c = at[j];
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
            if (c != key[j]) return false;
        }
        return true;
    };
    const char* h = haystack.data();
    const std::size_t last_start = haystack.size() - k;
    std::size_t i = from;
    // Candidates are the positions whose first and last bytes fit the key's
    // first and last bytes (letters compared with bit 0x20 set).
    const __m128i first_or = _mm_set1_epi8(fold_mask(key[0])), first_eq = _mm_set1_epi8(key[0]);
    const __m128i last_or = _mm_set1_epi8(fold_mask(key[k - 1])), last_eq = _mm_set1_epi8(key[k - 1]);
    // A block runs only while all 16 starts are at most last_start, so the second load ends at
    // size - 1. With size 20 and k 3, one block covers starts 0–15 and the tail loop checks 16 and
    // 17.
    for (; i + 16 <= last_start + 1; i += 16) {
        __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h + i));
        __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h + i + k - 1));
        __m128i hit = _mm_and_si128(_mm_cmpeq_epi8(_mm_or_si128(a, first_or), first_eq),
                                    _mm_cmpeq_epi8(_mm_or_si128(b, last_or), last_eq));
        unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hit));
        // Bits are taken lowest first, so the first full match is the smallest offset.
        while (mask) {
            unsigned bit = static_cast<unsigned>(__builtin_ctz(mask));
            if (matches_at(h + i + bit)) return i + bit;
            mask &= mask - 1;
        }
    }
    for (; i <= last_start; ++i)
        if (matches_at(h + i)) return i;
    return std::string_view::npos;
}

namespace {

// The text between <tag> and </tag> in `text`; nullopt when it has no <tag>.
std::optional<std::string_view> between_tags(std::string_view text, std::string_view tag) {
    std::string open = "<" + std::string(tag) + ">", close = "</" + std::string(tag) + ">";
    std::size_t start = text.find(open);
    if (start == std::string_view::npos) return std::nullopt;
    start += open.size();
    std::size_t end = text.find(close, start);
    // An unclosed tag yields the rest of the text.
    return text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
}

// Terminal escape sequences (colours, modes) as a command's output keeps them.
std::string without_escapes(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\x1b') {
            out += text[i];
            continue;
        }
        // A CSI sequence is dropped through its final byte (0x40–0x7E), which the loop's ++i
        // skips; any other escape drops ESC and the one byte after it.
        if (i + 1 < text.size() && text[i + 1] == '[') {
            i += 2;
            while (i < text.size() && !(text[i] >= 0x40 && text[i] <= 0x7e)) ++i;
        } else {
            ++i;
        }
    }
    return out;
}

}  // namespace

std::optional<std::string> command_text(std::string_view text) {
    std::string_view trimmed = trim(text);
    if (trimmed.starts_with("<command-name>") || trimmed.starts_with("<command-message>") || trimmed.starts_with("<command-args>")) {
        // The name is used, or the message when there is no name, then the arguments after a
        // space: "<command-name>/model</command-name><command-args>opus</command-args>" gives
        // "/model opus".
        std::string shown(trim(between_tags(trimmed, "command-name").value_or(between_tags(trimmed, "command-message").value_or(""))));
        std::string_view args = trim(between_tags(trimmed, "command-args").value_or(""));
        if (!args.empty()) shown.append(" ").append(args);
        return shown;
    }
    for (std::string_view tag : {"local-command-stdout", "local-command-stderr", "local-command-caveat"})
        if (trimmed.starts_with("<" + std::string(tag) + ">")) return std::string(trim(without_escapes(*between_tags(trimmed, tag))));
    if (trimmed.starts_with("Caveat: The messages below were generated by the user while running local commands"))
        return std::string(trimmed);
    return std::nullopt;
}

}  // namespace nolvi::history::detail
