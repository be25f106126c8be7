#pragma once
// Reaching the user's session host as a client: connecting to its socket,
// starting it when none runs, and, when the one running is of another version,
// having this version's host take its sessions over first (when the host
// program at hand is of this version; else the other version serves on, as
// long as it speaks this protocol).
#include "host/protocol.hpp"
#include "host/stream.hpp"
#include "platform/descriptor.hpp"

#include <optional>
#include <string>
#include <vector>

namespace nolvi::host {

struct Attached {
    platform::Descriptor fd;  // connected, the hellos exchanged
    LineReader reader;        // of fd, holding whatever followed the host's hello
    Hello host;
};
struct Attach {
    std::optional<Attached> attached;
    std::string error;
};

// `program` is the host program of `version` (the caller's), started with
// `host_args` when needed; `client` names the caller in its hello.
Attach attach_to_host(const std::string& program, const std::string& client, const std::string& version,
                      const std::vector<std::string>& host_args);

// Starts `program` detached from this process (a session of its own, no
// terminal, standard streams on /dev/null, outside the caller's process
// group), passing "--ready-fd=N", and waits until it reports that it serves
// ("ok") or why it cannot ("error: ..."). Answers that reason.
std::optional<std::string> start_host(const std::string& program, const std::vector<std::string>& args);

// What `program --version` says after "nolvi-host "; empty when it says
// nothing of the kind.
std::string program_version(const std::string& program);

// Opens a connection to the socket at `path`, or answers the errno.
platform::Descriptor connect_socket(const std::string& path, int& error);

}  // namespace nolvi::host
