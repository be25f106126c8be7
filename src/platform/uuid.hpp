#pragma once
#include <string>

namespace nolvi::platform {

// A random version-4 UUID from the OS random source, lower-case hyphenated.
std::string random_uuid_v4();

}  // namespace nolvi::platform
