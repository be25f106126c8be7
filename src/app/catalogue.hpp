#pragma once
#include "bridge/dispatcher.hpp"
#include "bridge/events.hpp"

namespace nolvi::app {

// Registers the window's own commands: everything but the commands of live
// sessions, which the session host serves, and those that read a machine's
// files (host/file_catalogue.hpp), which are routed by machine.
void add_window_commands(bridge::Dispatcher& dispatcher, bridge::EventSink& events);

// Registers every command in this process, the sessions' included (`nolvi
// --headless`, tests). Terminal output is emitted to `events`.
void build_catalogue(bridge::Dispatcher& dispatcher, bridge::EventSink& events);

}  // namespace nolvi::app
