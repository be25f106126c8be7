/*
 * Builds and splits bridge lines by string concatenation. This fixes key order in code and splices
 * ok_text answers and event payloads in as they are, without reparsing.
 */
#include "bridge/lines.hpp"

namespace nolvi::bridge {

namespace {
constexpr std::string_view event_head = R"({"event":")";
constexpr std::string_view payload_head = R"(","payload":)";
}  // namespace

// dump(-1) gives one unindented line; error_handler_t::replace swaps invalid UTF-8 rather than
// throwing.
std::string to_line(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

std::string request_line(const Json& id, std::string_view cmd, const Json& args) {
    return R"({"id":)" + to_line(id) + R"(,"cmd":)" + to_line(Json(cmd)) + R"(,"args":)" + to_line(args) + "}";
}

std::string answer_line(const Json& id, const Outcome& outcome) {
    return R"({"id":)" + to_line(id) +
           (outcome.is_ok() ? R"(,"ok":)" + outcome.text() : R"(,"err":)" + to_line(outcome.error())) + "}";
}

std::string event_line(std::string_view name, std::string_view payload) {
    std::string line;
    line.reserve(event_head.size() + name.size() + payload_head.size() + payload.size() + 1);
    line += event_head;
    line += name;
    line += payload_head;
    line += payload;
    line += '}';
    return line;
}

std::optional<EventView> read_event_line(std::string_view line) {
    if (!line.starts_with(event_head) || !line.ends_with('}')) return std::nullopt;
    auto rest = line.substr(event_head.size(), line.size() - event_head.size() - 1);
    auto end = rest.find(payload_head);
    // The name must hold no quote or backslash, so the first payload_head match ends a plain name,
    // and text inside the payload cannot move the split.
    if (end == std::string_view::npos || rest.substr(0, end).find_first_of("\"\\") != std::string_view::npos)
        return std::nullopt;
    return EventView{rest.substr(0, end), rest.substr(end + payload_head.size())};
}

}  // namespace nolvi::bridge
