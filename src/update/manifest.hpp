#pragma once
// The release manifest published at the update endpoint:
//   {"version": "0.3.0", "notes": "...", "pub_date": "2026-01-02T03:04:05Z",
//    "platforms": {"linux-x86_64": {"url": "https://...", "signature": "<Base64 minisign signature file>"},
//                  "linux-x86_64-deb": {...}}}
// "linux-x86_64" is the bare executable (per-user install), "linux-x86_64-deb"
// the Debian package (system install).
#include "update/version.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace nolvi::update {

inline constexpr std::size_t max_manifest_bytes = 64 * 1024;

struct Package {
    std::string url;
    std::string signature;
};

struct Release {
    std::string version_text;
    Version version;
    std::string notes;
    std::string pub_date;
    std::optional<Package> executable;
    std::optional<Package> debian;
};

struct ParsedManifest {
    std::optional<Release> release;
    std::string error;  // set when there is no release
};

ParsedManifest parse_manifest(std::string_view text);

}  // namespace nolvi::update
