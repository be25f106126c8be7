#pragma once
// Serves the dispatcher on JSON lines: requests on `in`, answers and events on
// `out`, one line each, never interleaved. Used by `nolvi --headless`.
#include "bridge/dispatcher.hpp"
#include "bridge/events.hpp"

#include <cstdio>
#include <functional>
#include <istream>
#include <string>
#include <string_view>

namespace nolvi::bridge {

// Returns when `in` ends, after every request read has been answered.
void serve_json_lines(Dispatcher& dispatcher, EventQueue& events, std::istream& in, std::FILE* out);

// Reads one call line and hands it to the dispatcher. Its answer line, and
// that of a line that is no call, reaches `answer` (possibly later, from
// another thread).
void dispatch_line(Dispatcher& dispatcher, std::string_view line, std::function<void(std::string)> answer);

}  // namespace nolvi::bridge
