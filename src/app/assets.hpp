#pragma once
// Files embedded in the executable: the interface, and the desktop entry and
// icons that an install puts under share/.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nolvi::app {

struct Asset {
    std::string bytes;
    std::string mime_type;
};

// `path` is absolute ("/index.html"); query and fragment are not part of it.
std::optional<Asset> find_asset(std::string_view path);

struct PackagingFile {
    std::string path;  // under share/, e.g. "/icons/hicolor/48x48/apps/com.quelmark.nolvi.png"
    std::string bytes;
};
std::vector<PackagingFile> packaging_files();

}  // namespace nolvi::app
