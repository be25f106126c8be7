/*
 * Downloads one https URL into memory through libcurl and returns either the whole body or a
 * sentence saying why not. fetch_https configures the handle and hands a Transfer to curl. on_body
 * runs for each received piece: on its first call it checks the status and the announced length,
 * on every call it enforces the size limit, then it appends to the shared Fetched and forwards
 * progress to the caller's callbacks. A refusal in on_body is recorded in Transfer::failure, which
 * fetch_https prefers over curl's own code, and any error empties the body so a partial file is
 * never returned.
 */
#include "update/download.hpp"

#include "build_info.hpp"
#include "platform/files.hpp"

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace nolvi::update {

namespace {

// State shared between fetch_https and on_body through CURLOPT_WRITEDATA; it lives on
// fetch_https's stack for the whole curl_easy_perform.
struct Transfer {
    const FetchOptions* options;
    CURL* curl;
    Fetched* out;
    // Set on the first body call so the status and length checks and on_start happen only once.
    bool started = false;
    // The Content-Length when the server sent one; when it is absent, only max_bytes bounds the
    // body.
    std::optional<std::uint64_t> announced = {};
    std::string failure = {};  // why the write callback stopped the transfer
};

// Any return other than n aborts the transfer, and curl_easy_perform then fails; failure records
// the reason for fetch_https. The item-size argument is unused and n is taken as the byte count.
std::size_t on_body(char* data, std::size_t, std::size_t n, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    if (!transfer.started) {
        transfer.started = true;
        long status = 0;
        curl_easy_getinfo(transfer.curl, CURLINFO_RESPONSE_CODE, &status);
        // Redirects have already been followed, so this is the final response's status, and a 404
        // page body is refused rather than stored.
        if (status != 200) {
            transfer.failure = "the server answered HTTP " + std::to_string(status);
            return CURL_WRITEFUNC_ERROR;
        }
        // Stays -1 when the length is unknown.
        curl_off_t length = -1;
        curl_easy_getinfo(transfer.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        if (length >= 0) transfer.announced = static_cast<std::uint64_t>(length);
        // Refuses an oversized file before storing any of it.
        if (transfer.announced && *transfer.announced > transfer.options->max_bytes) {
            transfer.failure = "the file is larger than " + std::to_string(transfer.options->max_bytes) + " bytes";
            return CURL_WRITEFUNC_ERROR;
        }
        if (transfer.options->on_start) transfer.options->on_start(transfer.announced);
    }
    // Checked before appending, so the body never exceeds the announced length or max_bytes: with
    // max_bytes 100 and 80 bytes stored, a 30-byte piece makes total 110 and is refused.
    std::uint64_t total = transfer.out->body.size() + n;
    if (transfer.announced && total > *transfer.announced) {
        transfer.failure = "the server sent more than it announced";
        return CURL_WRITEFUNC_ERROR;
    }
    if (total > transfer.options->max_bytes) {
        transfer.failure = "the file is larger than " + std::to_string(transfer.options->max_bytes) + " bytes";
        return CURL_WRITEFUNC_ERROR;
    }
    transfer.out->body.append(data, n);
    // on_chunk only counts bytes that were actually kept.
    if (transfer.options->on_chunk) transfer.options->on_chunk(n);
    return n;
}

// The system's authorities plus one extra file, as one in-memory bundle:
// pointing curl at the extra file alone would drop the system's.
std::string ca_bundle_with(const std::string& extra_file, CURL* curl) {
    std::string bundle;
    char* system_file = nullptr;
    // When curl reports no default CA file, the bundle holds only the extra file.
    if (curl_easy_getinfo(curl, CURLINFO_CAINFO, &system_file) == CURLE_OK && system_file)
        bundle = platform::read_bytes(system_file).content.value_or("");
    // An unreadable extra file adds nothing; the newline keeps the two PEM texts from running
    // together.
    bundle += "\n" + platform::read_bytes(extra_file).content.value_or("");
    return bundle;
}

}  // namespace

Fetched fetch_https(const std::string& url, const FetchOptions& options) {
    static std::once_flag global_init;
    // curl_global_init must run before any handle and not concurrently; call_once makes racing
    // first calls share a single run.
    std::call_once(global_init, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

    Fetched out;
    std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) return {{}, "failed to start a download"};
    Transfer transfer{&options, curl.get(), &out};
    char error[CURL_ERROR_SIZE] = "";
    const std::string agent = std::string("Nolvi/") + build_info::version;
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    // Both the first request and every redirect target are limited to https.
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 20L);
    curl_easy_setopt(c, CURLOPT_TIMEOUT, options.timeout_seconds);
    // A server that sends nothing for 30 seconds has stalled.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, 30L);
    // Keeps curl from using signals for its timeouts, so the call can run on any thread.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    // Lets curl refuse early on an announced size; that case is reported as
    // CURLE_FILESIZE_EXCEEDED below.
    curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.max_bytes));
    curl_easy_setopt(c, CURLOPT_USERAGENT, agent.c_str());
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
    // Declared outside the if so its bytes outlive curl_easy_perform, because CURL_BLOB_NOCOPY
    // makes curl read them in place.
    std::string bundle;
    if (!options.extra_ca_file.empty()) {
        bundle = ca_bundle_with(options.extra_ca_file, c);
        curl_blob blob{bundle.data(), bundle.size(), CURL_BLOB_NOCOPY};
        curl_easy_setopt(c, CURLOPT_CAINFO_BLOB, &blob);
    }

    CURLcode code = curl_easy_perform(c);
    if (code == CURLE_OK && !transfer.started) {
        // An empty body never reaches the write callback.
        long status = 0;
        curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
        // An empty non-200 response fails like any other, and an empty 200 response reports a
        // length of 0.
        if (status != 200) transfer.failure = "the server answered HTTP " + std::to_string(status);
        else if (options.on_start) options.on_start(0);
    }
    // The write callback's reason comes first, then the size limit, then curl's error buffer, then
    // curl's generic text for the code.
    if (!transfer.failure.empty()) out.error = transfer.failure;
    else if (code == CURLE_FILESIZE_EXCEEDED)
        out.error = "the file is larger than " + std::to_string(options.max_bytes) + " bytes";
    else if (code != CURLE_OK) out.error = *error ? error : curl_easy_strerror(code);
    if (!out.error.empty()) out.body.clear();
    return out;
}

}  // namespace nolvi::update
