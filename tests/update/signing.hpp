#pragma once
// Throwaway minisign key pairs and signatures made at test time with the
// minisign tool, and a small runner for such tools.
#include "platform/base64.hpp"

#include <string>
#include <vector>

namespace nolvi::test {

struct Run {
    int status = -1;
    std::string output;  // standard output and error together
};

// Runs the argument vector (searched on PATH) with `extra_env` added and waits.
Run run(const std::vector<std::string>& argv, const std::vector<std::string>& extra_env = {});

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& bytes);

struct KeyPair {
    std::string public_file, secret_file;
    // The build setting: Base64 of the public key file.
    std::string setting() const { return platform::base64_encode(read_file(public_file)); }
};

// A key pair without a password in `folder`, named `name`.
KeyPair make_key_pair(const std::string& folder, const std::string& name);

// Base64 of the minisign signature file of `file`: prehashed ("ED", the
// default) or legacy ("Ed").
std::string sign(const KeyPair& key, const std::string& file, bool legacy = false);

}  // namespace nolvi::test
