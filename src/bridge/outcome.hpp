#pragma once
// A command's answer: a JSON value, or one error string. Errors are values,
// never exceptions, so a transport can hand either to the page unchanged.
#include <nlohmann/json.hpp>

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

    bool is_ok() const { return std::holds_alternative<Json>(state_); }
    const Json& value() const { return std::get<Json>(state_); }
    const std::string& error() const { return std::get<Error>(state_).text; }

private:
    struct Error {
        std::string text;
    };
    explicit Outcome(Json value) : state_(std::move(value)) {}
    explicit Outcome(Error error) : state_(std::move(error)) {}
    std::variant<Json, Error> state_;
};

}  // namespace nolvi::bridge
