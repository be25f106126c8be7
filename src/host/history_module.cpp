/*
 * Loads the history module with dlopen and adds every name in host::history_commands to the
 * dispatcher. When it loads, each command forwards its arguments as JSON text through the module's
 * one C entry, with a heap-allocated Reply as the context that answer takes back. When it does
 * not, the failure goes to stderr and each command answers with the words history_unavailable
 * builds from dlerror's text.
 */
#include "host/history_module.hpp"

#include "host/file_catalogue.hpp"
#include "host/files_module.hpp"
#include "host/protocol.hpp"

#include <dlfcn.h>

#include <cstdio>
#include <memory>

namespace nolvi::host {

namespace {

using bridge::Outcome;

// The packages of the building system (Debian 12) that hold the libraries the
// module links beyond the C library.
constexpr std::string_view library_packages = "on Debian 12: apt install libsimdjson14 libicu72";

void answer(void* context, int ok, const char* text, std::size_t size) {
    // Takes ownership of the Reply that the forwarder allocated, so the module's single reply per
    // call both answers and frees it.
    std::unique_ptr<bridge::Reply> reply(static_cast<bridge::Reply*>(context));
    std::string words(text, size);
    (*reply)(ok ? Outcome::ok_text(std::move(words)) : Outcome::fail(std::move(words)));
}

// Null, with the loader's words in `error`, when the module cannot serve.
nolvi_files_call load(const std::string& path, std::string& error) {
    // RTLD_NOW resolves every symbol at once, so a missing simdjson or ICU fails here rather than
    // at a first call; RTLD_LOCAL keeps the module's own C++ runtime out of the host's symbol
    // lookup.
    void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    void* entry = module ? ::dlsym(module, files_module_entry) : nullptr;
    // Covers both a failed dlopen and a missing entry, which is how a module of another interface
    // number is refused.
    if (!entry) {
        const char* why = ::dlerror();
        error = why ? why : "unknown error";
        return nullptr;
    }
    // The handle is never closed, so the returned function stays callable for the process's life.
    return reinterpret_cast<nolvi_files_call (*)()>(entry)();
}

}  // namespace

// For text like "/lib/x.so: cannot open shared object file: ...", the part before that marker is
// the file the loader could not open; any other text is quoted whole.
std::string history_unavailable(std::string_view load_error) {
    const std::string start(history_error_start);
    constexpr std::string_view not_found = ": cannot open shared object file";
    auto end = load_error.find(not_found);
    if (end == std::string_view::npos)
        return start + "cannot load " + files_module_name + ": " + std::string(load_error);
    // The loader names the file it could not open: the module itself, or a
    // library the module needs.
    auto named = load_error.substr(0, end);
    if (named.ends_with(files_module_name))
        return start + "needs " + files_module_name + " beside nolvi-host: install Nolvi's session host there again.";
    return start + "needs " + std::string(named) + ", which is not installed (" + std::string(library_packages) + ").";
}

void add_history_module(bridge::Dispatcher& dispatcher, const std::string& path) {
    std::string error;
    auto call = load(path, error);
    if (!call) std::fprintf(stderr, "nolvi-host: failed to load %s: %s\n", path.c_str(), error.c_str());
    for (std::string_view name : history_commands) {
        if (!call) {
            // The reason is built once per command and kept by value in its closure.
            dispatcher.add({std::string(name), {}, [why = history_unavailable(error)](const bridge::Args&) {
                                return Outcome::fail(why);
                            }});
            continue;
        }
        // With no run and no args, the forward sees the raw JSON arguments and checks nothing
        // itself.
        dispatcher.add({.name = std::string(name),
                        .args = {},
                        .run = {},
                        .forward = [call, name](const bridge::Json& args, bridge::Reply reply) {
                            const std::string text = args.dump();
                            // name.data() is null-terminated because history_commands holds string
                            // literals.
                            call(name.data(), text.data(), text.size(), answer, new bridge::Reply(std::move(reply)));
                        }});
    }
}

}  // namespace nolvi::host
