#pragma once
// The JSON-lines messages of the command bridge, as `nolvi --headless`, the
// session host and the window's link to it write and read them. One line per
// message, without its line feed:
//   {"id":ID,"cmd":NAME,"args":{...}}      a call
//   {"id":ID,"ok":VALUE} / {"id":ID,"err":TEXT}   its answer
//   {"event":NAME,"payload":{...}}          an event
#include "bridge/outcome.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace nolvi::bridge {

std::string request_line(const Json& id, std::string_view cmd, const Json& args);
// Key order matters to readers of the raw lines: id first.
std::string answer_line(const Json& id, const Outcome& outcome);
// `payload` is serialised JSON; names are the bridge's own ("pty:data").
std::string event_line(std::string_view name, std::string_view payload);

// An event line's parts, found without parsing the payload: output events are
// large and many, and their payload is passed on as it is.
struct EventView {
    std::string_view name;
    std::string_view payload;
};
std::optional<EventView> read_event_line(std::string_view line);

// Invalid UTF-8 in a value (text read from other programs' files) is
// replaced rather than failing the whole line.
std::string to_line(const Json& value);

}  // namespace nolvi::bridge
