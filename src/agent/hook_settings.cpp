#include "agent/hook_settings.hpp"

#include "platform/files.hpp"
#include "platform/folders.hpp"

#include <filesystem>

namespace nolvi::agent {

bridge::Outcome ensure_hook_settings() {
    auto profile = platform::profile_folder();
    if (!profile) return bridge::Outcome::fail("no HOME");
    std::string folder = platform::join_path(*profile, ".claude/nolvi");
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) return bridge::Outcome::fail(ec.message());
    std::string path = platform::join_path(folder, "hook-settings.json");
    if (auto error = platform::write_in_place(path, "{\n  \"hooks\": {}\n}")) return bridge::Outcome::fail(*error);
    return bridge::Outcome::ok(platform::lossy_utf8(path));
}

}  // namespace nolvi::agent
