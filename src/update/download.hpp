#pragma once
// HTTPS downloads through libcurl with certificate checks always on: https
// only (redirects too, at most five), a size limit, and timeouts for a server
// that stalls.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace nolvi::update {

struct FetchOptions {
    std::uint64_t max_bytes = 0;
    long timeout_seconds = 0;  // for the whole transfer
    // A PEM file trusted besides the system's certificate authorities (tests).
    std::string extra_ca_file = {};
    // Called once before the body, with the announced length when there is one.
    std::function<void(std::optional<std::uint64_t>)> on_start = {};
    std::function<void(std::size_t)> on_chunk = {};
};

struct Fetched {
    std::string body;
    std::string error;  // empty when the whole body arrived
};

Fetched fetch_https(const std::string& url, const FetchOptions& options);

}  // namespace nolvi::update
