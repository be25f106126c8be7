// Codex session ids, read from the names of its session files.
#include "history/history.hpp"
#include "history/store.hpp"
#include "platform/folders.hpp"

#include <sys/stat.h>

#include <algorithm>

namespace nolvi::history {

using namespace detail;

namespace {

constexpr int max_depth = 6;

// The id at the end of a session file's name: the last five "-" pieces of
// its stem, 8-4-4-4-12 hexadecimal digits.
std::optional<std::string_view> codex_session_id_from_name(std::string_view name) {
    if (!has_jsonl_extension(name)) return std::nullopt;
    std::string_view stem = stem_of_jsonl(name);
    constexpr std::size_t length = 36;
    if (stem.size() < length || (stem.size() > length && stem[stem.size() - length - 1] != '-')) return std::nullopt;
    std::string_view id = stem.substr(stem.size() - length);
    for (std::size_t i = 0; i < length; ++i) {
        bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        char c = id[i];
        bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (dash ? c != '-' : !hex) return std::nullopt;
    }
    return id;
}

struct Found {
    std::string id;
    std::int64_t mtime_ns;
};

void walk(const std::string& dir, int depth, std::vector<Found>& found) {
    std::vector<DirEntry> entries;
    if (!list_dir(dir, Want::times | Want::kinds, entries)) return;
    for (const auto& e : entries) {
        if (e.is_dir) {
            if (depth < max_depth) walk(dir + "/" + e.name, depth + 1, found);
        } else if (auto id = codex_session_id_from_name(e.name)) {
            found.push_back({std::string(*id), e.mtime_ns});
        }
    }
}

}  // namespace

std::vector<std::string> list_codex_sessions_since(std::uint64_t after_ms) {
    std::vector<std::string> ids;
    auto profile = platform::profile_folder();
    if (!profile) return ids;
    std::string root = *profile + "/.codex/sessions";
    struct stat st;
    if (stat(root.c_str(), &st) != 0) return ids;
    std::vector<Found> found;
    walk(root, 0, found);
    // Compared at the file system's resolution: a file written within the
    // millisecond `after_ms` names is kept.
    const __int128 after_ns = __int128(after_ms) * 1'000'000;
    std::erase_if(found, [&](const Found& f) { return __int128(f.mtime_ns) < after_ns; });
    std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.mtime_ns > b.mtime_ns; });
    for (auto& f : found) ids.push_back(std::move(f.id));
    return ids;
}

}  // namespace nolvi::history
