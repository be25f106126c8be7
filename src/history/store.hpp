#pragma once
// Where transcripts live and how they are listed and read. Every failure here
// is an empty answer: the files belong to other programs.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace nolvi::history::detail {

// Claude Code's transcript store, <profile>/.claude/projects.
std::optional<std::string> transcript_store();

// A name has the extension "jsonl" (after its last dot, which must not be its
// first character).
bool has_jsonl_extension(std::string_view name);
inline std::string_view stem_of_jsonl(std::string_view name) { return name.substr(0, name.size() - 6); }

struct DirEntry {
    std::string name;
    std::int64_t mtime_ns = 0;  // the entry's own last-write time
    bool is_dir = false;        // following links
};

// What list_dir fills in beside the names (a bit set).
enum Want : unsigned { times = 1, kinds = 2 };
// Appends the entries of `dir` in listing order; false when it cannot be listed.
bool list_dir(const std::string& dir, unsigned want, std::vector<DirEntry>& out);

// Reads files whole, with one read in the usual case, into a buffer reused
// from file to file. The text it answers stays valid until the next read and
// is followed by readable padding, as the JSON parser wants.
class FileReader {
public:
    FileReader() = default;
    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;
    ~FileReader();

    // nullopt when the file cannot be opened or read, is not a regular file,
    // or holds `limit` bytes or more.
    std::optional<std::string_view> read(const std::string& path, std::uint64_t limit = UINT64_MAX);
    // Bytes readable after the text's end.
    static constexpr std::size_t padding = 64;

private:
    char* data_ = nullptr;
    std::size_t capacity_ = 0;
};

// Transcripts at or above this size are left out of the scans.
constexpr std::uint64_t scan_size_limit = 26'214'400;

// Calls f(line) for each line of `text` split at LF, a CR before the LF
// removed with it; zero-length lines are passed too.
template <typename F>
void for_each_line(std::string_view text, F&& f) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t lf = text.find('\n', pos);
        if (lf == std::string_view::npos) {
            f(text.substr(pos));
            return;
        }
        std::size_t end = lf > pos && text[lf - 1] == '\r' ? lf - 1 : lf;
        if (!f(text.substr(pos, end - pos))) return;
        pos = lf + 1;
    }
}

// Older Claude Code wrote each subagent's conversation beside the main ones,
// as agent-<id>.jsonl: part of another conversation, not one of its own.
inline bool is_subagent_transcript(std::string_view name) { return name.starts_with("agent-"); }

// Appends the files in a session's folder (beside its transcript, named by
// its id) that hold the rest of its model calls: its subagents'
// conversations, subagents/*.jsonl, and the calls Claude Code made on its own
// (compactions), subagents/model-calls/calls.jsonl.record.
void list_side_files(const std::string& session_folder, std::vector<std::string>& out);

struct Transcript {
    std::string path;
    std::string project_dir;  // the project directory's name, made valid UTF-8
    std::string session_id;   // file name less ".jsonl"; empty when not UTF-8
    std::int64_t mtime_ns = 0;
    bool has_folder = false;  // a folder named by the session id lies beside it
    std::string folder() const { return path.substr(0, path.size() - 6); }
};

// Every conversation's transcript in the store, newest first; equal times
// keep the store's listing order.
std::vector<Transcript> enumerate_transcripts();

// Calls work(i, thread) for every i below `count` on up to `threads` threads,
// this one among them (`thread` numbers them from 0), and done(i) on this
// thread in the order of i, each once its work(i) has returned. What done()
// builds therefore does not depend on how the work was spread. The first
// exception thrown by either stops the run and is rethrown here; when no
// further thread can be started, the ones running do the work.
void run_in_order(std::size_t count, std::size_t threads,
                  const std::function<void(std::size_t i, std::size_t thread)>& work,
                  const std::function<void(std::size_t i)>& done);

// What summarize(file, scanner) finds in each of `files`, in their order, read
// on up to `threads` threads with a Scanner each; files it finds nothing in
// (nullopt) are left out.
template <typename Scanner, typename File, typename Summarize>
auto summarize_in_order(const std::vector<File>& files, std::size_t threads, Summarize summarize) {
    using Summary = typename std::invoke_result_t<Summarize&, const File&, Scanner&>::value_type;
    std::vector<Scanner> scanners(threads > 0 ? threads : 1);
    std::vector<std::optional<Summary>> found(files.size());
    std::vector<Summary> out;
    run_in_order(
        files.size(), scanners.size(),
        [&](std::size_t i, std::size_t thread) { found[i] = summarize(files[i], scanners[thread]); },
        [&](std::size_t i) {
            if (found[i]) out.push_back(std::move(*found[i]));
        });
    return out;
}

}  // namespace nolvi::history::detail
