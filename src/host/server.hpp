#pragma once
// The session host's service: its socket, its clients, and the sessions they
// share. Every client gets every event; the sessions outlive the clients.
#include "host/protocol.hpp"

#include <string>

namespace nolvi::host {

struct ServerOptions {
    Place place;
    std::string version;  // told in the hello
    bool take_over = false;  // take the sessions of the host that serves now
    int ready_fd = -1;       // where "ok" or "error: ..." is reported once serving
    std::string files_module;  // the path of nolvi-host-files.so, which answers history
};

// Serves until nothing is left (no live session and no client), until SIGTERM
// or SIGINT (which end every session), or until a newer host has taken the
// sessions over. Answers the process's exit status. SIGTERM and SIGINT must
// be blocked in every thread before the call.
int serve(const ServerOptions& options);

}  // namespace nolvi::host
