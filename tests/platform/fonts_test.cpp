// The monospace fonts fontconfig knows, on a font folder of the test's own.
#include "platform/fonts.hpp"
#include "support/temp_home.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

TEST(Fonts, OnlyMonospaceFamiliesEachOnceAndTheGenericOnesName) {
    nolvi::test::TempHome home;
    // Two faces of one monospace family and a proportional family; fontconfig's
    // own rules (which name the family behind "monospace") still apply.
    const fs::path dejavu = "/usr/share/fonts/truetype/dejavu";
    ASSERT_TRUE(fs::exists(dejavu / "DejaVuSansMono.ttf")) << "fonts-dejavu-core is installed by script/setup";
    fs::path fonts = fs::path(home.path()) / "fonts";
    fs::create_directories(fonts);
    for (const char* face : {"DejaVuSansMono.ttf", "DejaVuSansMono-Bold.ttf", "DejaVuSans.ttf"})
        fs::copy_file(dejavu / face, fonts / face);
    home.write("fonts.conf", "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n"
                             "  <dir>" + fonts.string() + "</dir>\n  <cachedir>" + home.path() + "/cache</cachedir>\n"
                             "  <include ignore_missing=\"yes\">/etc/fonts/conf.d</include>\n</fontconfig>\n");
    // Read once per process, at the first question.
    setenv("FONTCONFIG_FILE", (home.path() + "/fonts.conf").c_str(), 1);
    auto found = nolvi::platform::monospace_fonts();
    EXPECT_EQ(found.families, std::vector<std::string>{"DejaVu Sans Mono"});
    EXPECT_EQ(found.fallback, "DejaVu Sans Mono");
}
