#pragma once
// Codex's session files ("rollouts"): where they are, and what one holds —
// its thread, working folder, first prompt, messages and each billed
// response once.
#include "history/history.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nolvi::history::detail {

// <$CODEX_HOME, else the profile folder's .codex>/sessions; nullopt when
// neither can be found.
std::optional<std::string> codex_sessions_root();

// The id at the end of a session file's name: the last five "-" pieces of its
// stem, 8-4-4-4-12 hexadecimal digits.
std::optional<std::string_view> codex_session_id_from_name(std::string_view name);

struct RolloutFile {
    std::string path, id;
    std::int64_t mtime_ns = 0;
};
// Every session file up to six folders below the root, newest first; equal
// times keep the walking order.
std::vector<RolloutFile> enumerate_rollouts();

inline constexpr std::uint32_t no_model = UINT32_MAX;

// One response as Codex recorded it. `tokens` follow the provider's bill:
// input without the cached part (cache_read) and cache writes, output with
// the reasoning.
struct CodexResponse {
    Tokens tokens;
    std::uint32_t model = no_model;    // in Rollout::models
    std::optional<std::int64_t> when;  // Unix seconds
    // Tells copies of one response apart from other responses anywhere in the
    // store: "r" + its response id, or "c" + the time and running total of the
    // counter that reported it.
    std::string key;
};

struct Rollout {
    std::string thread_id, cwd;
    std::optional<std::string> forked_from;  // the parent thread of a fork
    std::optional<std::string> first_message;
    std::vector<std::string> models;
    std::vector<CodexResponse> responses;  // each once, in order of first appearance
};

// A message of the conversation as the user saw it: a prompt or an answer,
// not the instructions Codex sends along.
struct RolloutMessage {
    std::string_view role;  // "user" or "assistant"
    std::string text;
    std::optional<std::string_view> timestamp;  // valid until the parser reads another line
};

class RolloutParser {
public:
    RolloutParser();
    ~RolloutParser();
    RolloutParser(const RolloutParser&) = delete;
    RolloutParser& operator=(const RolloutParser&) = delete;

    // Reads a file's text (a FileReader's, checked to be valid UTF-8). The
    // first prompt is looked for only when asked: it needs the messages
    // parsed, which the usage scan skips.
    void read(std::string_view text, bool want_first_message, Rollout& out);
    // Parses one line (a FileReader's); nullopt when it is no message of the
    // conversation.
    std::optional<RolloutMessage> message(std::string_view line);
    // The working folder a file's text names first; "" when none.
    std::string cwd(std::string_view text);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// One summary per Codex conversation, newest first.
std::vector<ConversationSummary> codex_conversations(std::size_t threads);

}  // namespace nolvi::history::detail
