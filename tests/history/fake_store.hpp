#pragma once
// Small transcript stores written by the tests into a temporary home.
#include "support/temp_home.hpp"

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace nolvi::test {

using Json = nlohmann::ordered_json;

// Records as JSON Lines, each line ending with LF.
inline std::string jsonl(const std::vector<Json>& records) {
    std::string out;
    for (const auto& r : records) out += r.dump() + "\n";
    return out;
}

// An assistant record carrying usage. Empty ids are left out.
inline Json billed(const std::string& model, std::uint64_t input, std::uint64_t output, std::uint64_t cache_write = 0,
                   std::uint64_t cache_read = 0, const std::string& message_id = "", const std::string& request_id = "") {
    Json message = {{"role", "assistant"},
                    {"usage",
                     {{"input_tokens", input},
                      {"output_tokens", output},
                      {"cache_creation_input_tokens", cache_write},
                      {"cache_read_input_tokens", cache_read}}}};
    if (!model.empty()) message["model"] = model;
    if (!message_id.empty()) message["id"] = message_id;
    Json record = {{"type", "assistant"}, {"message", message}};
    if (!request_id.empty()) record["requestId"] = request_id;
    return record;
}

inline Json user(const Json& content) { return {{"type", "user"}, {"message", {{"role", "user"}, {"content", content}}}}; }

inline void set_mtime(const std::string& path, std::int64_t seconds, long nanoseconds = 0) {
    timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
    if (utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0) throw std::runtime_error("utimensat " + path);
}

// Writes .claude/projects/<project>/<name>, its last-write time set when given.
inline std::string write_transcript(const TempHome& home, const std::string& project, const std::string& name,
                                    const std::string& content, std::int64_t mtime_seconds = -1) {
    std::string path = home.write(".claude/projects/" + project + "/" + name, content);
    if (mtime_seconds >= 0) set_mtime(path, mtime_seconds);
    return path;
}

inline std::string fixture(const std::string& relative) {
    std::ifstream in(std::string(NOLVI_HISTORY_FIXTURES) + "/" + relative, std::ios::binary);
    if (!in) throw std::runtime_error("missing fixture " + relative);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

// Entry names of a folder in the order the file system lists them.
inline std::vector<std::string> listing_order(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
    return names;
}

// Sets TZ (and the C library's zone) while it lives.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* tz) {
        if (const char* old = std::getenv("TZ")) saved_ = old;
        setenv("TZ", tz, 1);
        tzset();
    }
    ~ScopedTimeZone() {
        if (saved_) setenv("TZ", saved_->c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    std::optional<std::string> saved_;
};

// Copies a fixture's .claude folder content (e.g. "claude-2.1.348") into the home's .claude.
inline void copy_claude_fixture(const TempHome& home, const std::string& relative) {
    std::filesystem::copy(std::string(NOLVI_HISTORY_FIXTURES) + "/" + relative, home.path() + "/.claude",
                          std::filesystem::copy_options::recursive);
}

constexpr const char* head17 = "claude/daaain__deep-manifest__a7da6a22-facc-4fcd-8bab-f83c87862004.head17.jsonl";
constexpr const char* agent6 = "claude/daaain__deep-manifest__agent-c8d9b115.head6.jsonl";

}  // namespace nolvi::test
