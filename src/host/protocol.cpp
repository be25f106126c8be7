/*
 * Writes and reads the hello line and picks the host's private folder. hello_line adds pid and
 * take_over only when set, and err beside hello only when non-empty; read_hello needs only an
 * integer protocol and defaults the rest to empty, zero or false. host_place chooses a folder,
 * checks it with private_folder and the socket path's length, and leaves the first failure in
 * error.
 */
#include "host/protocol.hpp"

#include "bridge/lines.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace nolvi::host {

using bridge::Json;

std::string hello_line(const Hello& hello) {
    Json body{{"protocol", hello.protocol}, {"program", hello.program}, {"version", hello.version}};
    // A pid of 0 stands for none, so a client's hello carries no pid.
    if (hello.pid) body["pid"] = hello.pid;
    if (hello.take_over) body["take_over"] = true;
    Json line{{"hello", std::move(body)}};
    if (!hello.error.empty()) line["err"] = hello.error;
    return bridge::to_line(line);
}

std::optional<Hello> read_hello(std::string_view line) {
    Json value = Json::parse(line, nullptr, false);
    // Any line that is not a hello object, such as a request, yields nullopt.
    if (!value.is_object() || !value.contains("hello") || !value["hello"].is_object()) return std::nullopt;
    const Json& body = value["hello"];
    // Protocol is the only field required, so a refusal from a host of any number can still be
    // read.
    if (!body.contains("protocol") || !body["protocol"].is_number_integer()) return std::nullopt;
    Hello hello;
    hello.protocol = body["protocol"].get<int>();
    hello.program = body.value("program", "");
    hello.version = body.value("version", "");
    if (body.contains("pid") && body["pid"].is_number_integer()) hello.pid = body["pid"].get<long>();
    hello.take_over = body.value("take_over", false);
    if (value.contains("err") && value["err"].is_string()) hello.error = value["err"].get<std::string>();
    return hello;
}

namespace {

// Made when missing; then it must be a real folder (not a link) of this user
// that nobody else may enter, or another user could read or replace the socket.
std::string private_folder(const std::string& path) {
    // An existing path is accepted here; the checks below decide whether it may be used.
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return "failed to create " + path + ": " + std::strerror(errno);
    struct stat st {};
    // lstat, not stat, so a link to a folder is seen as a link and refused as not a folder.
    if (::lstat(path.c_str(), &st) != 0) return "failed to inspect " + path + ": " + std::strerror(errno);
    if (!S_ISDIR(st.st_mode)) return "refusing " + path + ": not a folder";
    if (st.st_uid != ::geteuid()) return "refusing " + path + ": owned by another user";
    // Any group or other bit refuses it, so a folder of mode 0750 is rejected.
    if (st.st_mode & 077) return "refusing " + path + ": others may enter it";
    return {};
}

}  // namespace

Place host_place() {
    Place place;
    // A runtime folder given as a relative path is ignored.
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && runtime[0] == '/') {
        place.folder = std::string(runtime) + "/nolvi";
    } else {
        const char* tmp = std::getenv("TMPDIR");
        // With TMPDIR unset and euid 1000 this is /tmp/nolvi-1000.
        place.folder = std::string(tmp && tmp[0] == '/' ? tmp : "/tmp") + "/nolvi-" + std::to_string(::geteuid());
    }
    place.error = private_folder(place.folder);
    // A Unix socket's path has room for 107 bytes.
    if (place.error.empty() && place.socket().size() > 107) place.error = "the socket path is too long: " + place.socket();
    return place;
}

}  // namespace nolvi::host
