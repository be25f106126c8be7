#pragma once
// Semantic versions (semver.org 2.0) and their precedence, for deciding
// whether a published release is newer than the running one.
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nolvi::update {

struct Version {
    std::uint64_t major = 0, minor = 0, patch = 0;
    std::vector<std::string> prerelease;  // dot-separated identifiers after "-"
};

// "1.2.3", "1.2.3-rc.1", "1.2.3+build.5" (a leading "v" is allowed, build
// metadata is dropped); nullopt for anything else.
std::optional<Version> parse_version(std::string_view text);

// Precedence: numbers first, then a release above its pre-releases, then the
// pre-release identifiers one by one (numbers below words).
std::strong_ordering operator<=>(const Version& a, const Version& b);
inline bool operator==(const Version& a, const Version& b) { return (a <=> b) == 0; }

}  // namespace nolvi::update
