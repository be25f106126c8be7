/*
 * Verifies minisign signatures. read_public_key and read_signature decode the Base64-wrapped
 * minisign files into fixed-size arrays. check_signature then compares key ids, checks the
 * detached Ed25519 signature over the data or its BLAKE2b hash, and finally checks the global
 * signature over the signature plus the trusted comment. Each parse step returns nullopt on any
 * deviation, which lets check_signature map every failure to one sentence.
 */
#include "update/signature.hpp"

#include "platform/base64.hpp"

#include <sodium.h>

#include <array>
#include <vector>

namespace nolvi::update {

namespace {

constexpr std::size_t id_bytes = 8;

struct PublicKey {
    std::array<unsigned char, id_bytes> id{};
    std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> key{};
};

struct Signature {
    bool prehashed = false;
    std::array<unsigned char, id_bytes> key_id{};
    std::array<unsigned char, crypto_sign_BYTES> signature{};
    std::string trusted_comment;
    std::array<unsigned char, crypto_sign_BYTES> global_signature{};
};

// Splits on '\n' and drops a trailing '\r'; a final newline adds no empty line, but blank lines in
// the middle stay as empty views, e.g. "a\r\nb\n" gives {"a","b"}. The views point into text,
// which must outlive them.
std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        auto end = text.find('\n');
        auto line = text.substr(0, end);
        if (line.ends_with('\r')) line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

// Base64 of exactly `size` bytes, or nullopt.
std::optional<std::string> decode_exact(std::string_view text, std::size_t size) {
    // The exact size check is what keeps the fixed-length copies in copy_into within range.
    auto decoded = platform::base64_decode(text);
    if (!decoded.error.empty() || decoded.bytes.size() != size) return std::nullopt;
    return decoded.bytes;
}

template <std::size_t N>
void copy_into(std::array<unsigned char, N>& out, std::string_view bytes) {
    // The caller must pass at least N bytes; the lengths checked by decode_exact guarantee this.
    std::copy(bytes.begin(), bytes.begin() + N, out.begin());
}

std::optional<PublicKey> read_public_key(std::string_view setting) {
    auto file = platform::base64_decode(setting);
    if (!file.error.empty()) return std::nullopt;
    // The first line that is neither blank nor the untrusted comment must be the key line, and
    // later lines are ignored.
    for (auto line : lines_of(file.bytes)) {
        if (line.empty() || line.starts_with("untrusted comment:")) continue;
        // Two algorithm bytes, then the key id, then the Ed25519 key.
        auto raw = decode_exact(line, 2 + id_bytes + crypto_sign_PUBLICKEYBYTES);
        if (!raw || raw->compare(0, 2, "Ed") != 0) return std::nullopt;
        PublicKey key;
        copy_into(key.id, std::string_view(*raw).substr(2));
        copy_into(key.key, std::string_view(*raw).substr(2 + id_bytes));
        return key;
    }
    return std::nullopt;
}

std::optional<Signature> read_signature(std::string_view text) {
    auto file = platform::base64_decode(text);
    if (!file.error.empty()) return std::nullopt;
    auto lines = lines_of(file.bytes);
    constexpr std::string_view trusted = "trusted comment: ";
    // Fixed four-line layout; any lines after the fourth are ignored.
    if (lines.size() < 4 || !lines[0].starts_with("untrusted comment:") || !lines[2].starts_with(trusted))
        return std::nullopt;
    auto raw = decode_exact(lines[1], 2 + id_bytes + crypto_sign_BYTES);
    auto global = decode_exact(lines[3], crypto_sign_BYTES);
    if (!raw || !global) return std::nullopt;
    Signature s;
    // "ED" marks the prehashed form; any tag other than the two accepted ones is refused.
    if (raw->compare(0, 2, "ED") == 0) s.prehashed = true;
    else if (raw->compare(0, 2, "Ed") != 0) return std::nullopt;
    copy_into(s.key_id, std::string_view(*raw).substr(2));
    copy_into(s.signature, std::string_view(*raw).substr(2 + id_bytes));
    // The text after the prefix, which is exactly what the global signature covers together with
    // the signature bytes.
    s.trusted_comment = lines[2].substr(trusted.size());
    copy_into(s.global_signature, *global);
    return s;
}

bool verify(const std::array<unsigned char, crypto_sign_BYTES>& signature, std::string_view message, const PublicKey& key) {
    return crypto_sign_verify_detached(signature.data(), reinterpret_cast<const unsigned char*>(message.data()),
                                       message.size(), key.key.data()) == 0;
}

}  // namespace

std::optional<std::string> check_signature(std::string_view data, std::string_view signature_b64,
                                           std::string_view public_key_b64) {
    // sodium_init may be called repeatedly; only a negative result means the library is unusable.
    if (sodium_init() < 0) return "the signature library could not start";
    auto key = read_public_key(public_key_b64);
    if (!key) return "the update key of this build is malformed";
    auto signature = read_signature(signature_b64);
    if (!signature) return "the update signature is malformed";
    // A key-id mismatch is caught before any cryptography and gets its own message.
    if (signature->key_id != key->id) return "the update is signed by another key";

    std::string_view message = data;
    std::string hash;
    if (signature->prehashed) {
        // The 64-byte unkeyed BLAKE2b digest is what the prehashed form signs in place of the
        // data.
        hash.resize(crypto_generichash_BYTES_MAX);
        crypto_generichash(reinterpret_cast<unsigned char*>(hash.data()), hash.size(),
                           reinterpret_cast<const unsigned char*>(data.data()), data.size(), nullptr, 0);
        message = hash;
    }
    if (!verify(signature->signature, message, *key)) return "the update's signature does not match its content";
    // The trusted comment is signed together with the signature, as minisign does.
    std::string global(reinterpret_cast<const char*>(signature->signature.data()), signature->signature.size());
    global += signature->trusted_comment;
    if (!verify(signature->global_signature, global, *key)) return "the update signature's trusted comment was altered";
    return std::nullopt;
}

}  // namespace nolvi::update
