#pragma once
// A command's answer: a JSON value, or one error string. Errors are values,
// never exceptions, so a transport can hand either to the page unchanged.
#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <utility>
#include <variant>

namespace nolvi::bridge {

// Answers keep their members in the order they were built: the page and
// scripts see records as documented, not alphabetised.
using Json = nlohmann::ordered_json;

class Outcome {
public:
    static Outcome ok(Json value = nullptr) { return Outcome(std::move(value)); }
    static Outcome fail(std::string error) { return Outcome(Error{std::move(error)}); }
    // A value already written as JSON text (a large answer built by hand, or
    // one relayed from another process): transports pass the text on as it
    // is, and it is parsed only if someone reads value().
    static Outcome ok_text(std::string json) { return Outcome(Text{std::move(json), nullptr}); }

    bool is_ok() const { return !std::holds_alternative<Error>(state_); }
    const Json& value() const;
    // The value as one line of JSON text.
    std::string text() const;
    const std::string& error() const { return std::get<Error>(state_).text; }

private:
    struct Error {
        std::string text;
    };
    struct Text {
        std::string json;
        mutable std::shared_ptr<const Json> parsed;
    };
    explicit Outcome(Json value) : state_(std::move(value)) {}
    explicit Outcome(Error error) : state_(std::move(error)) {}
    explicit Outcome(Text text) : state_(std::move(text)) {}
    std::variant<Json, Error, Text> state_;
};

}  // namespace nolvi::bridge
