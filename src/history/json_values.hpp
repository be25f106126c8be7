#pragma once
// Reading members of parsed transcript records the same way everywhere.
#include <simdjson.h>

#include <cstdint>
#include <optional>
#include <string_view>

namespace nolvi::history::detail {

inline std::optional<std::string_view> string_of(simdjson::dom::element v) {
    if (v.type() != simdjson::dom::element_type::STRING) return std::nullopt;
    return std::string_view(v);
}

// Only a JSON integer in the range of an unsigned 64-bit number counts; a
// fraction, an exponent, a negative number, a larger integer (read as a
// double) or another type count as 0.
inline std::uint64_t token_of(simdjson::dom::element v) {
    using simdjson::dom::element_type;
    if (v.type() == element_type::UINT64) return std::uint64_t(v);
    if (v.type() == element_type::INT64 && std::int64_t(v) >= 0) return std::uint64_t(std::int64_t(v));
    return 0;
}

}  // namespace nolvi::history::detail
