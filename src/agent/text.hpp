#pragma once
// Text rules shared by the readers of other programs' files. The input is
// valid UTF-8.
#include <string_view>

namespace nolvi::agent {

// Without Unicode white space (not only ASCII) at either end.
std::string_view trim(std::string_view text);
// The first `count` Unicode characters.
std::string_view first_chars(std::string_view text, std::size_t count);

}  // namespace nolvi::agent
