#include "agent/hook_settings.hpp"

#include "agent/pane_files.hpp"
#include "platform/files.hpp"
#include "platform/utf8.hpp"

#include <unistd.h>

#include <filesystem>

namespace nolvi::agent {

namespace {

// The events that change what a pane shows: a turn starting and ending, tool
// calls, questions to the user, and the conversation's own start and end.
constexpr const char* status_events[] = {"SessionStart",      "UserPromptSubmit", "PreToolUse",
                                         "PostToolUse",       "PermissionRequest", "Notification",
                                         "Stop",              "StopFailure",       "SessionEnd"};

// Claude Code waits for a hook; ours takes a millisecond, and a stuck one must
// not hold the agent for long.
constexpr int hook_timeout_seconds = 10;

}  // namespace

std::optional<std::string> hook_program_path() {
    std::error_code ec;
    auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return std::nullopt;
    std::string program = (self.parent_path() / "nolvi-hook").string();
    if (::access(program.c_str(), X_OK) != 0) return std::nullopt;
    return program;
}

std::string shell_quote(std::string_view text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'') out += "'\\''";
        else out += c;
    }
    return out + "'";
}

std::string hook_settings_text(const std::optional<std::string>& hook_program) {
    // Sorted keys, like every JSON file the backend writes.
    nlohmann::json hooks = nlohmann::json::object();
    if (hook_program) {
        nlohmann::json command = {
            {"type", "command"}, {"command", shell_quote(*hook_program)}, {"timeout", hook_timeout_seconds}};
        // No matcher: every tool and every notification type.
        for (const char* event : status_events) hooks[event] = nlohmann::json::array({{{"hooks", {command}}}});
    }
    return nlohmann::json{{"hooks", hooks}}.dump(2);
}

bridge::Outcome ensure_hook_settings(const std::optional<std::string>& hook_program) {
    auto folder = hook_folder();
    if (!folder) return bridge::Outcome::fail("no HOME");
    std::error_code ec;
    std::filesystem::create_directories(*folder, ec);
    if (ec) return bridge::Outcome::fail(ec.message());
    std::string path = platform::join_path(*folder, "hook-settings.json");
    if (auto error = platform::write_in_place(path, hook_settings_text(hook_program))) return bridge::Outcome::fail(*error);
    return bridge::Outcome::ok(platform::lossy_utf8(path));
}

}  // namespace nolvi::agent
