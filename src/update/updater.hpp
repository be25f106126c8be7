#pragma once
// The update service behind `update_check` and `update_install`: reads the
// release manifest, and downloads, verifies and installs a newer release,
// reporting "update:progress" events.
#include "bridge/events.hpp"
#include "bridge/outcome.hpp"
#include "update/manifest.hpp"

#include <mutex>
#include <optional>
#include <string>

namespace nolvi::update {

struct UpdaterSettings {
    std::string endpoint;
    std::string public_key;  // Base64 of a minisign public key file
    std::string extra_ca_file;
    std::string current_version;
    std::string executable;       // the running program's file
    std::string download_folder;  // where a system package is kept for the installer
};

// The build's settings; builds made for testing take the endpoint, key and an
// extra certificate authority from NOLVI_UPDATE_ENDPOINT, NOLVI_UPDATE_PUBKEY
// and NOLVI_UPDATE_EXTRA_CA when they are set.
UpdaterSettings build_settings();

class Updater {
public:
    explicit Updater(UpdaterSettings settings);

    // null, or {version, notes, date} of a newer release.
    bridge::Outcome check();
    // Downloads, verifies and installs the newer release; null once it is in
    // place (the page then restarts the program).
    bridge::Outcome install(bridge::EventSink& events);

private:
    struct Offer {
        std::optional<Release> release;
        std::string error;
    };
    Offer fetch_offer() const;

    UpdaterSettings settings_;
    std::mutex mutex_;
    bool installing_ = false;
};

}  // namespace nolvi::update
