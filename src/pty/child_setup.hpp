#pragma once
// What every child gets besides its own arguments: the program search path
// and, for the Windows layer, the command line it is started with.
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace nolvi::pty {

// Reads one variable of the application's environment; nullopt when unset.
using EnvLookup = std::function<std::optional<std::string>(const std::string& name)>;

// The folders where per-user installers put programs (npm, bun, cargo, the
// Claude Code launcher), then /usr/local/bin, then the application's own PATH,
// joined with ":". A folder is left out when what it is built from is unset or
// empty; duplicates stay.
std::string posix_extended_path(const std::optional<std::string>& profile, const EnvLookup& env);

// The same idea for Windows: npm and Node.js folders, WindowsApps and cargo,
// then the application's PATH, joined with ";".
std::string windows_extended_path(const std::optional<std::string>& profile, const EnvLookup& env);

// The Windows command line for `command` and `args`: a program named *.exe or
// *.com is started directly, anything else through "cmd.exe /c" so that the
// interpreter resolves batch-file launchers; arguments quoted so that
// CommandLineToArgvW gives them back unchanged.
std::string build_command_line(const std::string& command, const std::vector<std::string>& args);

}  // namespace nolvi::pty
