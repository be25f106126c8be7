/*
 * Builds the program search path given to children on POSIX and on Windows, and the Windows
 * command line that starts a child. Both search paths go through join, which skips entries whose
 * base is unset or empty and puts a fixed suffix after each base. The command line passes every
 * argument through quote_windows_argument.
 */
#include "pty/child_setup.hpp"

#include <string_view>

namespace nolvi::pty {

namespace {

struct Entry {
    std::optional<std::string> base;
    std::string_view suffix;
};

std::string join(const std::vector<Entry>& entries, char separator) {
    std::string out;
    for (const auto& entry : entries) {
        // A missing profile drops all its per-user folders at once, and an unset PATH adds
        // nothing, so no empty element appears.
        if (!entry.base || entry.base->empty()) continue;
        if (!out.empty()) out.push_back(separator);
        out += *entry.base;
        out += entry.suffix;
    }
    return out;
}

bool ends_with_program_extension(const std::string& command) {
    // Fewer than four characters cannot hold an extension; ASCII is lower-cased, so PROGRAM.EXE
    // counts too.
    if (command.size() < 4) return false;
    std::string tail = command.substr(command.size() - 4);
    for (char& c : tail)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return tail == ".exe" || tail == ".com";
}

// Backslashes are literal except before a quote, so a run of them is doubled
// where a quote (escaped or closing) follows.
std::string quote_windows_argument(const std::string& arg) {
    // An argument without white space or quotes goes as it is; an empty one still needs a pair of
    // quotes to survive as an argument.
    if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string::npos) return arg;
    std::string out = "\"";
    std::size_t i = 0;
    for (;;) {
        std::size_t backslashes = 0;
        while (i < arg.size() && arg[i] == '\\') {
            ++i;
            ++backslashes;
        }
        if (i == arg.size()) {
            out.append(backslashes * 2, '\\');
            break;
        }
        if (arg[i] == '"') {
            // Before a quote, n backslashes become 2n+1, so each one is kept and the quote is
            // escaped: say "hi" becomes "say \"hi\"".
            out.append(backslashes * 2 + 1, '\\');
        } else {
            out.append(backslashes, '\\');
        }
        out.push_back(arg[i++]);
    }
    out.push_back('"');
    return out;
}

}  // namespace

std::string posix_extended_path(const std::optional<std::string>& profile, const EnvLookup& env) {
    return join({{profile, "/.local/bin"},
                 {profile, "/.npm-global/bin"},
                 {profile, "/.bun/bin"},
                 {profile, "/.cargo/bin"},
                 {profile, "/.claude/local"},
                 {std::string("/usr/local/bin"), ""},
                 {env("PATH"), ""}},
                ':');
}

std::string windows_extended_path(const std::optional<std::string>& profile, const EnvLookup& env) {
    auto local = env("LOCALAPPDATA");
    return join({{env("APPDATA"), "\\npm"},
                 {local, "\\Programs\\nodejs"},
                 {local, "\\Microsoft\\WindowsApps"},
                 {profile, "\\.cargo\\bin"},
                 {profile, "\\AppData\\Roaming\\npm"},
                 {profile, "\\AppData\\Local\\Programs\\nodejs"},
                 {env("ProgramFiles"), "\\nodejs"},
                 {env("ProgramFiles(x86)"), "\\nodejs"},
                 {env("PATH"), ""}},
                ';');
}

std::string build_command_line(const std::string& command, const std::vector<std::string>& args) {
    std::vector<std::string> argv;
    if (!ends_with_program_extension(command)) {
        argv.push_back("cmd.exe");
        argv.push_back("/c");
    }
    argv.push_back(command);
    argv.insert(argv.end(), args.begin(), args.end());
    std::string line;
    for (const auto& arg : argv) {
        if (!line.empty()) line.push_back(' ');
        line += quote_windows_argument(arg);
    }
    return line;
}

}  // namespace nolvi::pty
