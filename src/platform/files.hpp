#pragma once
// Whole-file reads and writes with the operating system's description of any
// failure.
#include <optional>
#include <string>
#include <string_view>

namespace nolvi::platform {

// A file's whole content, or why it could not be had.
struct FileRead {
    std::optional<std::string> content;
    std::string error;  // the OS description when there is no content
};

// The bytes as they are.
FileRead read_bytes(const std::string& path);
// The bytes, which must be valid UTF-8.
FileRead read_utf8(const std::string& path);

// Creates or truncates the file and writes the bytes in place. Answers the OS
// description of a failure.
std::optional<std::string> write_in_place(const std::string& path, std::string_view bytes);

// Replaces the file so that a reader, even after a crash or a power cut, finds
// either the old content or the new, never a mix: a temporary file in the same
// folder is written and flushed, renamed over the target, and the folder is
// flushed. A symbolic link at the path is followed. Answers the OS
// description of a failure; the target is then unchanged, unless only the
// final flush of the folder failed.
std::optional<std::string> write_atomic(const std::string& path, std::string_view bytes);

// `name` appended to `folder` with one separator between them; an absolute
// `name` stands alone and an empty `folder` adds nothing.
std::string join_path(std::string_view folder, std::string_view name);

}  // namespace nolvi::platform
