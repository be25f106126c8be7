#pragma once
// The interface's files, embedded in the executable.
#include <optional>
#include <string>
#include <string_view>

namespace nolvi::app {

struct Asset {
    std::string bytes;
    std::string mime_type;
};

// `path` is absolute ("/index.html"); query and fragment are not part of it.
std::optional<Asset> find_asset(std::string_view path);

}  // namespace nolvi::app
