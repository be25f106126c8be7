#pragma once
// Text helpers of the history readers. Texts handed in are valid UTF-8 unless
// a function says otherwise; "characters" are Unicode scalar values.
#include <cstddef>
#include <string>
#include <string_view>

namespace nolvi::history::detail {

bool is_ascii(std::string_view text);
bool valid_utf8(std::string_view text);
// Invalid sequences become U+FFFD, one per maximal invalid subpart.
std::string lossy_utf8(std::string_view bytes);

// Full Unicode lower-casing (locale-independent), with an ASCII fast path.
std::string to_lower(std::string_view text);

std::size_t count_chars(std::string_view text);
// The first `n` characters of `text`.
std::string_view first_chars(std::string_view text, std::size_t n);
// Unicode White_Space only (or empty).
bool is_blank(std::string_view text);
std::string_view trim(std::string_view text);

// First offset at or after `from` where `haystack`, ASCII-lower-cased, holds
// `key` (lower-case ASCII without LF); npos when there is none.
std::size_t find_ascii_folded(std::string_view haystack, std::string_view key, std::size_t from = 0);

}  // namespace nolvi::history::detail
