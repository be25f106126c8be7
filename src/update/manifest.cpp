/*
 * Turns the manifest text into a Release, or into one error sentence built by fail. parse_manifest
 * checks the size and JSON shape, then the version, reads the optional notes and pub_date with
 * read_text, and then reads the two platform entries with read_package, stopping at the first one
 * that is unusable.
 */
#include "update/manifest.hpp"

#include <nlohmann/json.hpp>

namespace nolvi::update {

namespace {

// Every error passes through here, so each one reads as a sentence that begins with "the update
// manifest".
ParsedManifest fail(std::string why) { return {std::nullopt, "the update manifest " + std::move(why)}; }

// An optional text member: absent or null reads as empty.
bool read_text(const nlohmann::json& object, const char* key, std::string& out) {
    auto it = object.find(key);
    // Returns true and leaves out untouched, so an absent member keeps the empty default.
    if (it == object.end() || it->is_null()) return true;
    if (!it->is_string()) return false;
    out = it->get<std::string>();
    return true;
}

// One platform entry; nullopt with `error` set when it is there but unusable.
std::optional<Package> read_package(const nlohmann::json& platforms, const char* key, std::string& error) {
    auto it = platforms.find(key);
    if (it == platforms.end() || it->is_null()) return std::nullopt;
    // For a non-object entry both iterators are end(), so the single check below covers both
    // cases.
    auto url = it->is_object() ? it->find("url") : it->end();
    auto signature = it->is_object() ? it->find("signature") : it->end();
    if (!it->is_object() || url == it->end() || !url->is_string() || signature == it->end() || !signature->is_string()) {
        error = std::string("has no url and signature for ") + key;
        return std::nullopt;
    }
    // A package address that is not https is reported as a fault of the manifest.
    if (!url->get_ref<const std::string&>().starts_with("https://")) {
        error = std::string("gives a package address that is not https for ") + key;
        return std::nullopt;
    }
    return Package{url->get<std::string>(), signature->get<std::string>()};
}

}  // namespace

ParsedManifest parse_manifest(std::string_view text) {
    if (text.size() > max_manifest_bytes) return fail("is larger than " + std::to_string(max_manifest_bytes) + " bytes");
    // With exceptions turned off, bad JSON yields a discarded value instead of a throw.
    nlohmann::json json = nlohmann::json::parse(text, nullptr, false);
    if (json.is_discarded() || !json.is_object()) return fail("is not a JSON object");

    Release release;
    auto version = json.find("version");
    if (version == json.end() || !version->is_string()) return fail("has no version");
    release.version_text = version->get<std::string>();
    auto parsed = parse_version(release.version_text);
    if (!parsed) return fail("version \"" + release.version_text + "\" is not a version");
    release.version = *parsed;
    if (!read_text(json, "notes", release.notes)) return fail("notes are not text");
    if (!read_text(json, "pub_date", release.pub_date)) return fail("pub_date is not text");

    auto platforms = json.find("platforms");
    if (platforms == json.end() || !platforms->is_object()) return fail("has no platforms");
    std::string error;
    release.executable = read_package(*platforms, "linux-x86_64", error);
    // The Debian entry is read only when the executable entry was fine, so the error names the
    // first bad entry.
    if (error.empty()) release.debian = read_package(*platforms, "linux-x86_64-deb", error);
    if (!error.empty()) return fail(error);
    // One absent entry is allowed; when both are absent, no install form can be served.
    if (!release.executable && !release.debian) return fail("has no package for linux-x86_64");
    return {std::move(release), {}};
}

}  // namespace nolvi::update
