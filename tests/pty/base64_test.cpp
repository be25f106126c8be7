// Standard Base64 with required padding: encodings, and the description of
// each kind of malformed text.
#include "platform/base64.hpp"

#include <gtest/gtest.h>

#include <string>

using nolvi::platform::base64_append;
using nolvi::platform::base64_decode;

// Each case is both encoded and decoded against fixed text, so an encoder and decoder that agreed
// on a wrong mapping would still fail.
TEST(Base64, EncodesWithPaddingAndDecodesBack) {
    struct Case {
        std::string bytes;
        std::string text;
    };
    std::string all_bytes;
    // All 256 byte values, so every symbol of the alphabet occurs in the encoding.
    for (int b = 0; b < 256; ++b) all_bytes.push_back(static_cast<char>(b));
    const Case cases[] = {
        {"", ""},
        {"x", "eA=="},
        {"hi", "aGk="},
        {"abc", "YWJj"},
        {"\xe2\x82\xac", "4oKs"},               // one UTF-8 character
        {std::string("\0\xff\xfe", 3), "AP/+"},  // the alphabet's last two symbols
    };
    for (const auto& c : cases) {
        std::string text;
        base64_append(text, c.bytes);
        EXPECT_EQ(text, c.text);
        auto decoded = base64_decode(c.text);
        EXPECT_EQ(decoded.error, "") << c.text;
        EXPECT_EQ(decoded.bytes, c.bytes) << c.text;
    }
    std::string text = "prefix:";
    base64_append(text, all_bytes);
    // 256 bytes are 85 full groups of three plus one byte left over, so 86 groups of four symbols:
    // 86 * 4 = 344. Keeping "prefix:" in front shows that base64_append adds to the end of the
    // text and does not replace it.
    EXPECT_EQ(text.size(), 7 + 344u);
    EXPECT_EQ(base64_decode(text.substr(7)).bytes, all_bytes);
}

TEST(Base64, RejectsWithTheFirstFault) {
    struct Case {
        std::string text;
        std::string error;
    };
    // Messages give the offending byte in decimal and its offset from the start, e.g. the space in
    // "a b=" is 32 at offset 1, and the first high byte of "\xc3\xa9YQ=" is 195 at offset 0.
    const Case cases[] = {
        {"YQ", "Invalid padding"},          // padding left out
        {"YQ=", "Invalid padding"},
        {"YWJj=", "Invalid padding"},
        {"YQ===", "Invalid padding"},
        {"====", "Invalid padding"},
        {"Y", "Invalid input length."},
        {"YWJjZ===", "Invalid input length."},
        {"YR==", "Invalid last symbol 82, offset 1."},   // unused bits set
        {"YWJ=", "Invalid last symbol 74, offset 2."},
        {"a b=", "Invalid symbol 32, offset 1."},
        {"YWJj\n", "Invalid symbol 10, offset 4."},
        {"YQ==YQ==", "Invalid symbol 61, offset 2."},   // padding inside the data
        {"YW-j", "Invalid symbol 45, offset 2."},        // URL-safe alphabet
        {std::string("YW\0j", 4), "Invalid symbol 0, offset 2."},
        {"\xc3\xa9YQ=", "Invalid symbol 195, offset 0."},
        {"aGVsbG8gd29ybG\xaf\xc2", "Invalid symbol 175, offset 14."},  // high bytes after the data
    };
    for (const auto& c : cases) {
        auto decoded = base64_decode(c.text);
        EXPECT_EQ(decoded.error, c.error) << c.text;
        // A failed decode yields no partial bytes, only the message.
        EXPECT_EQ(decoded.bytes, "") << c.text;
    }
}
