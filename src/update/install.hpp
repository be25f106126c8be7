#pragma once
// Putting a verified release in place. Only bytes whose signature has been
// checked may reach these functions.
#include <optional>
#include <string>
#include <string_view>

namespace nolvi::update {

// How this copy was installed: an executable the user may replace (per-user
// install, a build folder), or one owned by the system's package manager.
enum class InstallForm { user_executable, system_package };

InstallForm install_form_of(const std::string& executable);

// Writes the new executable beside the old one and renames it over it: the
// running process keeps its mapped copy and the next start runs the new one.
// Answers why it failed; the old file is then untouched.
std::optional<std::string> replace_executable(const std::string& executable, std::string_view bytes);

// Saves the Debian package as `file` and hands it to the system's installer
// (`pkexec apt-get install -y <file>`, which asks for the password). When that
// cannot be done the answer says so and names the saved file.
std::optional<std::string> install_system_package(const std::string& file, std::string_view bytes);

}  // namespace nolvi::update
