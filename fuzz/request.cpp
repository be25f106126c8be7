// Request lines of the headless transport, through the dispatcher's argument
// readers. The commands only read their arguments: the real catalogue would
// start processes and write files on the fuzzer's say-so.
#include "bridge/dispatcher.hpp"
#include "bridge/events.hpp"
#include "bridge/headless.hpp"

#include <cstdint>
#include <cstdio>
#include <sstream>

namespace {

using namespace nolvi::bridge;

// Built once per process and never freed, then reused for every input. The three commands only
// read their arguments.
Dispatcher& readers() {
    static Dispatcher* dispatcher = [] {
        auto* d = new Dispatcher;
        // Calls every argument reader once, so each ArgType's parsing and its errors are
        // exercised; a missing afterMs reads as 0.
        auto read_all = [](const Args& args) {
            Json seen = Json::array();
            seen.push_back(args.string("text"));
            seen.push_back(args.string_list("list"));
            seen.push_back(args.u16("cols"));
            seen.push_back(args.u64("limit"));
            seen.push_back(args.optional_u64("afterMs").value_or(0));
            seen.push_back(args.object("state"));
            return Outcome::ok(std::move(seen));
        };
        std::vector<ArgSpec> specs = {{"text", ArgType::string},       {"list", ArgType::string_list},
                                      {"cols", ArgType::u16},          {"limit", ArgType::u64},
                                      {"afterMs", ArgType::optional_u64}, {"state", ArgType::object}};
        d->add({"read_all", specs, read_all});
        // The same reader, registered to run in the background, so the dispatcher's background
        // path sees the same inputs.
        d->add({"read_all_later", specs, read_all, Runs::in_background});
        // An empty spec list, for requests that send arguments to a command that takes none.
        d->add({"no_args", {}, [](const Args&) { return Outcome::ok(); }});
        return d;
    }();
    return *dispatcher;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Opened once; every reply goes to /dev/null.
    static std::FILE* sink = std::fopen("/dev/null", "w");
    // A fresh event queue per input, so nothing carries over from earlier inputs.
    EventQueue events;
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    // The whole input is served as a stream of request lines.
    serve_json_lines(readers(), events, in, sink);
    return 0;
}
