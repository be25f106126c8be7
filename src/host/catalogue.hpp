#pragma once
// The commands of live sessions (host::session_commands): terminals, the
// hook folder's watch and the pane files the hooks write. The session host
// serves them; `nolvi --headless` runs them in its own process.
#include "agent/hook_watch.hpp"
#include "bridge/dispatcher.hpp"
#include "bridge/events.hpp"
#include "pty/sessions.hpp"

#include <memory>

namespace nolvi::host {

// What the commands share, for the host's own use (ending when idle, handing
// sessions over, watching the hook folder from the start).
struct Sessions {
    std::shared_ptr<pty::Registry> registry;
    std::shared_ptr<agent::HookWatch> watch;
};

// Registers them on `dispatcher`; their events go to `events`.
Sessions add_session_commands(bridge::Dispatcher& dispatcher, bridge::EventSink& events, pty::Readers readers);

}  // namespace nolvi::host
