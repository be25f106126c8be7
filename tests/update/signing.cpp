/*
 * Helpers for tests that need minisign material. run spawns a program found on PATH with extra
 * environment entries, collects its standard output and error together, and returns its exit
 * status. make_key_pair and sign drive the minisign tool through run and return file paths or
 * Base64 text, throwing with the tool's output when it fails. read_file and write_file move whole
 * files as bytes.
 */
#include "signing.hpp"

#include "platform/base64.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

// The process environment, which run copies as the base of each child's environment.
extern char** environ;

namespace nolvi::test {

Run run(const std::vector<std::string>& argv, const std::vector<std::string>& extra_env) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    // With extra_env {"A=1"} and an inherited A=2, the child receives both entries with A=1 first,
    // so lookups in the child see 1.
    env.insert(env.begin(), extra_env.begin(), extra_env.end());  // first match wins
    std::vector<char*> args, envp;
    // These pointers point into argv and env, which outlive the spawn. Both arrays end with the
    // null entry that posix_spawnp requires.
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    args.push_back(nullptr);
    envp.push_back(nullptr);

    int pipe_fds[2];
    // O_CLOEXEC keeps both pipe ends out of the child except where dup2 copies the write end onto
    // descriptors 1 and 2, so the child holds no stray descriptor.
    if (pipe2(pipe_fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 2);
    // Standard input comes from /dev/null, so a tool that asks for input reads end of file instead
    // of waiting.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    pid_t pid = -1;
    int error = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent must close its write end before reading; otherwise read would never see end of
    // file after the child exits.
    close(pipe_fds[1]);
    Run result;
    // When spawning fails, status stays -1 and output carries the message.
    if (error != 0) {
        close(pipe_fds[0]);
        result.output = "cannot run " + argv[0];
        return result;
    }
    char buf[4096];
    // Reads until end of file, which comes once every holder of the write end has closed it.
    for (ssize_t n; (n = read(pipe_fds[0], buf, sizeof buf)) > 0;) result.output.append(buf, static_cast<std::size_t>(n));
    close(pipe_fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // A death by signal maps to 128 plus the signal number, as shells report it: SIGTERM (15)
    // gives 143.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    // One bulk copy: the tests read whole programs, and a byte-at-a-time read
    // of one takes seconds in a sanitized build.
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return std::move(bytes).str();
}

void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    // The stream state is checked after writing, so an unopenable path and a failed write both
    // throw.
    if (!out) throw std::runtime_error("cannot write " + path);
}

KeyPair make_key_pair(const std::string& folder, const std::string& name) {
    KeyPair key{folder + "/" + name + ".pub", folder + "/" + name + ".key"};
    // -W makes the secret key without a password and -f overwrites existing files, so no prompt
    // can block the run.
    auto made = run({"minisign", "-G", "-W", "-f", "-p", key.public_file, "-s", key.secret_file});
    if (made.status != 0) throw std::runtime_error("minisign -G failed: " + made.output);
    return key;
}

std::string sign(const KeyPair& key, const std::string& file, bool legacy) {
    // Each form gets its own file name, so signing one file in both forms keeps both signatures.
    std::string signature = file + (legacy ? ".legacy.minisig" : ".minisig");
    std::vector<std::string> argv{"minisign", "-S", "-W", "-s", key.secret_file, "-m", file, "-x", signature};
    // -l asks minisign for the legacy form.
    if (legacy) argv.push_back("-l");
    auto signed_ = run(argv);
    if (signed_.status != 0) throw std::runtime_error("minisign -S failed: " + signed_.output);
    return platform::base64_encode(read_file(signature));
}

}  // namespace nolvi::test
