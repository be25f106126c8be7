// The module's side of host/files_module.hpp: a dispatcher of its own with
// the history commands, reached through one C function.
#include "host/files_module.hpp"

#include "bridge/dispatcher.hpp"
#include "host/file_catalogue.hpp"

#include <exception>
#include <string>
#include <string_view>

namespace {

using namespace nolvi;

// Never destroyed: its workers may still run while the process exits.
bridge::Dispatcher& history_dispatcher() {
    static auto* dispatcher = [] {
        auto* d = new bridge::Dispatcher;
        host::add_history_commands(*d);
        return d;
    }();
    return *dispatcher;
}

void fail(nolvi_files_reply reply, void* context, const std::string& error) {
    reply(context, 0, error.data(), error.size());
}

void call(const char* name, const char* args_json, std::size_t args_size, nolvi_files_reply reply, void* context) {
    // No exception may leave for the host, whose C++ runtime is another.
    try {
        bridge::Payload payload;
        payload.json = bridge::Json::parse(std::string_view(args_json, args_size), nullptr, false);
        if (payload.json.is_discarded()) return fail(reply, context, std::string("invalid arguments for ") + name);
        history_dispatcher().dispatch(name, payload, [reply, context](bridge::Outcome outcome) {
            if (!outcome.is_ok()) return fail(reply, context, outcome.error());
            const std::string text = outcome.text();
            reply(context, 1, text.data(), text.size());
        });
    } catch (const std::exception& e) {
        fail(reply, context, std::string("internal error: ") + e.what());
    }
}

}  // namespace

extern "C" __attribute__((visibility("default"))) nolvi_files_call nolvi_host_files_1() { return call; }
