#pragma once
// A benchmark's command line names the parts to run, or none for its default
// ones.
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace nolvi::bench {

struct Part {
    std::string name;
    std::function<void()> run;
    bool by_default = true;
};

// Runs the named parts in order; 2 for a name no part has.
inline int run_parts(const std::vector<std::string>& named, const std::vector<Part>& parts) {
    std::vector<std::string> chosen = named;
    if (chosen.empty())
        for (const auto& part : parts)
            if (part.by_default) chosen.push_back(part.name);
    for (const auto& name : chosen) {
        const Part* found = nullptr;
        for (const auto& part : parts)
            if (part.name == name) found = &part;
        if (!found) {
            std::string known;
            for (const auto& part : parts) known += (known.empty() ? "" : ", ") + part.name;
            std::fprintf(stderr, "unknown part %s (%s)\n", name.c_str(), known.c_str());
            return 2;
        }
        found->run();
    }
    return 0;
}

}  // namespace nolvi::bench
