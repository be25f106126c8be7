/*
 * Tests check_signature against real minisign signatures. The suite's setup runs once: it makes a
 * temporary folder, two key pairs and one package file, which every test shares through static
 * pointers and which teardown frees. One test shows that both the prehashed and the legacy form
 * verify under the right key. The other feeds in altered data, a foreign key, broken Base64,
 * edited signature lines and malformed keys, each expecting its exact error.
 */
#include "signing.hpp"
#include "platform/base64.hpp"
#include "update/signature.hpp"

#include <gtest/gtest.h>

#include <filesystem>

using namespace nolvi::test;
using nolvi::platform::base64_encode;
using nolvi::update::check_signature;

namespace {

class Signatures : public ::testing::Test {
protected:
    // Static, so gtest runs it once for all tests of the suite rather than running the minisign
    // tool for each test.
    static void SetUpTestSuite() {
        folder_ = new std::string(std::filesystem::temp_directory_path() / "nolvi-sig-XXXXXX");
        ASSERT_TRUE(mkdtemp(folder_->data()));
        key_ = new KeyPair(make_key_pair(*folder_, "release"));
        other_ = new KeyPair(make_key_pair(*folder_, "other"));
        write_file(*folder_ + "/package", "the new program\n");
    }
    static void TearDownTestSuite() {
        std::filesystem::remove_all(*folder_);
        delete folder_;
        delete key_;
        delete other_;
    }
    static std::string* folder_;
    static KeyPair* key_;
    static KeyPair* other_;
};
std::string* Signatures::folder_;
KeyPair* Signatures::key_;
KeyPair* Signatures::other_;

// Replaces one line (0-based) of a signature file given as Base64.
std::string with_line(const std::string& signature_b64, std::size_t index, const std::string& line) {
    // Decodes the file and splits it at newlines into lines without their terminators. For
    // "a\nb\n", start 0 gives "a" (end 1), start 2 gives "b" (end 3), and start 4 equals the size,
    // so no empty trailing line appears.
    std::string text = nolvi::platform::base64_decode(signature_b64).bytes;
    std::vector<std::string> lines;
    for (std::size_t start = 0, end; start < text.size(); start = end + 1) {
        end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
    }
    // at throws for an index past the last line. Every line is written back with a trailing
    // newline before encoding again.
    lines.at(index) = line;
    std::string out;
    for (const auto& l : lines) out += l + "\n";
    return base64_encode(out);
}

}  // namespace

// The same package is signed without and with -l, and both signatures must pass under one public
// key setting.
TEST_F(Signatures, AcceptsBothMinisignFormsByTheKey) {
    const std::string data = read_file(*folder_ + "/package");
    for (bool legacy : {false, true})
        EXPECT_EQ(check_signature(data, sign(*key_, *folder_ + "/package", legacy), key_->setting()), std::nullopt)
            << (legacy ? "legacy" : "prehashed");
}

TEST_F(Signatures, RejectsEverythingElse) {
    const std::string package = *folder_ + "/package";
    const std::string data = read_file(package);
    const std::string good = sign(*key_, package);
    const std::string legacy = sign(*key_, package, true);
    struct Case {
        const char* what;
        std::string data, signature, key;
        const char* error;
    };
    const Case cases[] = {
        {"altered data", data + "x", good, key_->setting(), "the update's signature does not match its content"},
        {"altered data, legacy form", "x" + data, legacy, key_->setting(),
         "the update's signature does not match its content"},
        {"another key", data, sign(*other_, package), key_->setting(), "the update is signed by another key"},
        {"not Base64", data, "not base64!", key_->setting(), "the update signature is malformed"},
        {"empty", data, "", key_->setting(), "the update signature is malformed"},
        {"Base64 of garbage", data, base64_encode("hello"), key_->setting(), "the update signature is malformed"},
        {"altered trusted comment", data, with_line(good, 2, "trusted comment: timestamp:0"), key_->setting(),
         "the update signature's trusted comment was altered"},
        {"unknown algorithm", data, with_line(good, 1, base64_encode("Xy" + std::string(72, 'a'))), key_->setting(),
         "the update signature is malformed"},
        {"key not Base64", data, good, "%%%", "the update key of this build is malformed"},
        {"key of the wrong length", data, good, base64_encode("untrusted comment: k\nRWQ=\n"),
         "the update key of this build is malformed"},
    };
    // Each case must give exactly its message. The what text names the case that failed.
    for (const auto& c : cases) EXPECT_EQ(check_signature(c.data, c.signature, c.key), c.error) << c.what;
}
