/*
 * Gives each fuzz target one scratch home folder, made on first use, and a helper that writes an
 * input file under it. put() calls home() itself, so HOME and XDG_CONFIG_HOME are set before any
 * reader looks them up.
 */
#include "fuzz_home.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace nolvi::fuzz {

const std::string& home() {
    static const std::string path = [] {
        // mkdtemp replaces the six X's in place with a unique name and creates the folder; without
        // it no target has anywhere to write, so the run aborts.
        char pattern[] = "/tmp/nolvi-fuzz-XXXXXX";
        if (!::mkdtemp(pattern)) std::abort();
        ::setenv("HOME", pattern, 1);
        ::setenv("XDG_CONFIG_HOME", (std::string(pattern) + "/.config").c_str(), 1);
        return std::string(pattern);
    }();
    return path;
}

void put(const std::string& relative, std::string_view content) {
    std::filesystem::path path = std::filesystem::path(home()) / relative;
    std::filesystem::create_directories(path.parent_path());
    // The stream is a temporary, so the file is closed at the end of this statement, before the
    // reader under test opens it.
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(content.data(), std::streamsize(content.size()));
}

}  // namespace nolvi::fuzz
