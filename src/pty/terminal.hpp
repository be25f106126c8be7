#pragma once
// The pseudo-terminal layer: one terminal with one child program on it, split
// into the handles a session shares (master, writer, child) and the output
// handle that only its reader thread uses. One implementation per platform
// (terminal_posix.cpp).
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace nolvi::pty {

struct ChildSpec {
    std::vector<std::string> argv;  // argv[0] is looked up on the PATH of the child's environment
    std::string cwd;                // empty: the application's own
    std::string fallback_cwd;       // entered when `cwd` cannot be; empty: none
    std::vector<std::pair<std::string, std::string>> env;  // set over the application's environment
    std::uint16_t rows = 0;
    std::uint16_t cols = 0;
};

// Each handle serialises its own operations; none waits for another.
class Master {
public:
    struct Impl;
    explicit Master(std::unique_ptr<Impl> impl);
    // Closes the terminal: the output ends even while other processes still
    // hold the child's side.
    ~Master();
    // The error's description, empty on success.
    std::string resize(std::uint16_t rows, std::uint16_t cols);
    // While paused nothing is read, so a child that keeps writing blocks once
    // the terminal's buffer is full; nothing is dropped.
    void set_paused(bool paused);

private:
    std::unique_ptr<Impl> impl_;
};

class Writer {
public:
    struct Impl;
    explicit Writer(std::shared_ptr<Impl> impl);
    ~Writer();
    // Passes `bytes` on after any earlier input. What the terminal cannot take
    // at once waits for the reader thread to deliver it, so the caller never
    // blocks on a child that is slow to read. The error's description, empty
    // on success.
    std::string write(std::string_view bytes);

private:
    std::shared_ptr<Impl> impl_;
};

class Child {
public:
    struct Impl;
    explicit Child(std::unique_ptr<Impl> impl);
    // A child released without kill() is hung up the same way.
    ~Child();
    // Hangs up the child's process group, and kills it if it lingers past a
    // short grace. Never blocks, never fails; the child is reaped either way.
    void kill() noexcept;

private:
    std::unique_ptr<Impl> impl_;
};

class Output {
public:
    struct Impl;
    explicit Output(std::unique_ptr<Impl> impl);
    ~Output();
    // Blocks until bytes arrive and returns how many (at most buffer.size());
    // 0 once the output has ended: end of stream, a read error, or the master
    // released.
    std::size_t read(std::span<char> buffer);

private:
    std::unique_ptr<Impl> impl_;
};

// How a child program ended: its exit code, or the signal that ended it.
struct ExitStatus {
    int code = 0;
    int signal = 0;  // 0 when it exited by itself
};

// Set once the child has been reaped; the output's reader asks it when the
// output has ended.
class ExitWatch {
public:
    void set(ExitStatus status);
    // The status, waiting up to `timeout` for the child to be reaped; nullopt
    // when it is still running then (a child that closed the terminal early).
    std::optional<ExitStatus> wait_for(std::chrono::milliseconds timeout);

private:
    std::mutex mutex_;
    std::condition_variable reaped_;
    std::optional<ExitStatus> status_;
};

struct Terminal {
    std::shared_ptr<Master> master;
    std::shared_ptr<Writer> writer;
    std::shared_ptr<Child> child;
    std::unique_ptr<Output> output;
    std::shared_ptr<ExitWatch> exit;
};

enum class OpenStep { open_terminal, spawn, take_writer, clone_reader };

struct OpenError {
    OpenStep step;
    std::string reason;  // the operating system's description
};

// Nothing is left running on failure: a child started before a later step
// failed is hung up with its terminal.
std::variant<Terminal, OpenError> open_terminal(const ChildSpec& spec);

// The user's login shell: $SHELL when it names an executable, else the
// account's shell, else "/bin/sh".
std::string default_shell();

}  // namespace nolvi::pty
