#pragma once
// A private home folder for a fuzz run: the readers under test look under
// $HOME, so each target writes its input there as the file it stands for.
#include <string>
#include <string_view>

namespace nolvi::fuzz {

// Creates the folder once and points HOME and XDG_CONFIG_HOME at it.
const std::string& home();
// Replaces the file at `relative` (parents created) with `content`.
void put(const std::string& relative, std::string_view content);

}  // namespace nolvi::fuzz
