#include "app/catalogue.hpp"
#include "app/config.hpp"
#include "app/user_install.hpp"
#include "app/window.hpp"
#include "build_info.hpp"
#include "bridge/headless.hpp"
#include "host/file_catalogue.hpp"
#include "host/link.hpp"
#include "remote/machines.hpp"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string_view>

namespace {

void print_help() {
    std::printf(
        "%s %s\n%s\n\n"
        "Usage: nolvi [options]\n\n"
        "  --headless     serve the command bridge as JSON lines on stdin/stdout, no window\n"
        "  --machine DEST   with --headless: run the sessions, and read the history, on DEST\n"
        "                 (user@host or a Host of ~/.ssh/config) through its session host,\n"
        "                 reached with ssh\n"
        "  --automation   allow WebDriver to control the window (for tests)\n"
        "  --install-user   install this program for the current user (~/.local/bin, menu entry, icons)\n"
        "  --uninstall-user remove what --install-user wrote\n"
        "  --help         print this help and exit\n"
        "  --version      print the version and exit\n",
        nolvi::app::config::product_name, nolvi::build_info::version, nolvi::app::config::description);
}

// The session host beside this program: the one the window starts here, and
// the one copied to a machine that lacks it.
std::string host_program() {
    std::error_code ignored;
    auto folder = std::filesystem::read_symlink("/proc/self/exe", ignored).parent_path();
    nolvi::app::refresh_session_host(folder.string());
    return (folder / "nolvi-host").string();
}

// The window's sessions live in the session host, here or on other machines.
void attach_to_sessions(nolvi::bridge::Dispatcher& dispatcher, nolvi::bridge::EventSink& events) {
    auto program = host_program();
    // Started from a desktop menu, the app never saw what the user's shell
    // start-up files put on PATH; children need it to find their programs.
    std::vector<std::string> args;
    if (!isatty(STDIN_FILENO)) args.push_back("--login-path");
    // Both live until the process ends, as the dispatcher that calls them.
    static auto& host = *new nolvi::host::LocalHost(program, std::move(args), events);
    static auto& machines = *new nolvi::remote::Machines(events, program);
    // This computer's files are read here, by their own catalogue's jobs.
    static auto& files = *new nolvi::bridge::Dispatcher;
    nolvi::host::add_file_commands(files);
    machines.add_commands(
        dispatcher,
        [](std::string_view cmd, const nolvi::bridge::Json& args, nolvi::bridge::Reply reply) {
            host.call(cmd, args, std::move(reply));
        },
        [](std::string_view cmd, const nolvi::bridge::Json& args, nolvi::bridge::Reply reply) {
            files.dispatch(cmd, {args, false}, std::move(reply));
        });
    nolvi::app::add_window_commands(dispatcher, events);
    // Early, so that the page's first calls find the host ready; a failure
    // is told to each call and tried again at the next.
    (void)host.attach();
}

// `nolvi --headless --machine DEST`: the commands of sessions and of files run on DEST.
int serve_machine(const std::string& destination) {
    static auto& dispatcher = *new nolvi::bridge::Dispatcher;
    static auto& events = *new nolvi::bridge::EventQueue;
    static auto& machines = *new nolvi::remote::Machines(events, host_program());
    if (auto refused = machines.add(destination)) {
        std::fprintf(stderr, "nolvi: %s\n", refused->c_str());
        return 2;
    }
    auto on_destination = [destination](std::string_view cmd, const nolvi::bridge::Json& args,
                                        nolvi::bridge::Reply reply) {
        machines.call(destination, cmd, args, std::move(reply));
    };
    machines.add_commands(dispatcher, on_destination, on_destination);
    nolvi::app::add_window_commands(dispatcher, events);
    nolvi::bridge::serve_json_lines(dispatcher, events, std::cin, stdout);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    bool headless = false;
    bool automation = false;
    std::string machine;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            print_help();
            return 0;
        }
        if (arg == "--version" || arg == "-V") {
            std::printf("%s %s\n", nolvi::app::config::product_name, nolvi::build_info::version);
            return 0;
        }
        if (arg == "--install-user") return nolvi::app::install_for_user();
        if (arg == "--uninstall-user") return nolvi::app::uninstall_for_user();
        if (arg == "--headless") headless = true;
        else if (arg == "--automation") automation = true;
        else if (arg == "--machine" && i + 1 < argc) machine = argv[++i];
    }

    if (headless && !machine.empty()) return serve_machine(machine);
    if (headless) {
        // Both live until the process ends: reader threads of sessions still
        // running at exit may hold the queue.
        static auto& dispatcher = *new nolvi::bridge::Dispatcher;
        static auto& events = *new nolvi::bridge::EventQueue;
        nolvi::app::build_catalogue(dispatcher, events);
        nolvi::bridge::serve_json_lines(dispatcher, events, std::cin, stdout);
        return 0;
    }
    nolvi::app::WindowOptions options;
    options.automation = automation;
    options.catalogue = attach_to_sessions;
    return nolvi::app::run_window(argc, argv, options);
}
