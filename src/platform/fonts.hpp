#pragma once
// The monospace fonts installed on this machine, as fontconfig knows them
// (the same that the web view draws with).
#include <string>
#include <vector>

namespace nolvi::platform {

struct MonospaceFonts {
    std::vector<std::string> families;  // sorted, each once
    std::string fallback;               // the family the generic "monospace" stands for; empty when none
};

MonospaceFonts monospace_fonts();

}  // namespace nolvi::platform
