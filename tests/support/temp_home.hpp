#pragma once
// A temporary home folder for one test: HOME, XDG_CONFIG_HOME and
// XDG_RUNTIME_DIR point inside it while it lives, and it is removed after.
#include <string>

namespace nolvi::test {

// Where the program keeps its state, relative to the home folder.
inline constexpr const char* state_file = ".config/com.quelmark.nolvi/state.json";

class TempHome {
public:
    TempHome();
    ~TempHome();
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    const std::string& path() const { return path_; }
    // Writes `content` to `relative` (parents created) and returns the full path.
    std::string write(const std::string& relative, const std::string& content) const;
    std::string read(const std::string& relative) const;

private:
    std::string path_;
    std::string saved_home_, saved_config_, saved_runtime_;
    bool had_home_, had_config_, had_runtime_;
};

}  // namespace nolvi::test
