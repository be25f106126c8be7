#pragma once
// Pushes what the hooks record: a watch on the hook folder emits "pane:state"
// (the payload of read_pane_state) whenever a pane's files change, so the page
// need not wait for its next poll.
#include "bridge/events.hpp"

#include <memory>
#include <optional>
#include <string>

namespace nolvi::agent {

class HookWatch {
public:
    explicit HookWatch(bridge::EventSink& events);
    ~HookWatch();
    HookWatch(const HookWatch&) = delete;
    HookWatch& operator=(const HookWatch&) = delete;

    // Starts watching `folder` (which must exist); a later call for another
    // folder moves the watch there. Answers the OS description of a failure.
    std::optional<std::string> watch(const std::string& folder);

private:
    struct Thread;
    bridge::EventSink& events_;
    std::unique_ptr<Thread> thread_;
};

}  // namespace nolvi::agent
