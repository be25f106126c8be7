#pragma once
// Files embedded in the executable: the interface, the desktop entry and
// icons that an install puts under share/, and the programs that run beside
// the window.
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
// The session host, its history module and the hook program of this version,
// by name ("/nolvi-host").
std::vector<PackagingFile> helper_programs();

}  // namespace nolvi::app
