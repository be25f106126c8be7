#pragma once
// The user's own `ssh`, run as an argument vector: to another machine's
// session host (its stdio bridge), and to install that host where it is
// missing. Host keys are always checked and nothing waits on a prompt
// (BatchMode); the user's config, keys, agent and known hosts apply, and
// NOLVI_SSH_CONFIG names another config file (`ssh -F`).
#include "platform/descriptor.hpp"

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nolvi::remote {

// Why a destination is refused, if it is: only what names an account and a
// host (`user@host`, an alias of the ssh config, `[::1]`), never an option.
std::optional<std::string> check_destination(std::string_view destination);

// What runs on the machine: its session host's stdio bridge (refused where
// the host, or the hook program or history module beside it, is missing), or,
// to install them first, a check that the machine is `platform` (`uname -sm`),
// a line "nolvi-install: ready", then from standard input the host's bytes,
// the hook's and the module's, written to ~/.local/bin/nolvi-host, nolvi-hook
// and nolvi-host-files.so, then the bridge.
struct InstallSizes {
    std::uint64_t host = 0;
    std::uint64_t hook = 0;
    std::uint64_t files = 0;
};
std::string bridge_command();
std::string install_command(std::string_view platform, const InstallSizes& sizes);
// This machine's `uname -sm`: what a host program built here runs on.
std::string local_platform();

std::vector<std::string> ssh_arguments(const std::string& destination, const std::string& remote_command);

// A running `ssh`: its standard input and output are one end of a socket
// pair (`channel`), its standard error a pipe.
class SshProcess {
public:
    // The error's text when ssh cannot be started.
    static SshProcess start(const std::vector<std::string>& argv, std::string& error);
    SshProcess() = default;
    SshProcess(SshProcess&& other) noexcept;
    SshProcess& operator=(SshProcess&& other) noexcept;
    // Ends the process (SIGTERM) and reaps it.
    ~SshProcess();

    platform::Descriptor& channel() { return channel_; }
    pid_t pid() const { return pid_; }
    // Waits for the process to end (up to `wait_ms`, then ends it) and
    // answers what it wrote on standard error (its last 8 KiB) and its exit
    // status (-1 when it was ended by a signal).
    std::string finish(int& status, int wait_ms);

private:
    void reap(int& status);
    pid_t pid_ = -1;
    platform::Descriptor channel_;
    platform::Descriptor errors_;
};

// The words for a failed connection to `destination` from ssh's exit status
// and standard error. `retry` says whether trying again later may help
// (the network), rather than the user having to act (a host key, a login,
// the host program).
struct Failure {
    std::string text;
    bool retry = false;
    bool missing_host = false;  // nolvi-host is not installed there
};
Failure describe_failure(const std::string& destination, int status, std::string_view errors);

}  // namespace nolvi::remote
