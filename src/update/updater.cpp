/*
 * Serves update checks and installs for the page. build_settings gathers the endpoint, key,
 * version, running executable and a cache folder. fetch_offer downloads and parses the manifest
 * and keeps a release only when it is newer than the running version. install reuses fetch_offer,
 * picks the package that matches how this copy is installed, downloads it while ProgressReporter
 * batches "update:progress" events, verifies its signature, and only then replaces the executable
 * or hands a Debian package to the system installer. A flag guarded by a mutex keeps installs from
 * overlapping.
 */
#include "update/updater.hpp"

#include "build_info.hpp"
#include "platform/folders.hpp"
#include "platform/files.hpp"
#include "update/download.hpp"
#include "update/install.hpp"
#include "update/signature.hpp"

#include <chrono>
#include <cstdlib>
#include <filesystem>

namespace nolvi::update {

namespace {

using bridge::Json;
using bridge::Outcome;

// 512 MiB, i.e. 536870912 bytes.
constexpr std::uint64_t max_package_bytes = 512ull << 20;
constexpr long manifest_timeout_seconds = 30;
// Thirty minutes for the whole package; fetch_https still cuts off a server that stalls for 30
// seconds.
constexpr long package_timeout_seconds = 30 * 60;

void override_from_env(const char* name, std::string& setting) {
    const char* value = std::getenv(name);
    // An unset or empty variable leaves the build's value.
    if (value && *value) setting = value;
}

std::string running_executable() {
    std::error_code error;
    // On Linux this link names the running binary; on failure the path is empty, which install
    // reports.
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : path.string();
}

std::string cache_folder() {
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    // Only an absolute XDG_CACHE_HOME is used; otherwise the folder is <profile>/.cache/nolvi, or
    // /tmp/.cache/nolvi without a profile folder.
    if (xdg && *xdg == '/') return platform::join_path(xdg, "nolvi");
    return platform::join_path(platform::join_path(platform::profile_folder().value_or("/tmp"), ".cache"), "nolvi");
}

// Adds up chunk lengths and reports them every 64 KiB or 100 ms, so a fast
// download does not flood the page with thousands of events.
class ProgressReporter {
public:
    explicit ProgressReporter(bridge::EventSink& events) : events_(events) {}

    void started(std::optional<std::uint64_t> length) {
        emit(Json{{"event", "Started"}, {"contentLength", length ? Json(*length) : Json(nullptr)}});
        // The 100 ms window starts when the body starts, not when the reporter is built.
        last_ = std::chrono::steady_clock::now();
    }
    void chunk(std::size_t n) {
        pending_ += n;
        auto now = std::chrono::steady_clock::now();
        // Sixteen-KiB chunks arriving within 100 ms flush on the fourth chunk, at 64 KiB; a slow
        // trickle flushes on the first chunk after 100 ms. Bytes wait for the next chunk or for
        // finished.
        if (pending_ >= (64u << 10) || now - last_ >= std::chrono::milliseconds(100)) flush(now);
    }
    void finished() {
        // Sends the remainder so the Progress lengths add up to the body size before Finished.
        flush(std::chrono::steady_clock::now());
        emit(Json{{"event", "Finished"}});
    }

private:
    void flush(std::chrono::steady_clock::time_point now) {
        if (pending_ > 0) emit(Json{{"event", "Progress"}, {"chunkLength", pending_}});
        pending_ = 0;
        last_ = now;
    }
    void emit(const Json& payload) { events_.emit({"update:progress", payload.dump()}); }

    bridge::EventSink& events_;
    std::uint64_t pending_ = 0;
    std::chrono::steady_clock::time_point last_{};
};

}  // namespace

UpdaterSettings build_settings() {
    UpdaterSettings settings{build_info::update_endpoint, build_info::update_public_key, "", build_info::version,
                             running_executable(), cache_folder()};
    // In builds not made for testing, these environment lookups are not compiled at all.
    if constexpr (build_info::update_testing) {
        override_from_env("NOLVI_UPDATE_ENDPOINT", settings.endpoint);
        override_from_env("NOLVI_UPDATE_PUBKEY", settings.public_key);
        override_from_env("NOLVI_UPDATE_EXTRA_CA", settings.extra_ca_file);
    }
    return settings;
}

Updater::Updater(UpdaterSettings settings) : settings_(std::move(settings)) {}

Updater::Offer Updater::fetch_offer() const {
    if (settings_.public_key.empty() || settings_.endpoint.empty()) return {{}, "this build has no update source"};
    auto current = parse_version(settings_.current_version);
    if (!current) return {{}, "the running version is not a version"};
    FetchOptions options{max_manifest_bytes, manifest_timeout_seconds, settings_.extra_ca_file};
    auto fetched = fetch_https(settings_.endpoint, options);
    if (!fetched.error.empty()) return {{}, "failed to read the update manifest: " + fetched.error};
    auto manifest = parse_manifest(fetched.body);
    if (!manifest.release) return {{}, manifest.error};
    // An equal or older release yields an empty offer with no error, which check reports as null.
    if (manifest.release->version <= *current) return {};
    return {std::move(manifest.release), {}};
}

Outcome Updater::check() {
    auto offer = fetch_offer();
    if (!offer.error.empty()) return Outcome::fail(offer.error);
    if (!offer.release) return Outcome::ok();
    const auto& r = *offer.release;
    return Outcome::ok(Json{{"version", r.version_text}, {"notes", r.notes}, {"date", r.pub_date}});
}

Outcome Updater::install(bridge::EventSink& events) {
    {
        std::lock_guard lock(mutex_);
        // The test and the set happen under one lock, so two concurrent installs cannot both pass.
        if (installing_) return Outcome::fail("an update is already being installed");
        installing_ = true;
    }
    // Its destructor clears the flag on every return path, failures included.
    struct Done {
        Updater* self;
        ~Done() {
            std::lock_guard lock(self->mutex_);
            self->installing_ = false;
        }
    } done{this};

    auto offer = fetch_offer();
    if (!offer.error.empty()) return Outcome::fail(offer.error);
    if (!offer.release) return Outcome::fail("no newer version is available");
    const Release& release = *offer.release;
    if (settings_.executable.empty()) return Outcome::fail("cannot find the running program's file");
    const auto form = install_form_of(settings_.executable);
    const auto& package = form == InstallForm::user_executable ? release.executable : release.debian;
    if (!package)
        return Outcome::fail(form == InstallForm::user_executable ? "this update has no program for this install"
                                                                   : "this update has no Debian package");

    ProgressReporter progress(events);
    // The callbacks capture progress by reference; it outlives the fetch_https call that uses
    // them.
    FetchOptions options{max_package_bytes, package_timeout_seconds, settings_.extra_ca_file,
                         [&progress](auto length) { progress.started(length); },
                         [&progress](std::size_t n) { progress.chunk(n); }};
    auto fetched = fetch_https(package->url, options);
    if (!fetched.error.empty()) return Outcome::fail("failed to download the update: " + fetched.error);
    // The signature is checked before anything is written, as install.hpp requires.
    if (auto error = check_signature(fetched.body, package->signature, settings_.public_key))
        return Outcome::fail("the update was not installed: " + *error);
    // Finished is sent only after verification, so a rejected download ends without it.
    progress.finished();

    if (form == InstallForm::user_executable) {
        if (auto error = replace_executable(settings_.executable, fetched.body)) return Outcome::fail(*error);
    } else {
        // The version passed the parser, so it holds only letters, digits, ".", "-" and "+".
        auto file = platform::join_path(settings_.download_folder, "nolvi_" + release.version_text + "_amd64.deb");
        // For example, nolvi_0.3.0_amd64.deb inside download_folder.
        if (auto error = install_system_package(file, fetched.body)) return Outcome::fail(*error);
    }
    // Success means the new release is in place.
    return Outcome::ok();
}

}  // namespace nolvi::update
