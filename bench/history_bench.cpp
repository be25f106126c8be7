// One history scan over the store under $HOME, for timing from outside
// (bench/history_bench.sh). Each mode prints a short figure so that runs can
// be checked against each other:
//   usage          compute_usage_stats, its totals as JSON
//   search WORD    search_conversations(WORD, 100), the number of hits
//   list           list_all_conversations, the number of summaries
//   read           the read limit: every transcript the scans read, read
//                  whole into one reused buffer and nothing else, the bytes
#include "history/history.hpp"

#include <nlohmann/json.hpp>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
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

unsigned long long read_every_transcript(const std::string& store) {
    std::vector<char> buffer;
    unsigned long long total = 0;
    for (const auto& project : entries(store)) {
        std::string dir = store + "/" + project;
        for (const auto& name : entries(dir)) {
            if (name.size() < 6 || name.compare(name.size() - 6, 6, ".jsonl") != 0) continue;
            int fd = open((dir + "/" + name).c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0) continue;
            struct stat st;
            if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
                if (buffer.size() < std::size_t(st.st_size)) buffer.resize(std::size_t(st.st_size));
                ssize_t n = read(fd, buffer.data(), std::size_t(st.st_size));
                if (n > 0) total += std::size_t(n);
            }
            close(fd);
        }
    }
    return total;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace nolvi::history;
    std::string_view mode = argc > 1 ? argv[1] : "";
    if (mode == "usage") {
        nlohmann::ordered_json report = compute_usage_stats();
        std::printf("%s\n", report["total"].dump().c_str());
    } else if (mode == "search" && argc > 2) {
        std::printf("%zu\n", search_conversations(argv[2], 100).size());
    } else if (mode == "list") {
        std::printf("%zu\n", list_all_conversations().size());
    } else if (mode == "read") {
        const char* home = std::getenv("HOME");
        std::printf("%llu\n", read_every_transcript(std::string(home ? home : "") + "/.claude/projects"));
    } else {
        std::fprintf(stderr, "usage: %s usage | search WORD | list | read\n", argv[0]);
        return 2;
    }
    return 0;
}
