/*
 * Parses a call's text after a cheap depth scan, reporting too-deep nesting or invalid JSON as an
 * error string instead of an exception.
 */
#include "bridge/request.hpp"
#include <algorithm>

namespace nolvi::bridge {

namespace {

// Deepest nesting of arrays and objects, outside strings; stops counting
// once past `limit`.
std::size_t depth_of(std::string_view text, std::size_t limit) {
    std::size_t depth = 0, deepest = 0;
    bool in_string = false;
    // The scan stops once deepest passes limit, so deep input costs little; deepest is then limit
    // + 1, e.g. 513 for 512.
    for (std::size_t i = 0; i < text.size() && deepest <= limit; ++i) {
        char c = text[i];
        if (in_string) {
            // Skipping the escaped character keeps \" from ending the string; brackets inside
            // strings are not counted.
            if (c == '\\') ++i;
            else if (c == '"') in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return deepest;
}

}  // namespace

Json parse_request(std::string_view text, std::string& error) {
    if (depth_of(text, max_request_depth) > max_request_depth) {
        error = "request nested deeper than " + std::to_string(max_request_depth) + " levels";
        return nullptr;
    }
    Json value = Json::parse(text, nullptr, false);
    if (value.is_discarded()) {
        error = "request is not valid JSON";
        return nullptr;
    }
    return value;
}

}  // namespace nolvi::bridge
