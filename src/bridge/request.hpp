#pragma once
// Parsing a call's text, shared by the transports. Nesting is bounded before
// the value is built: copying a value nested hundreds of thousands deep would
// overflow the stack, and no command reads anything that deep.
#include "bridge/outcome.hpp"

#include <cstddef>
#include <string>
#include <string_view>

namespace nolvi::bridge {

inline constexpr std::size_t max_request_depth = 512;

// The parsed value, or an error text in `error` (the value is then null).
Json parse_request(std::string_view text, std::string& error);

}  // namespace nolvi::bridge
