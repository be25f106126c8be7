/*
 * Serves the zstd-compressed files of the generated tables, each walked until its null path.
 * find_asset scans the interface table for an exact path and decompresses a match on every call;
 * the packaging and helper lists unpack a whole table at once.
 */
#include "app/assets.hpp"

#include "app/assets_table.hpp"

#include <zstd.h>

namespace nolvi::app {

namespace {

std::string mime_for(std::string_view path) {
    static constexpr std::pair<std::string_view, std::string_view> types[] = {
        {".html", "text/html; charset=utf-8"}, {".js", "text/javascript; charset=utf-8"},
        {".css", "text/css; charset=utf-8"},   {".svg", "image/svg+xml"},
        {".png", "image/png"},                 {".ico", "image/x-icon"},
        {".json", "application/json"},         {".woff2", "font/woff2"},
        {".wasm", "application/wasm"},
    };
    // The first suffix that matches wins; anything else is served as application/octet-stream.
    for (auto [ext, type] : types)
        if (path.size() >= ext.size() && path.substr(path.size() - ext.size()) == ext) return std::string(type);
    return "application/octet-stream";
}

std::optional<std::string> unpack(const EmbeddedFile& f) {
    std::string bytes(f.raw_size, '\0');
    std::size_t n = ZSTD_decompress(bytes.data(), bytes.size(), f.data, f.size);
    // A buffer of raw_size bytes is filled; a decompression error or a different size rejects the
    // file.
    if (ZSTD_isError(n) || n != f.raw_size) return std::nullopt;
    return bytes;
}

}  // namespace

std::optional<Asset> find_asset(std::string_view path) {
    for (const EmbeddedFile* f = embedded_files; f->path; ++f) {
        if (path != f->path) continue;
        auto bytes = unpack(*f);
        if (!bytes) return std::nullopt;
        return Asset{std::move(*bytes), mime_for(path)};
    }
    return std::nullopt;
}

static std::vector<PackagingFile> unpack_all(const EmbeddedFile* table) {
    std::vector<PackagingFile> files;
    for (const EmbeddedFile* f = table; f->path; ++f)
        if (auto bytes = unpack(*f)) files.push_back({f->path, std::move(*bytes)});
    return files;
}

std::vector<PackagingFile> packaging_files() { return unpack_all(packaging_table); }
std::vector<PackagingFile> helper_programs() { return unpack_all(helper_table); }

}  // namespace nolvi::app
