#pragma once
// UTF-8 as the Unicode standard has it: well-formed sequences only (no
// overlong forms, no surrogates, nothing above U+10FFFF). "Characters" are
// Unicode scalar values.
#include <cstddef>
#include <string>
#include <string_view>

namespace nolvi::platform {

// What decode_utf8 answers for an ill-formed sequence.
inline constexpr char32_t not_a_char = 0xFFFFFFFF;

// The character whose encoding starts at byte `at` of `text` (below its
// size), with `length` set to its bytes; for an ill-formed sequence,
// not_a_char with `length` set to its maximal ill-formed part (at least 1).
char32_t decode_utf8(std::string_view text, std::size_t at, std::size_t& length);

bool is_utf8(std::string_view bytes);
// Each ill-formed sequence replaced with U+FFFD, one per maximal ill-formed
// part, for bytes shown as text (paths, folder names).
std::string lossy_utf8(std::string_view bytes);

// The functions below take valid UTF-8; other bytes are never white space
// and count as characters of their own.

// Without Unicode White_Space (not only ASCII) at either end.
std::string_view trim(std::string_view text);
// The first `count` characters.
std::string_view first_chars(std::string_view text, std::size_t count);

}  // namespace nolvi::platform
