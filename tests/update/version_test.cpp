/*
 * Checks that parse_version accepts or rejects each string in a table, and that parsed versions
 * order by semantic-version precedence, with each adjacent pair compared both ways.
 */
#include "update/version.hpp"

#include <gtest/gtest.h>

using nolvi::update::parse_version;

TEST(Version, ParsesSemanticVersionsAndRejectsTheRest) {
    struct Case {
        const char* text;
        bool valid;
    };
    // Rejected forms include leading zeros, empty or dotted-empty identifiers, underscores,
    // leading whitespace and an uppercase V; the largest accepted major is 2^64-1, and one more is
    // rejected.
    const Case cases[] = {
        {"0.2.0", true},          {"v1.10.3", true},       {"1.0.0-rc.1", true},      {"1.0.0-alpha-beta", true},
        {"1.0.0+build.5", true},  {"1.0.0-rc.1+b.2", true}, {"18446744073709551615.0.0", true},
        {"", false},              {"1", false},            {"1.2", false},            {"1.2.3.4", false},
        {"01.2.3", false},        {"1.2.3-", false},       {"1.2.3-rc..1", false},    {"1.2.3-01", false},
        {"1.2.3+", false},        {"1.2.3-rc_1", false},   {" 1.2.3", false},         {"1.2.x", false},
        {"18446744073709551616.0.0", false},                {"latest", false},         {"V1.2.3", false},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_version(c.text).has_value(), c.valid) << c.text;
}

TEST(Version, OrdersByPrecedence) {
    // Each is older than the next (semver.org's own example list, and more).
    const char* ascending[] = {"0.2.0",      "0.2.1",      "0.10.0",       "1.0.0-alpha", "1.0.0-alpha.1",
                               "1.0.0-alpha.beta", "1.0.0-beta", "1.0.0-beta.2", "1.0.0-beta.11", "1.0.0-rc.1",
                               "1.0.0",      "1.0.1",      "2.0.0"};
    // Writing the bound as i + 1 < size compares each adjacent pair, from the first up to the last
    // two entries.
    for (std::size_t i = 0; i + 1 < std::size(ascending); ++i) {
        auto older = parse_version(ascending[i]), newer = parse_version(ascending[i + 1]);
        ASSERT_TRUE(older && newer) << ascending[i];
        EXPECT_LT(*older, *newer) << ascending[i] << " < " << ascending[i + 1];
        EXPECT_GT(*newer, *older) << ascending[i + 1] << " > " << ascending[i];
    }
    // A leading "v" and differing build metadata still parse to equal versions.
    EXPECT_EQ(*parse_version("1.2.3+build.1"), *parse_version("v1.2.3+other"));
}
