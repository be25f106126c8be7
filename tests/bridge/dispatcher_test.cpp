#include "bridge/dispatcher.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

using namespace nolvi::bridge;

namespace {

// A command that reads one argument of each type and echoes what it read.
void add_echo(Dispatcher& d, std::atomic<int>* runs = nullptr) {
    d.add({"echo",
           {{"s", ArgType::string},
            {"list", ArgType::string_list},
            {"small", ArgType::u16},
            {"big", ArgType::u64},
            {"maybe", ArgType::optional_u64},
            {"obj", ArgType::object}},
           [runs](const Args& a) {
               if (runs) ++*runs;
               Json maybe = a.optional_u64("maybe") ? Json(*a.optional_u64("maybe")) : Json();
               return Outcome::ok({a.string("s"), a.string_list("list"), a.u16("small"), a.u64("big"), maybe,
                                   a.object("obj")});
           }});
}

Json good_args() {
    return {{"s", "x"}, {"list", {"a", "b"}}, {"small", 65535}, {"big", 18446744073709551615ull}, {"obj", {{"k", 1}}}};
}

}  // namespace

TEST(Dispatcher, ReadsEveryArgumentType) {
    Dispatcher d;
    add_echo(d);
    auto out = d.call("echo", good_args());
    ASSERT_TRUE(out.is_ok()) << out.error();
    EXPECT_EQ(out.value().dump(), R"(["x",["a","b"],65535,18446744073709551615,null,{"k":1}])");
}

TEST(Dispatcher, BridgeErrorTexts) {
    struct Case {
        const char* name;
        std::string cmd;
        Json args;
        std::string error;
    };
    auto with = [](const char* key, Json v) {
        auto a = good_args();
        a[key] = std::move(v);
        return a;
    };
    auto without = [](const char* key) {
        auto a = good_args();
        a.erase(key);
        return a;
    };
    const Case cases[] = {
        {"unknown", "nope", good_args(), "Command nope not found"},
        {"case differs", "Echo", good_args(), "Command Echo not found"},
        {"missing", "echo", without("small"), "command echo missing required key small"},
        {"null string", "echo", with("s", nullptr), "invalid args `s` for command `echo`: invalid type: null, expected a string"},
        {"number as string", "echo", with("s", 5), "invalid args `s` for command `echo`: invalid type: integer `5`, expected a string"},
        {"u16 too big", "echo", with("small", 70000), "invalid args `small` for command `echo`: invalid value: integer `70000`, expected u16"},
        {"u16 negative", "echo", with("small", -1), "invalid args `small` for command `echo`: invalid value: integer `-1`, expected u16"},
        {"u64 fraction", "echo", with("big", 1.5), "invalid args `big` for command `echo`: invalid type: floating point `1.5`, expected u64"},
        {"optional negative", "echo", with("maybe", -1), "invalid args `maybe` for command `echo`: invalid value: integer `-1`, expected u64"},
        {"list of numbers", "echo", with("list", {1, 2}), "invalid args `list` for command `echo`: invalid type: integer `1`, expected a string"},
        {"list as string", "echo", with("list", "a"), "invalid args `list` for command `echo`: invalid type: string \"a\", expected a sequence"},
        {"object as array", "echo", with("obj", Json::array()), "invalid args `obj` for command `echo`: invalid type: sequence, expected a map"},
        {"first bad wins", "echo", Json{{"s", 1}}, "invalid args `s` for command `echo`: invalid type: integer `1`, expected a string"},
        {"args not an object", "echo", Json::array({1, 2}), "command echo missing required key s"},
        {"args a string", "echo", Json("junk"), "command echo missing required key s"},
    };
    for (const auto& c : cases) {
        std::atomic<int> runs = 0;
        Dispatcher d;
        add_echo(d, &runs);
        auto out = d.call(c.cmd, c.args);
        ASSERT_FALSE(out.is_ok()) << c.name;
        EXPECT_EQ(out.error(), c.error) << c.name;
        EXPECT_EQ(runs, 0) << c.name << ": the command must not run";
    }
}

TEST(Dispatcher, OptionalU64AcceptsMissingAndNull) {
    Dispatcher d;
    add_echo(d);
    auto a = good_args();
    a["maybe"] = nullptr;
    EXPECT_TRUE(d.call("echo", a).is_ok());
    a["maybe"] = 7;
    EXPECT_EQ(d.call("echo", a).value()[4], 7);
}

TEST(Dispatcher, ExtraKeysAreIgnored) {
    Dispatcher d;
    add_echo(d);
    auto a = good_args();
    a["kind"] = "stray";
    EXPECT_TRUE(d.call("echo", a).is_ok());
}

TEST(Dispatcher, BytesPayloadNamesTheFirstKey) {
    Dispatcher d;
    add_echo(d);
    std::string error;
    d.dispatch("echo", Payload{Json(), true}, [&](Outcome o) { error = o.error(); });
    EXPECT_EQ(error, "command echo expected a value for key s but the IPC call used a bytes payload");
}

TEST(Dispatcher, DuplicateNameIsRejected) {
    Dispatcher d;
    d.add({"a", {}, [](const Args&) { return Outcome::ok(); }});
    EXPECT_THROW(d.add({"a", {}, [](const Args&) { return Outcome::ok(); }}), std::logic_error);
}

TEST(Dispatcher, BackgroundJobAnswersFromAnotherThread) {
    Dispatcher d;
    d.add({"scan", {}, [](const Args&) { return Outcome::ok(std::hash<std::thread::id>{}(std::this_thread::get_id())); },
           Runs::in_background});
    std::atomic<bool> answered = false;
    Json value;
    d.dispatch("scan", Payload{}, [&](Outcome o) {
        value = o.value();
        answered = true;
    });
    d.wait_for_jobs();
    ASSERT_TRUE(answered);
    EXPECT_NE(value.get<std::size_t>(), std::hash<std::thread::id>{}(std::this_thread::get_id()));
}
