// The real window with one extra command, bench_emit, that makes a worker
// thread emit "pty:data" events of a given size as fast as the bridge takes
// them. With --per-event every event travels in its own evaluation: the
// baseline the batched transport is measured against.
#include "app/window.hpp"
#include "bridge/dispatcher.hpp"

#include <cstring>
#include <string>
#include <thread>

using namespace nolvi;

int main(int argc, char** argv) {
    app::WindowOptions options;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--automation") == 0) options.automation = true;
        if (std::strcmp(argv[i], "--per-event") == 0) options.batch_bytes = 1;
        if (std::strncmp(argv[i], "--batch-bytes=", 14) == 0) options.batch_bytes = std::stoul(argv[i] + 14);
    }
    options.catalogue = [](bridge::Dispatcher& d, bridge::EventSink& events) {
        d.add({"bench_ping", {}, [](const bridge::Args&) { return bridge::Outcome::ok(); }});
        d.add({"bench_emit",
               {{"count", bridge::ArgType::u64}, {"bytes", bridge::ArgType::u64}},
               [&events](const bridge::Args& a) {
                   std::uint64_t count = a.u64("count");
                   // Base64 of `bytes` bytes of 'A's.
                   std::string data((a.u64("bytes") + 2) / 3 * 4, 'Q');
                   std::thread([&events, count, data] {
                       std::string payload = R"({"id":"bench","dataB64":")" + data + "\"}";
                       for (std::uint64_t i = 0; i < count; ++i) events.emit({"pty:data", payload});
                   }).detach();
                   return bridge::Outcome::ok();
               }});
    };
    return app::run_window(argc, argv, options);
}
