#include "agent/hook_watch.hpp"

#include "agent/pane_files.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <set>
#include <thread>

namespace nolvi::agent {

// One inotify descriptor and the thread that reads it; a pipe wakes the
// thread to stop.
struct HookWatch::Thread {
    std::string folder;
    int inotify = -1;
    int wake[2] = {-1, -1};
    std::thread reader;

    ~Thread() {
        if (reader.joinable()) {
            char stop = 0;
            [[maybe_unused]] auto n = ::write(wake[1], &stop, 1);
            reader.join();
        }
        for (int fd : {inotify, wake[0], wake[1]})
            if (fd >= 0) ::close(fd);
    }

    void run(bridge::EventSink& events) {
        alignas(inotify_event) char buffer[16384];
        for (;;) {
            pollfd fds[] = {{inotify, POLLIN, 0}, {wake[0], POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR) continue;
                return;
            }
            if (fds[1].revents) return;
            ssize_t n = ::read(inotify, buffer, sizeof buffer);
            if (n <= 0) {
                if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
                return;
            }
            // One event per pane for a whole batch: a hook run writes two or
            // three files, and each event reads them all afresh.
            std::set<std::string> panes;
            for (char* p = buffer; p < buffer + n;) {
                auto* event = reinterpret_cast<inotify_event*>(p);
                if (event->len > 0)
                    if (auto pane = pane_of_file(event->name)) panes.insert(*pane);
                p += sizeof(inotify_event) + event->len;
            }
            for (const auto& pane : panes) events.emit({"pane:state", read_pane_state(pane).dump()});
        }
    }
};

HookWatch::HookWatch(bridge::EventSink& events) : events_(events) {}

HookWatch::~HookWatch() = default;

std::optional<std::string> HookWatch::watch(const std::string& folder) {
    if (thread_ && thread_->folder == folder) return std::nullopt;
    thread_.reset();
    auto next = std::make_unique<Thread>();
    next->folder = folder;
    next->inotify = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (next->inotify < 0 || ::pipe2(next->wake, O_CLOEXEC) != 0) return std::strerror(errno);
    // Atomic writes arrive as renames; files written in place as closes.
    if (::inotify_add_watch(next->inotify, folder.c_str(), IN_MOVED_TO | IN_CLOSE_WRITE | IN_DELETE) < 0)
        return std::strerror(errno);
    next->reader = std::thread([watcher = next.get(), &events = events_] { watcher->run(events); });
    thread_ = std::move(next);
    return std::nullopt;
}

}  // namespace nolvi::agent
