// One history scan over the store under $HOME, for timing from outside
// (bench/history_bench.sh). Each mode prints a short figure so that runs can
// be checked against each other:
//   usage [AGENT]  compute_usage_stats (of one agent, claude or codex), its
//                  totals as JSON
//   search WORD    search_conversations(WORD, 100), the number of hits
//   list           list_all_conversations, the number of summaries
//   read           the read limit: every transcript the scans read, read
//                  whole into one reused buffer and nothing else, the bytes
//   read-codex     the same for Codex's session files
#include "history/history.hpp"

#include <nlohmann/json.hpp>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

std::vector<std::string> entries(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (std::string_view(e->d_name) != "." && std::string_view(e->d_name) != "..") names.emplace_back(e->d_name);
        closedir(d);
    }
    return names;
}

bool is_jsonl(const std::string& name) { return name.size() >= 6 && name.compare(name.size() - 6, 6, ".jsonl") == 0; }

// Reads a regular file whole into `buffer`; its size, or 0.
unsigned long long read_whole(const std::string& path, std::vector<char>& buffer) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    unsigned long long total = 0;
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        if (buffer.size() < std::size_t(st.st_size)) buffer.resize(std::size_t(st.st_size));
        ssize_t n = read(fd, buffer.data(), std::size_t(st.st_size));
        if (n > 0) total = std::size_t(n);
    }
    close(fd);
    return total;
}

unsigned long long read_every_transcript(const std::string& store) {
    std::vector<char> buffer;
    unsigned long long total = 0;
    for (const auto& project : entries(store)) {
        std::string dir = store + "/" + project;
        for (const auto& name : entries(dir))
            if (is_jsonl(name)) total += read_whole(dir + "/" + name, buffer);
    }
    return total;
}

// Codex keeps its files in dated folders below the root.
unsigned long long read_every_rollout(const std::string& dir, std::vector<char>& buffer) {
    unsigned long long total = 0;
    for (const auto& name : entries(dir)) {
        std::string path = dir + "/" + name;
        struct stat st;
        if (stat(path.c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode)) total += read_every_rollout(path, buffer);
        else if (is_jsonl(name)) total += read_whole(path, buffer);
    }
    return total;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace nolvi::history;
    std::string_view mode = argc > 1 ? argv[1] : "";
    if (mode == "usage") {
        std::optional<Agent> agent = argc > 2 ? agent_named(argv[2]) : std::nullopt;
        nlohmann::ordered_json report = compute_usage_stats(agent);
        std::printf("%s\n", report["total"].dump().c_str());
    } else if (mode == "search" && argc > 2) {
        std::printf("%zu\n", search_conversations(argv[2], 100).size());
    } else if (mode == "list") {
        std::printf("%zu\n", list_all_conversations().size());
    } else if (mode == "read") {
        const char* home = std::getenv("HOME");
        std::printf("%llu\n", read_every_transcript(std::string(home ? home : "") + "/.claude/projects"));
    } else if (mode == "read-codex") {
        const char* home = std::getenv("HOME");
        std::vector<char> buffer;
        std::printf("%llu\n", read_every_rollout(std::string(home ? home : "") + "/.codex/sessions", buffer));
    } else {
        std::fprintf(stderr, "usage: %s usage [claude|codex] | search WORD | list | read | read-codex\n", argv[0]);
        return 2;
    }
    return 0;
}
