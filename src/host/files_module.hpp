#pragma once
// nolvi-host-files.so: the history commands (host::add_history_commands) in a
// module the session host loads from beside itself, so that the host needs
// nothing beyond the C library and a machine without simdjson or ICU still
// runs sessions. The module carries its own C++ runtime (libstdc++.so) while
// the host links one in, so only C types cross: a command's name, its
// arguments and its answer as JSON text.
#include <cstddef>

extern "C" {

// Called once per call, from any thread: `ok` with the answer's JSON value, or
// not with the error's text.
using nolvi_files_reply = void (*)(void* context, int ok, const char* text, std::size_t size);

// Runs one history command on the module's own dispatcher (background jobs on
// its workers) and answers through `reply` with `context`.
using nolvi_files_call = void (*)(const char* name, const char* args_json, std::size_t args_size,
                                  nolvi_files_reply reply, void* context);

// The module's one export. Its name carries the number of this interface, so
// a module of another build is refused by dlsym rather than misread.
nolvi_files_call nolvi_host_files_1();

}  // extern "C"

namespace nolvi::host {

inline constexpr const char* files_module_name = "nolvi-host-files.so";
inline constexpr const char* files_module_entry = "nolvi_host_files_1";

}  // namespace nolvi::host
