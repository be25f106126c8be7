#include "platform/files.hpp"

#include "platform/descriptor.hpp"
#include "platform/utf8.hpp"
#include "platform/uuid.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace nolvi::platform {

namespace {

// A path with a NUL byte inside would silently name a shorter one.
bool usable(const std::string& path) { return path.find('\0') == std::string::npos; }

int write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return 0;
}

std::string folder_of(const std::string& path) {
    auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// Flushes the folder entry of a rename. Some file systems cannot sync a
// folder at all; the rename is then as durable as they make it.
int sync_folder(const std::string& folder) {
    Descriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() < 0) return errno;
    if (::fsync(dir.get()) != 0 && errno != EINVAL && errno != ENOTSUP) return errno;
    return 0;
}

}  // namespace

FileRead read_bytes(const std::string& path) {
    if (!usable(path)) return {std::nullopt, os_error(EINVAL)};
    // Non-blocking so that a named pipe in a file's place cannot hang the
    // caller; regular files ignore the flag.
    Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0) return {std::nullopt, os_error(errno)};
    std::string content;
    struct stat info {};
    if (::fstat(fd.get(), &info) == 0 && S_ISREG(info.st_mode)) content.reserve(static_cast<std::size_t>(info.st_size));
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            return {std::nullopt, os_error(errno)};
        }
        if (n == 0) break;
        content.append(buffer, static_cast<std::size_t>(n));
    }
    return {std::move(content), {}};
}

FileRead read_utf8(const std::string& path) {
    FileRead read = read_bytes(path);
    if (read.content && !is_utf8(*read.content)) return {std::nullopt, "stream did not contain valid UTF-8"};
    return read;
}

std::optional<std::string> write_in_place(const std::string& path, std::string_view bytes) {
    if (!usable(path)) return os_error(EINVAL);
    Descriptor fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (fd.get() < 0) return os_error(errno);
    if (int e = write_all(fd.get(), bytes)) return os_error(e);
    if (fd.close() != 0) return os_error(errno);
    return std::nullopt;
}

std::optional<std::string> write_atomic(const std::string& path, std::string_view bytes) {
    if (!usable(path)) return os_error(EINVAL);
    // Renaming over a link would replace the link, not the file it names.
    std::string target = path;
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
        if (char* real = ::realpath(path.c_str(), nullptr)) {
            target = real;
            std::free(real);
        }
    }
    bool existed = ::stat(target.c_str(), &info) == 0;

    const std::string temp = target + ".tmp-" + random_uuid_v4();
    Descriptor fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (fd.get() < 0) return os_error(errno);
    auto fail = [&temp](int code) -> std::optional<std::string> {
        ::unlink(temp.c_str());
        return os_error(code);
    };
    // The replacement keeps the permissions the user gave the old file.
    if (existed && S_ISREG(info.st_mode) && ::fchmod(fd.get(), info.st_mode & 07777) != 0) return fail(errno);
    if (int e = write_all(fd.get(), bytes)) return fail(e);
    if (::fsync(fd.get()) != 0) return fail(errno);
    if (fd.close() != 0) return fail(errno);
    if (::rename(temp.c_str(), target.c_str()) != 0) return fail(errno);
    if (int e = sync_folder(folder_of(target))) return os_error(e);
    return std::nullopt;
}

std::string join_path(std::string_view folder, std::string_view name) {
    if (name.starts_with('/') || folder.empty()) return std::string(name);
    std::string out(folder);
    if (!out.ends_with('/')) out += '/';
    return out.append(name);
}

}  // namespace nolvi::platform
