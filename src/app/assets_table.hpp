#pragma once
#include <cstddef>

namespace nolvi::app {

// One compressed file; the generated tables end with a null path.
struct EmbeddedFile {
    const char* path;
    const unsigned char* data;
    std::size_t size;
    std::size_t raw_size;
};

extern const EmbeddedFile embedded_files[];   // the interface
extern const EmbeddedFile packaging_table[];  // the desktop entry and icons (packaging/share)
extern const EmbeddedFile helper_table[];     // the session host, its module, the hook program

}  // namespace nolvi::app
