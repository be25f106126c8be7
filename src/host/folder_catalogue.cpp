// The file commands that need no library beyond the host's own: a folder's
// existence, its git state and where sessions start by default.
#include "agent/git_info.hpp"
#include "host/file_catalogue.hpp"
#include "host/protocol.hpp"
#include "platform/folders.hpp"
#include "state/state_file.hpp"

#include <algorithm>
#include <stdexcept>

namespace nolvi::host {

using bridge::Args;
using bridge::Outcome;

void add_folder_commands(bridge::Dispatcher& dispatcher) {
    constexpr auto text = bridge::ArgType::string;
    // A window routes by the list: a command missing from it would never
    // reach another machine.
    auto add = [&dispatcher](bridge::Command command) {
        if (std::ranges::find(file_commands, command.name) == std::end(file_commands))
            throw std::logic_error("file command " + command.name + " is missing from host::file_commands");
        dispatcher.add(std::move(command));
    };
    add({"folder_exists", {{"path", text}}, [](const Args& a) { return Outcome::ok(platform::is_folder(a.string("path"))); }});
    // Where the machine's sessions start when no folder is given.
    add({"default_cwd", {}, [](const Args&) { return Outcome::ok(state::default_cwd()); }});
    add({"git_repo_info", {{"cwd", text}}, [](const Args& a) { return Outcome::ok(agent::git_repo_info(a.string("cwd"))); }});
}

}  // namespace nolvi::host
