/*
 * Tests the command dispatcher. A command is registered with add as a name, a typed argument list
 * and a handler. It is then reached either through call, which answers directly, or through
 * dispatch, which hands an Outcome to a callback. Arguments are checked before the handler, so a
 * bad call never runs it and answers an error text in a fixed wording. Background, answer-later
 * and forwarded commands count as jobs until they answer, and wait_for_jobs is used to wait for
 * those answers. An Outcome carries either a JSON value or JSON text, and answer_line embeds
 * either one in a reply line.
 */
#include "bridge/dispatcher.hpp"
#include "bridge/lines.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <stdexcept>
#include <thread>

using namespace nolvi::bridge;

namespace {

// A command that reads one argument of each type and echoes what it read.
void add_echo(Dispatcher& d, std::atomic<int>* runs = nullptr) {
    // The handler echoes its arguments as a JSON array in declaration order, so a test can check
    // each typed read by its position.
    d.add({"echo",
           {{"s", ArgType::string},
            {"list", ArgType::string_list},
            {"small", ArgType::u16},
            {"big", ArgType::u64},
            {"maybe", ArgType::optional_u64},
            {"obj", ArgType::object}},
           [runs](const Args& a) {
               // runs counts handler calls, so the error-text test can prove that a failed
               // argument check kept the handler from running.
               if (runs) ++*runs;
               // optional_u64 is read once to test for presence and once for the value; a missing
               // or null argument becomes JSON null.
               Json maybe = a.optional_u64("maybe") ? Json(*a.optional_u64("maybe")) : Json();
               return Outcome::ok({a.string("s"), a.string_list("list"), a.u16("small"), a.u64("big"), maybe,
                                   a.object("obj")});
           }});
}

Json good_args() {
    // Both numbers sit at the top of their ranges, 65535 for u16 and 2^64 − 1 for u64, and "maybe"
    // is left out.
    return {{"s", "x"}, {"list", {"a", "b"}}, {"small", 65535}, {"big", 18446744073709551615ull}, {"obj", {{"k", 1}}}};
}

}  // namespace

TEST(Dispatcher, ReadsEveryArgumentType) {
    Dispatcher d;
    add_echo(d);
    auto out = d.call("echo", good_args());
    ASSERT_TRUE(out.is_ok()) << out.error();
    // The dump shows the u64 maximum digit for digit, so the value kept its full range on the way
    // through.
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
    // Unknown names (matched case-sensitively) and missing keys each have their own wording. A bad
    // value gives "invalid args `key` for command `name`:" followed by the kind of problem. Keys
    // are checked in declaration order, so the first bad or missing key is the one reported, and
    // arguments that are not an object count as missing the first key, s.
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
        // Every failure must come from the argument check, before the handler can bump the
        // counter.
        EXPECT_EQ(runs, 0) << c.name << ": the command must not run";
    }
}

TEST(Dispatcher, OptionalU64AcceptsMissingAndNull) {
    Dispatcher d;
    add_echo(d);
    auto a = good_args();
    a["maybe"] = nullptr;
    // A null for an optional_u64 reads as absent, and a present value comes back at index 4 of the
    // echo.
    EXPECT_TRUE(d.call("echo", a).is_ok());
    a["maybe"] = 7;
    EXPECT_EQ(d.call("echo", a).value()[4], 7);
}

TEST(Dispatcher, ExtraKeysAreIgnored) {
    Dispatcher d;
    add_echo(d);
    auto a = good_args();
    a["kind"] = "stray";
    // Keys the command does not declare cause no error.
    EXPECT_TRUE(d.call("echo", a).is_ok());
}

TEST(Dispatcher, BytesPayloadNamesTheFirstKey) {
    Dispatcher d;
    add_echo(d);
    std::string error;
    // A bytes payload cannot supply named keys, so the error names the first declared key, s.
    d.dispatch("echo", Payload{Json(), true}, [&](Outcome o) { error = o.error(); });
    EXPECT_EQ(error, "command echo expected a value for key s but the IPC call used a bytes payload");
}

TEST(Dispatcher, DuplicateNameIsRejected) {
    Dispatcher d;
    d.add({"a", {}, [](const Args&) { return Outcome::ok(); }});
    // Registering a name twice throws logic_error instead of replacing the first command.
    EXPECT_THROW(d.add({"a", {}, [](const Args&) { return Outcome::ok(); }}), std::logic_error);
}

TEST(Dispatcher, BackgroundJobAnswersFromAnotherThread) {
    Dispatcher d;
    // The handler answers a hash of the id of the thread it ran on, so the test can compare it
    // with the caller's thread.
    d.add({"scan", {}, [](const Args&) { return Outcome::ok(std::hash<std::thread::id>{}(std::this_thread::get_id())); },
           Runs::in_background});
    std::atomic<bool> answered = false;
    Json value;
    d.dispatch("scan", Payload{}, [&](Outcome o) {
        value = o.value();
        answered = true;
    });
    // The answer is awaited before answered and value are read.
    d.wait_for_jobs();
    ASSERT_TRUE(answered);
    // A different hash shows that the background job did not run on the dispatching thread.
    EXPECT_NE(value.get<std::size_t>(), std::hash<std::thread::id>{}(std::this_thread::get_id()));
}

TEST(Dispatcher, AThrowingCommandAnswersAnInternalErrorAndTheProgramGoesOn) {
    Dispatcher d;
    add_echo(d);
    // Registers one throwing command for each run mode, so both the in-order and the background
    // path are checked.
    for (auto runs : {Runs::in_order, Runs::in_background}) {
        const std::string name = runs == Runs::in_order ? "throws" : "throws_later";
        d.add({name, {}, [](const Args&) -> Outcome { throw std::runtime_error("disk on fire"); }, runs});
    }
    // A thrown int carries no message, so its answer uses the text "unknown exception".
    d.add({"throws_oddly", {}, [](const Args&) -> Outcome { throw 42; }});
    struct Case {
        const char* name;
        std::string error;
    };
    const Case cases[] = {{"throws", "internal error: disk on fire"},
                          {"throws_later", "internal error: disk on fire"},
                          {"throws_oddly", "internal error: unknown exception"}};
    for (const auto& c : cases) {
        std::optional<Outcome> answer;
        d.dispatch(c.name, Payload{}, [&](Outcome o) { answer = std::move(o); });
        d.wait_for_jobs();
        ASSERT_TRUE(answer) << c.name;
        ASSERT_FALSE(answer->is_ok()) << c.name;
        EXPECT_EQ(answer->error(), c.error) << c.name;
    }
    // After the three exceptions, the dispatcher still serves an ordinary call.
    EXPECT_TRUE(d.call("echo", good_args()).is_ok());
}

TEST(Dispatcher, BackgroundJobsRunOnABoundedPool) {
    Dispatcher d;
    std::atomic<int> running = 0, most = 0;
    d.add({"scan", {}, [&](const Args&) {
               int now = ++running;
               // Raises most to the highest number of jobs seen at once. compare_exchange_weak
               // reloads seen on failure, so the loop ends once most is at least now.
               for (int seen = most; now > seen && !most.compare_exchange_weak(seen, now);) {
               }
               std::this_thread::sleep_for(std::chrono::milliseconds(20));
               --running;
               return Outcome::ok();
           },
           Runs::in_background});
    const int workers = static_cast<int>(Dispatcher::worker_count());
    EXPECT_GE(workers, 2);
    std::atomic<int> answered = 0;
    // Four times as many jobs as workers, so the pool's limit is reached while each job sleeps 20
    // ms.
    for (int i = 0; i < workers * 4; ++i) d.dispatch("scan", Payload{}, [&](Outcome o) { answered += o.is_ok(); });
    d.wait_for_jobs();
    EXPECT_EQ(answered, workers * 4);
    // The peak may never exceed the pool size, yet it must reach 2 to show that jobs overlap.
    EXPECT_LE(most, workers);
    EXPECT_GE(most, 2);  // jobs do run side by side
}

TEST(Dispatcher, ACallAnsweringLaterCountsAsAJobUntilItAnswers) {
    Dispatcher d;
    std::thread later;
    // answer_later receives a Reply it may call later from any thread, and run is left empty.
    d.add({.name = "later", .args = {}, .run = {}, .answer_later = [&](const Args&, Reply reply) {
               later = std::thread([reply] {
                   std::this_thread::sleep_for(std::chrono::milliseconds(20));
                   reply(Outcome::ok("done"));
               });
           }});
    std::atomic<bool> answered = false;
    d.dispatch("later", Payload{}, [&](Outcome o) { answered = o.is_ok(); });
    // The call counts as a job until reply runs on the other thread, so answered is already set
    // here; the thread is joined afterwards.
    d.wait_for_jobs();
    EXPECT_TRUE(answered);
    later.join();
}

// A command served by another process gets the arguments as they came, and
// its answer counts as a job until it comes.
TEST(Dispatcher, AForwardedCommandGetsTheArgumentsUnread) {
    Dispatcher d;
    std::vector<Json> seen;
    Reply held;
    // forward receives the arguments without any check and keeps the Reply, so the test can answer
    // later by hand.
    d.add({.name = "elsewhere", .args = {}, .run = {}, .forward = [&](const Json& args, Reply reply) {
               seen.push_back(args);
               held = reply;
           }});
    std::vector<std::string> answers;
    auto note = [&](Outcome o) { answers.push_back(o.is_ok() ? o.text() : o.error()); };
    // The undeclared key "extra" reaches forward untouched.
    d.dispatch("elsewhere", Payload{Json{{"id", "x"}, {"extra", 1}}, false}, note);
    held(Outcome::ok("one"));
    // With a bytes payload, the forwarded arguments arrive as null.
    d.dispatch("elsewhere", Payload{Json::object(), true}, note);
    held(Outcome::fail("two"));
    d.wait_for_jobs();
    EXPECT_EQ(seen, (std::vector<Json>{Json{{"id", "x"}, {"extra", 1}}, Json(nullptr)}));
    // A success is recorded as its JSON text, hence "\"one\"", and a failure as the bare message.
    EXPECT_EQ(answers, (std::vector<std::string>{"\"one\"", "two"}));
    // call has no transport, so a forwarded command fails there with this text.
    EXPECT_EQ(d.call("elsewhere").error(), "command elsewhere answers only through a transport");
}

// An answer already written as JSON text goes out as it is, and reads as the
// same value.
TEST(Outcome, TextAnswersPassThroughUnparsed) {
    using nolvi::bridge::Json;
    using nolvi::bridge::Outcome;
    // ok_text keeps the given text as it is, and value() reads it back as JSON.
    auto text = Outcome::ok_text(R"({"dataB64":"QUJD","end":3})");
    EXPECT_TRUE(text.is_ok());
    EXPECT_EQ(text.text(), R"({"dataB64":"QUJD","end":3})");
    EXPECT_EQ(text.value()["end"], 3);
    // answer_line puts the stored text verbatim under "ok" after the id.
    EXPECT_EQ(nolvi::bridge::answer_line(7, text), R"({"id":7,"ok":{"dataB64":"QUJD","end":3}})");
    // Object keys keep the order they were built in, "b" before "a", and "é" stays unescaped.
    EXPECT_EQ(Outcome::ok(Json{{"b", 1}, {"a", "é"}}).text(), R"({"b":1,"a":"é"})");
    // A null id is written as null, and a failure's message goes under "err".
    EXPECT_EQ(nolvi::bridge::answer_line(nullptr, Outcome::fail("no")), R"({"id":null,"err":"no"})");
}
