#include "hook/pane_record.hpp"

#include "agent/pane_files.hpp"
#include "bridge/request.hpp"
#include "platform/files.hpp"
#include "platform/utf8.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

namespace nolvi::hook {

namespace {

using Json = bridge::Json;

// Details end up in a tooltip and a notification: a few lines at most.
constexpr std::size_t max_detail_chars = 300;

// Replaces the file through a rename of a fully written temporary file. No
// flush to disk: these files describe the moment and lose nothing in a crash,
// and the agent waits for us on every tool call.
void replace_file(const std::string& path, const std::string& text) {
    // Ends in ".tmp", so the folder's watcher ignores it.
    std::string temp = path + "." + std::to_string(::getpid()) + ".tmp";
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return;
    std::string_view rest = text;
    bool written = true;
    while (!rest.empty()) {
        ssize_t n = ::write(fd, rest.data(), rest.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            written = false;
            break;
        }
        rest.remove_prefix(static_cast<std::size_t>(n));
    }
    if (::close(fd) != 0) written = false;
    if (!written || ::rename(temp.c_str(), path.c_str()) != 0) ::unlink(temp.c_str());
}

Json read_file_json(const std::string& path) {
    auto read = platform::read_utf8(path);
    if (!read.content) return nullptr;
    std::string error;
    return bridge::parse_request(*read.content, error);
}

std::string text_member(const Json& object, const char* key) {
    auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::string short_detail(std::string_view text) {
    return std::string(platform::first_chars(platform::trim(text), max_detail_chars));
}

class PaneFiles {
public:
    PaneFiles(const std::string& folder, const std::string& pane) : base_(platform::join_path(folder, pane)) {}

    // A state that has not changed keeps its start time, and its detail unless
    // it had none: a permission question keeps its first, precise wording
    // when the later reminder arrives.
    void set_state(std::string_view state, std::string_view detail, std::int64_t now_ms) const {
        Json current = read_file_json(base_ + ".state");
        std::int64_t since = now_ms;
        if (current.is_object() && text_member(current, "state") == state) {
            if (!text_member(current, "detail").empty() || detail.empty()) return;
            auto it = current.find("since_ms");
            if (it != current.end() && it->is_number_integer()) since = it->get<std::int64_t>();
        }
        nlohmann::json record = {{"state", state}, {"since_ms", since}, {"detail", short_detail(detail)}};
        replace_file(base_ + ".state", record.dump(2));
    }

    void set_activity(const Json& payload) const {
        auto name = payload.find("tool_name");
        if (name == payload.end() || !name->is_string()) return;
        Json activity = {{"tool_name", *name}};
        if (auto input = payload.find("tool_input"); input != payload.end()) activity["tool_input"] = *input;
        replace_file(base_ + ".activity", activity.dump(2));
    }

    void clear_activity() const { ::unlink((base_ + ".activity").c_str()); }

    // Written only when it changes, so the conversation id's file is quiet
    // during a turn.
    void set_conversation(const std::string& id) const {
        if (!agent::is_pane_id(id)) return;
        Json current = read_file_json(base_ + ".active");
        if (current.is_object() && text_member(current, "session_id") == id) return;
        replace_file(base_ + ".active", Json{{"session_id", id}}.dump(2));
    }

private:
    std::string base_;
};

// Codex writes a conversation's file at its first message; a notify for a
// thread without one (the title writer's) is not the pane's conversation.
bool codex_conversation_exists(const std::string& sessions, const std::string& thread) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::recursive_directory_iterator it(sessions, fs::directory_options::skip_permission_denied, ec), end;
    const std::string suffix = thread + ".jsonl";
    for (; !ec && it != end; it.increment(ec)) {
        if (it.depth() >= 6) it.disable_recursion_pending();
        std::string name = it->path().filename().string();
        if (name == suffix || (name.ends_with(suffix) && name[name.size() - suffix.size() - 1] == '-')) return true;
    }
    return false;
}

}  // namespace

void record_claude_event(const std::string& folder, const std::string& pane_id, std::string_view text,
                         std::int64_t now_ms) {
    std::string error;
    Json payload = bridge::parse_request(text, error);
    if (!payload.is_object()) return;
    PaneFiles files(folder, pane_id);
    files.set_conversation(text_member(payload, "session_id"));

    const std::string event = text_member(payload, "hook_event_name");
    if (event == "UserPromptSubmit") {
        files.clear_activity();
        files.set_state("working", "", now_ms);
    } else if (event == "PreToolUse") {
        files.set_activity(payload);
        files.set_state("working", "", now_ms);
    } else if (event == "PostToolUse") {
        files.set_state("working", "", now_ms);
    } else if (event == "PermissionRequest") {
        files.set_activity(payload);
        auto input = payload.find("tool_input");
        std::string tool = agent::tool_activity_text(text_member(payload, "tool_name"),
                                                     input == payload.end() ? nullptr : &*input);
        files.set_state("needs_input", "Permission needed: " + tool, now_ms);
    } else if (event == "Notification") {
        std::string message = text_member(payload, "message");
        files.set_state("needs_input", message.empty() ? "Claude Code needs your input" : message, now_ms);
    } else if (event == "Stop") {
        files.clear_activity();
        files.set_state("done", text_member(payload, "last_assistant_message"), now_ms);
    } else if (event == "StopFailure") {
        files.clear_activity();
        std::string reason = text_member(payload, "error");
        if (reason.empty()) reason = text_member(payload, "message");
        files.set_state("failed", reason.empty() ? "The turn ended with an error" : reason, now_ms);
    } else if (event == "SessionEnd") {
        files.clear_activity();
        files.set_state("ended", text_member(payload, "reason"), now_ms);
    }
}

void record_codex_turn(const std::string& folder, const std::string& pane_id, std::string_view argument,
                       const std::string& codex_sessions, std::int64_t now_ms) {
    std::string error;
    Json payload = bridge::parse_request(argument, error);
    if (!payload.is_object() || text_member(payload, "type") != "agent-turn-complete") return;
    std::string thread = text_member(payload, "thread-id");
    if (!agent::is_pane_id(thread) || !codex_conversation_exists(codex_sessions, thread)) return;
    PaneFiles files(folder, pane_id);
    files.set_conversation(thread);
    files.set_state("done", text_member(payload, "last-assistant-message"), now_ms);
}

}  // namespace nolvi::hook
