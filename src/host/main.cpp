// nolvi-host: the user's session host. Started by the window when none runs;
// `--stdio` serves one client on standard input and output (a window on
// another machine, through ssh), starting the host when needed.
#include "build_info.hpp"
#include "host/connect.hpp"
#include "host/files_module.hpp"
#include "host/server.hpp"
#include "host/stream.hpp"
#include "platform/login_env.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>

namespace {

using namespace nolvi;

// A test build of an older host reports another version.
#ifdef NOLVI_HOST_VERSION
constexpr const char* version = NOLVI_HOST_VERSION;
#else
constexpr const char* version = build_info::version;
#endif

void print_help() {
    std::printf(
        "nolvi-host %s\n"
        "The session host of Nolvi: keeps the user's terminal sessions running while no window shows them.\n\n"
        "Usage: nolvi-host [options]\n\n"
        "  --stdio        serve one client on standard input and output, starting the host when none runs\n"
        "  --help         print this help and exit\n"
        "  --version      print the version and exit\n\n"
        "Started by Nolvi itself with:\n"
        "  --ready-fd=N   report on descriptor N once serving\n"
        "  --take-over    take the sessions of the host of another version that serves now\n"
        "  --login-path   give sessions the PATH of the user's login shell\n",
        version);
}

// The bytes of one side to the other until either ends.
int relay(int socket) {
    char buffer[64 * 1024];
    pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {socket, POLLIN, 0}};
    for (;;) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return 1;
        }
        if (fds[0].revents) {
            ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
            if (n <= 0) {
                // The client is done: the host answers what it asked, then closes.
                ::shutdown(socket, SHUT_WR);
                fds[0].fd = -1;
            } else if (!host::write_all(socket, {buffer, static_cast<std::size_t>(n)})) {
                return 1;
            }
        }
        if (fds[1].revents) {
            ssize_t n = ::read(socket, buffer, sizeof buffer);
            if (n <= 0) return 0;
            if (!host::write_all(STDOUT_FILENO, {buffer, static_cast<std::size_t>(n)})) return 1;
        }
    }
}

int serve_stdio() {
    std::error_code ignored;
    auto self = std::filesystem::read_symlink("/proc/self/exe", ignored).string();
    // The probe keeps the host from ending while the client's own connection
    // is made; the client then says its own hello.
    auto probe = host::attach_to_host(self, "nolvi-host --stdio", version, {"--login-path"});
    if (!probe.attached) {
        std::fprintf(stderr, "nolvi-host: %s\n", probe.error.c_str());
        return 1;
    }
    int error = 0;
    auto connection = host::connect_socket(host::host_place().socket(), error);
    probe.attached.reset();
    if (!connection) {
        std::fprintf(stderr, "nolvi-host: failed to reach the session host: %s\n", std::strerror(error));
        return 1;
    }
    return relay(connection.get());
}

int serve_host(int argc, char** argv) {
    host::ServerOptions options;
    options.version = version;
    bool login_path = false;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg.starts_with("--ready-fd=")) options.ready_fd = std::atoi(argv[i] + 11);
        else if (arg == "--take-over") options.take_over = true;
        else if (arg == "--login-path") login_path = true;
        else {
            std::fprintf(stderr, "nolvi-host: unknown option %s (see --help)\n", argv[i]);
            return 2;
        }
    }
    std::error_code ignored;
    auto self = std::filesystem::read_symlink("/proc/self/exe", ignored);
    options.files_module = (self.parent_path() / host::files_module_name).string();
    options.place = host::host_place();
    if (!options.place.error.empty()) {
        std::fprintf(stderr, "nolvi-host: %s\n", options.place.error.c_str());
        if (options.ready_fd >= 0) host::write_all(options.ready_fd, "error: " + options.place.error + "\n");
        return 1;
    }
    // The host has no terminal: what it has to say goes to a log beside its socket.
    if (options.ready_fd >= 0) {
        int log = ::open(options.place.log().c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
        struct stat st {};
        if (log >= 0 && ::fstat(log, &st) == 0 && st.st_size > (1 << 20)) [[maybe_unused]] int kept = ::ftruncate(log, 0);
        if (log >= 0) {
            ::dup2(log, STDERR_FILENO);
            ::close(log);
        }
    }
    // Stopping is read from a signalfd by the main loop, so no thread may
    // take these signals; a peer that goes away is an error on its write.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTERM);
    sigaddset(&stop, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);
    ::signal(SIGPIPE, SIG_IGN);
    ::signal(SIGHUP, SIG_IGN);
    if (login_path) platform::start_reading_login_path();
    return host::serve(options);
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            print_help();
            return 0;
        }
        if (arg == "--version" || arg == "-V") {
            std::printf("nolvi-host %s\n", version);
            return 0;
        }
        if (arg == "--stdio") return serve_stdio();
    }
    return serve_host(argc, argv);
}
