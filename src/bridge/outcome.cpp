/*
 * Text answers are parsed once on first value() and cached in the mutable pointer. text() returns
 * Text unchanged but serialises a Json.
 */
#include "bridge/outcome.hpp"

#include "bridge/lines.hpp"

namespace nolvi::bridge {

const Json& Outcome::value() const {
    if (auto* text = std::get_if<Text>(&state_)) {
        if (!text->parsed) text->parsed = std::make_shared<const Json>(Json::parse(text->json, nullptr, false));
        return *text->parsed;
    }
    return std::get<Json>(state_);
}

std::string Outcome::text() const {
    if (auto* text = std::get_if<Text>(&state_)) return text->json;
    return to_line(std::get<Json>(state_));
}

}  // namespace nolvi::bridge
