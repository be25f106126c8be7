#pragma once
#include "bridge/dispatcher.hpp"
#include "bridge/events.hpp"

namespace nolvi::app {

// Registers every command of the application. Terminal output is emitted to
// `events`.
void build_catalogue(bridge::Dispatcher& dispatcher, bridge::EventSink& events);

}  // namespace nolvi::app
