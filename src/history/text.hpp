#pragma once
// Text helpers of the history readers. Texts handed in are valid UTF-8 unless
// a function says otherwise; "characters" are Unicode scalar values.
#include "platform/utf8.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace nolvi::history::detail {

using platform::first_chars;
using platform::lossy_utf8;
using platform::trim;

bool is_ascii(std::string_view text);
// The same answer as platform::is_utf8, checked many bytes at a time for
// whole transcripts.
bool valid_utf8(std::string_view text);

// Full Unicode lower-casing (locale-independent), with an ASCII fast path.
std::string to_lower(std::string_view text);

std::size_t count_chars(std::string_view text);
// Unicode White_Space only (or empty).
bool is_blank(std::string_view text);

// First offset at or after `from` where `haystack`, ASCII-lower-cased, holds
// `key` (lower-case ASCII without LF); npos when there is none.
std::size_t find_ascii_folded(std::string_view haystack, std::string_view key, std::size_t from = 0);

// Records Claude Code writes for a slash command the user ran (its name and
// arguments, its output, the caveat before them): the text without the
// markup, or nullopt for a text the user typed.
std::optional<std::string> command_text(std::string_view text);

}  // namespace nolvi::history::detail
