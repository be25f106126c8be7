#pragma once
// What tests of running programs share: waiting for a condition, and the
// programs built beside the one under test.
#include <chrono>
#include <functional>
#include <string>

namespace nolvi::test {

// Checks `done` until it holds (true) or `limit` has passed (false).
bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(20));

// The path of the program `name` built beside NOLVI_BIN (nolvi-host, nolvi-hook…).
std::string built_program(const char* name);

}  // namespace nolvi::test
