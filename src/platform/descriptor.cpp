/*
 * Out-of-line members of the descriptor owner, which close what it holds before taking another,
 * and strerror's text for a code.
 */
#include "platform/descriptor.hpp"

#include <unistd.h>

#include <cstring>

namespace nolvi::platform {

void Descriptor::reset(int fd) noexcept {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
}

int Descriptor::close() noexcept {
    int rc = ::close(fd_);
    fd_ = -1;
    return rc;
}

std::string os_error(int code) { return std::strerror(code); }

}  // namespace nolvi::platform
