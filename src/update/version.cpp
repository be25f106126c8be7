/*
 * Parses and orders semantic versions. parse_version accepts an optional leading 'v', then
 * MAJOR.MINOR.PATCH, an optional dot-separated prerelease after '-', and build metadata after '+',
 * which is validated but dropped. The ordering compares the core numbers first, then places a
 * release above its prereleases, and then compares prerelease identifiers one by one.
 */
#include "update/version.hpp"

#include <algorithm>
#include <charconv>

namespace nolvi::update {

namespace {

bool is_digits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A numeric field: digits without a leading zero, within 64 bits.
std::optional<std::uint64_t> number(std::string_view s) {
    // "0" is accepted and "01" is refused.
    if (!is_digits(s) || (s.size() > 1 && s[0] == '0')) return std::nullopt;
    std::uint64_t n = 0;
    auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), n);
    // from_chars reports values above 2^64-1, such as "18446744073709551616", as out of range.
    if (error != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return n;
}

// Always returns at least one part: "" gives {""} and "1..2" gives {"1","","2"}, so the empty
// pieces are then rejected by is_identifier or number.
std::vector<std::string_view> split(std::string_view s, char separator) {
    std::vector<std::string_view> parts;
    for (;;) {
        auto at = s.find(separator);
        parts.push_back(s.substr(0, at));
        if (at == std::string_view::npos) return parts;
        s.remove_prefix(at + 1);
    }
}

bool is_identifier(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
    });
}

std::strong_ordering compare_identifiers(const std::string& a, const std::string& b) {
    bool a_num = is_digits(a), b_num = is_digits(b);
    if (a_num && b_num) {
        // Leading zeros are rejected by the parser, so the longer number is larger.
        if (a.size() != b.size()) return a.size() <=> b.size();
        return a.compare(b) <=> 0;
    }
    // A numeric identifier ranks below an alphanumeric one.
    if (a_num != b_num) return a_num ? std::strong_ordering::less : std::strong_ordering::greater;
    // Alphanumeric identifiers compare by byte value, so "RC" is less than "alpha".
    return a.compare(b) <=> 0;
}

}  // namespace

std::optional<Version> parse_version(std::string_view text) {
    if (text.starts_with('v')) text.remove_prefix(1);
    // '+' is split off first, so a '-' inside build metadata, as in "1.0.0+build-7", is not read
    // as a prerelease.
    if (auto plus = text.find('+'); plus != std::string_view::npos) {
        for (auto id : split(text.substr(plus + 1), '.'))
            if (!is_identifier(id)) return std::nullopt;
        text = text.substr(0, plus);
    }
    std::string_view pre;
    // Only the first '-' splits; "1.0.0-rc-1" has the prerelease "rc-1".
    if (auto dash = text.find('-'); dash != std::string_view::npos) {
        pre = text.substr(dash + 1);
        if (pre.empty()) return std::nullopt;
        text = text.substr(0, dash);
    }
    auto core = split(text, '.');
    if (core.size() != 3) return std::nullopt;
    auto major = number(core[0]), minor = number(core[1]), patch = number(core[2]);
    if (!major || !minor || !patch) return std::nullopt;
    Version v{*major, *minor, *patch, {}};
    if (!pre.empty()) {
        for (auto id : split(pre, '.')) {
            // Numeric prerelease identifiers follow the same rules as core numbers, so "1.0.0-01"
            // is refused.
            if (!is_identifier(id) || (is_digits(id) && !number(id))) return std::nullopt;
            v.prerelease.emplace_back(id);
        }
    }
    return v;
}

std::strong_ordering operator<=>(const Version& a, const Version& b) {
    if (auto c = a.major <=> b.major; c != 0) return c;
    if (auto c = a.minor <=> b.minor; c != 0) return c;
    if (auto c = a.patch <=> b.patch; c != 0) return c;
    // A prerelease sorts below its release: 1.0.0-rc.1 < 1.0.0.
    if (a.prerelease.empty() != b.prerelease.empty())
        return a.prerelease.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
    for (std::size_t i = 0; i < a.prerelease.size() && i < b.prerelease.size(); ++i)
        if (auto c = compare_identifiers(a.prerelease[i], b.prerelease[i]); c != 0) return c;
    // When one list is a prefix of the other, the shorter is smaller: "alpha" < "alpha.1".
    return a.prerelease.size() <=> b.prerelease.size();
}

}  // namespace nolvi::update
