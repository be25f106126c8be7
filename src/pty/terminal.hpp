#pragma once
// The pseudo-terminal layer: one terminal with one child program on it, split
// into the handles a session shares (master, writer, child) and the output
// handle that only its reader thread uses. One implementation per platform
// (terminal_posix.cpp).
#include "platform/descriptor.hpp"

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
    // While suspended the reader stops at once: its read() answers 0 without
    // the output having ended, and no byte waiting in the terminal is taken,
    // so that the terminal can move to another process whole.
    void set_suspended(bool suspended);
    // Another descriptor of the master, for passing to another process.
    platform::Descriptor duplicate() const;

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
    int pid() const;
    // Another descriptor of the process (a pidfd), for passing to another
    // process.
    platform::Descriptor duplicate_handle() const;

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
    // released; also 0, with suspended() true, when the master suspended it.
    std::size_t read(std::span<char> buffer);
    // What else is there already, without waiting: 0 when nothing is (or the
    // reader may not read now); the next read() says whether the output ended.
    std::size_t read_more(std::span<char> buffer);
    bool suspended() const;

private:
    std::unique_ptr<Impl> impl_;
};

// How a child program ended: its exit code, or the signal that ended it.
struct ExitStatus {
    int code = 0;
    int signal = 0;  // 0 when it exited by itself
};

// Set once the child has ended; the output's reader asks it when the output
// has ended.
class ExitWatch {
public:
    // nullopt: ended, but reaped by another process (a host that handed the
    // session over), so how is not known.
    void set(std::optional<ExitStatus> status);
    // The status, waiting up to `timeout` for the child to end; nullopt when
    // it is still running then (a child that closed the terminal early) or
    // ended unknown.
    std::optional<ExitStatus> wait_for(std::chrono::milliseconds timeout);

private:
    std::mutex mutex_;
    std::condition_variable reaped_;
    bool ended_ = false;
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

// Takes over a terminal another process started (a host handing its sessions
// over): its master side, and the process on it as a pid and a pidfd. The
// process is watched and hung up as one of ours, though another process
// reaps it.
std::variant<Terminal, OpenError> adopt_terminal(platform::Descriptor master, int pid, platform::Descriptor process);

// The user's login shell: $SHELL when it names an executable, else the
// account's shell, else "/bin/sh".
std::string default_shell();

}  // namespace nolvi::pty
