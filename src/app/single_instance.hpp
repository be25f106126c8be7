#pragma once
// One running copy per user: a lock file plus a Unix socket in the user's
// runtime folder. A second launch hands its arguments and folder to the
// running copy and exits.
#include <optional>
#include <string>
#include <vector>

namespace nolvi::app {

struct HandOff {
    std::vector<std::string> args;
    std::string cwd;
};

class SingleInstance {
public:
    // Takes the lock for `identifier`. When another copy holds it, is_primary()
    // is false and hand_off() should be called.
    explicit SingleInstance(const std::string& identifier);
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    bool is_primary() const { return listen_fd_ >= 0; }

    // Secondary: sends the hand-off to the running copy (best effort).
    void hand_off(const HandOff& message) const;

    // Primary: the listening socket, to watch for readability.
    int listen_fd() const { return listen_fd_; }
    // Primary: accepts one connection. Answers the hand-off when it came from
    // the same user and was well formed; anything else is ignored.
    std::optional<HandOff> accept_hand_off() const;

private:
    std::string socket_path_;
    int lock_fd_ = -1;
    int listen_fd_ = -1;
};

}  // namespace nolvi::app
