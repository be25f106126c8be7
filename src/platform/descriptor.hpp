#pragma once
// The owner of one operating-system descriptor, and the system's wording of a
// failure as the application reports it.
#include <string>
#include <utility>

namespace nolvi::platform {

// Closes its descriptor on every path out; a moved-from owner holds none.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) noexcept : fd_(fd) {}
    Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        if (this != &other) reset(std::exchange(other.fd_, -1));
        return *this;
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() { reset(); }

    int get() const noexcept { return fd_; }
    explicit operator bool() const noexcept { return fd_ >= 0; }
    // Closes the one held, if any, and holds `fd` instead.
    void reset(int fd = -1) noexcept;
    // Closes now and answers close()'s result, so that a late write error
    // (NFS, quotas) is seen.
    int close() noexcept;

private:
    int fd_;
};

// strerror's text for `code`.
std::string os_error(int code);

}  // namespace nolvi::platform
