#pragma once
// The user's folders, asked on every use so tests can point HOME elsewhere.
#include <optional>
#include <string>

namespace nolvi::platform {

// $HOME when set and absolute, else the passwd entry's home; nullopt when
// neither is known.
std::optional<std::string> profile_folder();

// $XDG_CONFIG_HOME when set and absolute, else <profile>/.config.
std::optional<std::string> config_folder();

// Whether `path` names a folder (following links).
bool is_folder(const std::string& path);

}  // namespace nolvi::platform
