/*
 * Finds Claude Code's transcript store under the profile folder, lists its directories, reads
 * files into one reusable buffer, and runs indexed work on several threads while handing results
 * on in index order. enumerate_transcripts walks two levels, project directories and then their
 * .jsonl files, and sorts them newest first. FileReader keeps one growing buffer, so each view it
 * returns lasts only until its next read or its destruction. run_in_order calls `work` on up to
 * `threads` threads but calls `done` on the calling thread only, for 0, 1, 2 and so on; the first
 * exception stops the handing out of indices and is rethrown once every helper has joined.
 */
#include "history/store.hpp"

#include "history/history.hpp"
#include "history/text.hpp"
#include "platform/folders.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_set>

namespace nolvi::history::detail {

std::optional<std::string> transcript_store() {
    auto profile = platform::profile_folder();
    if (!profile) return std::nullopt;
    return *profile + "/.claude/projects";
}

bool has_jsonl_extension(std::string_view name) {
    std::size_t dot = name.rfind('.');
    // `dot != 0` refuses a bare ".jsonl", and the match is case-sensitive, so "a.JSONL" fails.
    return dot != std::string_view::npos && dot != 0 && name.substr(dot + 1) == "jsonl";
}

bool list_dir(const std::string& dir, unsigned want, std::vector<DirEntry>& out) {
    // The deleter closes the directory on every return.
    std::unique_ptr<DIR, int (*)(DIR*)> d(opendir(dir.c_str()), closedir);
    if (!d) return false;
    int fd = dirfd(d.get());
    while (dirent* e = readdir(d.get())) {
        std::string_view name = e->d_name;
        if (name == "." || name == "..") continue;
        DirEntry entry{std::string(name)};
        struct stat st;
        // The times are those of a link itself, not its target; an entry whose stat fails is still
        // listed with mtime 0.
        if ((want & Want::times) && fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0)
            entry.mtime_ns = std::int64_t(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
        if ((want & Want::kinds) && e->d_type == DT_DIR) entry.is_dir = true;
        else if ((want & Want::kinds) && (e->d_type == DT_LNK || e->d_type == DT_UNKNOWN))
            entry.is_dir = fstatat(fd, e->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
        out.push_back(std::move(entry));
    }
    // True even when the directory held nothing besides "." and "..".
    return true;
}

FileReader::~FileReader() { std::free(data_); }

std::optional<std::string_view> FileReader::read(const std::string& path, std::uint64_t limit) {
    // Non-blocking so that a FIFO planted among the transcripts cannot stall
    // a scan; anything but a regular file is refused below.
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    struct FdCloser {
        int fd;
        ~FdCloser() { close(fd); }
    } closer{fd};
    struct stat st;
    // The limit is exclusive, so a file of exactly `limit` bytes is refused.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || std::uint64_t(st.st_size) >= limit) return std::nullopt;
    std::size_t size = std::size_t(st.st_size);
    // The buffer only grows, and always keeps `padding` spare bytes past the content.
    if (size + padding > capacity_) {
        char* grown = static_cast<char*>(std::realloc(data_, size + padding));
        if (!grown) return std::nullopt;
        data_ = grown;
        capacity_ = size + padding;
    }
    // A file still being appended to is read as far as it was when opened.
    std::size_t done = 0;
    while (done < size) {
        ssize_t n = ::read(fd, data_ + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        // A file that shrank after fstat ends early and yields the shorter content.
        if (n == 0) break;
        done += std::size_t(n);
    }
    // The `padding` bytes after the view are zeroed on every read.
    std::fill(data_ + done, data_ + done + padding, '\0');
    return std::string_view(data_, done);
}

void list_side_files(const std::string& session_folder, std::vector<std::string>& out) {
    std::string subagents = session_folder + "/subagents";
    std::vector<DirEntry> files;
    // A value of 0 asks for names only; a missing subagents folder adds nothing.
    if (!list_dir(subagents, 0, files)) return;
    for (const auto& file : files) {
        if (has_jsonl_extension(file.name)) out.push_back(subagents + "/" + file.name);
        else if (file.name == "model-calls") out.push_back(subagents + "/model-calls/calls.jsonl.record");
    }
}

std::vector<Transcript> enumerate_transcripts() {
    std::vector<Transcript> all;
    auto store = transcript_store();
    std::vector<DirEntry> projects;
    if (!store || !list_dir(*store, Want::kinds, projects)) return all;
    std::vector<DirEntry> files;
    std::unordered_set<std::string_view> folders;
    for (const auto& project : projects) {
        if (!project.is_dir) continue;
        std::string dir = *store + "/" + project.name;
        files.clear();
        if (!list_dir(dir, Want::times | Want::kinds, files)) continue;
        std::string project_dir = lossy_utf8(project.name);
        folders.clear();
        for (const auto& file : files)
            if (file.is_dir) folders.insert(file.name);
        for (auto& file : files) {
            if (!has_jsonl_extension(file.name) || is_subagent_transcript(file.name)) continue;
            std::string_view stem = stem_of_jsonl(file.name);
            // A stem that is not valid UTF-8 gives an empty id; the last field tells whether a
            // folder of the same stem sits beside the file.
            all.push_back({dir + "/" + file.name, project_dir, valid_utf8(stem) ? std::string(stem) : std::string(),
                           file.mtime_ns, folders.contains(stem)});
        }
    }
    // Stable, so files with equal times keep their listing order.
    std::stable_sort(all.begin(), all.end(), [](const Transcript& a, const Transcript& b) { return a.mtime_ns > b.mtime_ns; });
    return all;
}

void run_in_order(std::size_t count, std::size_t threads,
                  const std::function<void(std::size_t i, std::size_t thread)>& work,
                  const std::function<void(std::size_t i)>& done) {
    // Every thread claims indices from here; setting it to `count` makes each later claim fail.
    std::atomic<std::size_t> next{0};
    std::mutex mutex;
    std::condition_variable finished_one;
    std::vector<char> finished(count);  // guarded by `mutex`, as is `failure`
    std::exception_ptr failure;
    auto stop = [&](std::exception_ptr e) {
        std::lock_guard guard(mutex);
        if (!failure) failure = e;
        next = count;
        finished_one.notify_all();
    };
    // Works on the next index left; false when there is none.
    auto work_one = [&](std::size_t thread) {
        // The counter may pass `count`; such claims are dropped.
        std::size_t i = next++;
        if (i >= count) return false;
        try {
            work(i, thread);
        } catch (...) {
            stop(std::current_exception());
            return false;
        }
        std::lock_guard guard(mutex);
        finished[i] = 1;
        finished_one.notify_all();
        return true;
    };
    std::vector<std::thread> helpers;
    try {
        // The caller is thread 0, so at most min(threads, count) − 1 helpers start; if one cannot
        // be created, no further helpers are started and the rest of the work runs on the threads
        // already going.
        for (std::size_t thread = 1; thread < std::min(threads, count); ++thread) {
            try {
                helpers.emplace_back([&work_one, thread] {
                    while (work_one(thread)) {}
                });
            } catch (const std::system_error&) {
                break;
            }
        }
        // This thread hands on what is finished in order, and works while
        // the next in order is not.
        std::size_t next_in_order = 0;
        std::unique_lock lock(mutex);
        // After a failure the loop stops, so indices finished later never reach `done`.
        while (next_in_order < count && !failure) {
            if (finished[next_in_order]) {
                lock.unlock();
                done(next_in_order++);
                lock.lock();
                continue;
            }
            lock.unlock();
            // The caller works whenever the next in order is unfinished, so with one thread
            // everything runs here.
            bool worked = work_one(0);
            lock.lock();
            // Waits only when nothing is left to claim; a finished index or a failure wakes it.
            if (!worked) finished_one.wait(lock, [&] { return failure || finished[next_in_order]; });
        }
    } catch (...) {
        // An exception from `done` stops the helpers through the same path.
        stop(std::current_exception());
    }
    for (auto& helper : helpers) helper.join();
    // Rethrown only after every helper has joined, since they use this function's locals.
    if (failure) std::rethrow_exception(failure);
}

}  // namespace nolvi::history::detail

namespace nolvi::history {

// hardware_concurrency may return 0; the clamp keeps the count between 1 and 4.
std::size_t scan_threads() { return std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 4); }

}  // namespace nolvi::history
