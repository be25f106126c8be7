#pragma once
// minisign signatures checked with libsodium's Ed25519. Both texts are Base64
// of the files minisign writes: the public key file ("untrusted comment:" line
// and key line) and the signature file (untrusted comment, signature, trusted
// comment, global signature). Both signature forms are accepted: "Ed" signs
// the data itself, "ED" (minisign's default) its BLAKE2b-512 hash.
#include <optional>
#include <string>
#include <string_view>

namespace nolvi::update {

// nullopt when `data` carries a valid signature by `public_key_b64`, else why
// not, as a sentence for the user.
std::optional<std::string> check_signature(std::string_view data, std::string_view signature_b64,
                                           std::string_view public_key_b64);

}  // namespace nolvi::update
