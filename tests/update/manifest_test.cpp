/*
 * Checks parse_manifest on manifest text. A full release has its version, notes, date and both
 * Linux package entries read out, and a minimal one with only the Debian entry still parses. A
 * table of malformed inputs must each yield no release and exactly the error text paired with it.
 */
#include "update/manifest.hpp"

#include <gtest/gtest.h>

using nolvi::update::max_manifest_bytes;
using nolvi::update::parse_manifest;

TEST(Manifest, ReadsARelease) {
    // The Windows entry sits among the Linux ones, and the text still parses.
    auto parsed = parse_manifest(R"({"version":"0.3.0","notes":"Faster","pub_date":"2026-12-01T10:00:00Z",
        "platforms":{"linux-x86_64":{"url":"https://example.com/nolvi","signature":"c2ln"},
                     "linux-x86_64-deb":{"url":"https://example.com/nolvi.deb","signature":"ZGVi"},
                     "windows-x86_64":{"url":"https://example.com/nolvi.msi","signature":"x"}}})");
    ASSERT_TRUE(parsed.release) << parsed.error;
    const auto& r = *parsed.release;
    EXPECT_EQ(r.version_text, "0.3.0");
    EXPECT_EQ(r.notes, "Faster");
    EXPECT_EQ(r.pub_date, "2026-12-01T10:00:00Z");
    // Both entries must be filled here: linux-x86_64 fills executable and linux-x86_64-deb fills
    // debian.
    ASSERT_TRUE(r.executable && r.debian);
    EXPECT_EQ(r.executable->url, "https://example.com/nolvi");
    EXPECT_EQ(r.executable->signature, "c2ln");
    EXPECT_EQ(r.debian->url, "https://example.com/nolvi.deb");

    // Notes may be absent and then read as empty. A manifest with only the Debian entry still
    // parses, leaving executable empty.
    auto bare = parse_manifest(R"({"version":"1.0.0","platforms":{"linux-x86_64-deb":{"url":"https://e/x.deb","signature":"s"}}})");
    ASSERT_TRUE(bare.release) << bare.error;
    EXPECT_EQ(bare.release->notes, "");
    EXPECT_FALSE(bare.release->executable);
}

TEST(Manifest, RejectsWhatCannotBeAReleaseWithAReason) {
    // One valid linux-x86_64 entry, reused so that each case below differs from a good manifest in
    // the member it tests.
    const std::string good_platforms = R"("platforms":{"linux-x86_64":{"url":"https://e/n","signature":"s"}})";
    struct Case {
        std::string text;
        std::string error;
    };
    // A version that is not a string gets the same error as a missing version, while a string that
    // does not parse as a version is quoted in its error. The last case pads notes to
    // max_manifest_bytes characters, so the whole text exceeds the limit whatever else it holds.
    const Case cases[] = {
        {"not json", "the update manifest is not a JSON object"},
        {"[1,2]", "the update manifest is not a JSON object"},
        {"{" + good_platforms + "}", "the update manifest has no version"},
        {R"({"version":3,)" + good_platforms + "}", "the update manifest has no version"},
        {R"({"version":"soon",)" + good_platforms + "}", "the update manifest version \"soon\" is not a version"},
        {R"({"version":"1.0.0","notes":5,)" + good_platforms + "}", "the update manifest notes are not text"},
        {R"({"version":"1.0.0"})", "the update manifest has no platforms"},
        {R"({"version":"1.0.0","platforms":{"darwin-aarch64":{"url":"https://e/n","signature":"s"}}})",
         "the update manifest has no package for linux-x86_64"},
        {R"({"version":"1.0.0","platforms":{"linux-x86_64":{"url":"https://e/n"}}})",
         "the update manifest has no url and signature for linux-x86_64"},
        {R"({"version":"1.0.0","platforms":{"linux-x86_64":{"url":"http://e/n","signature":"s"}}})",
         "the update manifest gives a package address that is not https for linux-x86_64"},
        {R"({"version":"1.0.0","notes":")" + std::string(max_manifest_bytes, 'x') + R"(",)" + good_platforms + "}",
         "the update manifest is larger than 65536 bytes"},
    };
    // The first 80 characters identify a failing case without printing the padded text in full.
    for (const auto& c : cases) {
        auto parsed = parse_manifest(c.text);
        EXPECT_FALSE(parsed.release) << c.text.substr(0, 80);
        EXPECT_EQ(parsed.error, c.error) << c.text.substr(0, 80);
    }
}
