// UTF-8 decoding and the text helpers built on it, with ill-formed input
// beside the well-formed.
#include "platform/utf8.hpp"

#include <gtest/gtest.h>

using namespace nolvi::platform;

namespace {

const std::string replacement = "\xEF\xBF\xBD";

std::string replaced(int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += replacement;
    return out;
}

TEST(Utf8, DecodesEachCharacterWithItsLength) {
    struct Case {
        std::string bytes;
        char32_t value;
        std::size_t length;
    };
    const Case cases[] = {
        {"A", U'A', 1},
        {"\xC3\xA9", U'é', 2},
        {"\xE2\x82\xAC", U'€', 3},
        {"\xF0\x9D\x84\x9E", U'𝄞', 4},
        {"\xF4\x8F\xBF\xBF", 0x10FFFF, 4},
        {"\xEF\xBF\xBF", 0xFFFF, 3},
        {"\xC0\x80", not_a_char, 1},          // overlong NUL
        {"\xE0\x9F\xBF", not_a_char, 1},      // overlong three-byte form
        {"\xF0\x8F\xBF\xBF", not_a_char, 1},  // overlong four-byte form
        {"\xED\xA0\x80", not_a_char, 1},      // a surrogate
        {"\xF4\x90\x80\x80", not_a_char, 1},  // above U+10FFFF
        {"\xF5\x80\x80\x80", not_a_char, 1},
        {"\x80", not_a_char, 1},              // a lone continuation
        {"\xE2\x82", not_a_char, 2},          // cut short: the part that could have gone on
        {"\xF0\x9D\x84", not_a_char, 3},
        {"\xE2\x82x", not_a_char, 2},
        {"\xFF", not_a_char, 1},
    };
    for (const auto& c : cases) {
        std::size_t length = 0;
        EXPECT_EQ(decode_utf8(c.bytes, 0, length), c.value) << c.bytes;
        EXPECT_EQ(length, c.length) << c.bytes;
    }
}

TEST(Utf8, ValidityAndOneReplacementPerIllFormedPart) {
    struct Case {
        std::string bytes;
        std::string lossy;  // the bytes themselves when valid
    };
    const Case cases[] = {
        {"", ""},
        {"plain ascii", "plain ascii"},
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
        {std::string("nul\0inside", 10), std::string("nul\0inside", 10)},
        {"\xC0\x80", replaced(2)},
        {"\xE0\x80\x80", replaced(3)},
        {"\xED\xA0\x80\xED\xB0\x80", replaced(6)},  // a surrogate pair, as CESU-8 writes it
        {"\xF4\x90\x80\x80", replaced(4)},
        {"a\xE2\x82" "b", "a" + replacement + "b"},
        {"end\xF0\x9F\x98", "end" + replacement},
        {"\x80\x80", replaced(2)},
        {"\xC3\xA9\xC3", "\xC3\xA9" + replacement},
        {"\xFE\xFF", replaced(2)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_utf8(c.bytes), c.lossy == c.bytes) << c.bytes;
        EXPECT_EQ(lossy_utf8(c.bytes), c.lossy) << c.bytes;
        EXPECT_TRUE(is_utf8(lossy_utf8(c.bytes))) << c.bytes;
    }
}

TEST(Utf8, TrimTakesUnicodeWhiteSpaceFromBothEnds) {
    struct Case {
        std::string text, trimmed;
    };
    const Case cases[] = {
        {"", ""},
        {"   ", ""},
        {"  main \n", "main"},
        {"\t\v\f\r\nx y\t", "x y"},
        {"\xC2\xA0x\xC2\x85", "x"},                              // no-break space, next line
        {"\xE3\x80\x80x\xE2\x80\xAF\xE2\x80\xA8", "x"},          // ideographic space, narrow no-break, line separator
        {"\xE2\x80\x8Bx\xE2\x80\x8B", "\xE2\x80\x8Bx\xE2\x80\x8B"},  // a zero-width space is not white space
        {" \xE3\x80", "\xE3\x80"},                                // a cut-short space is no space
        {"\x80 ", "\x80"},
        {" x\x80\x80\x80\x80", "x\x80\x80\x80\x80"},
        {"\xE2\x82\xAC ", "\xE2\x82\xAC"},
    };
    for (const auto& c : cases) EXPECT_EQ(trim(c.text), c.trimmed) << c.text;
}

TEST(Utf8, FirstCharsCountsCharactersNotBytes) {
    struct Case {
        std::string text;
        std::size_t count;
        std::string first;
    };
    const Case cases[] = {
        {"h\xC3\xA9llo", 2, "h\xC3\xA9"},
        {"\xF0\x9D\x84\x9Ex", 1, "\xF0\x9D\x84\x9E"},
        {"ab", 5, "ab"},
        {"ab", 0, ""},
        {"", 3, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(first_chars(c.text, c.count), c.first) << c.text;
}

}  // namespace
