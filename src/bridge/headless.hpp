#pragma once
// Serves the dispatcher on JSON lines: requests on `in`, answers and events on
// `out`, one line each, never interleaved. Used by `nolvi --headless`.
#include "bridge/dispatcher.hpp"
#include "bridge/events.hpp"

#include <cstdio>
#include <istream>

namespace nolvi::bridge {

// Returns when `in` ends, after every request read has been answered.
void serve_json_lines(Dispatcher& dispatcher, EventQueue& events, std::istream& in, std::FILE* out);

}  // namespace nolvi::bridge
