// The table of commands the interface can call: name, arguments in the order
// they are read, and the subsystem function that answers.
#include "app/catalogue.hpp"

#include <cstdio>

namespace nolvi::app {

using bridge::Args;
using bridge::ArgType;
using bridge::Outcome;
using bridge::Runs;

namespace {
constexpr auto S = ArgType::string;
}

void build_catalogue(bridge::Dispatcher& d, [[maybe_unused]] bridge::EventSink& events) {
    // --- Terminal sessions ---

    // --- State file ---

    // --- Agent integration ---

    // --- Transcript history ---

    // --- Bridge ---
    d.add({"fe_log", {{"msg", S}}, [](const Args& a) {
               std::string line = "[nolvi-fe] " + a.string("msg") + "\n";
               std::fwrite(line.data(), 1, line.size(), stderr);
               return Outcome::ok();
           }});
}

}  // namespace nolvi::app
