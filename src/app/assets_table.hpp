#pragma once
#include <cstddef>

namespace nolvi::app {

// One compressed interface file; the generated table ends with a null path.
struct EmbeddedFile {
    const char* path;
    const unsigned char* data;
    std::size_t size;
    std::size_t raw_size;
};

extern const EmbeddedFile embedded_files[];

}  // namespace nolvi::app
