// The case every test executable compiles in, under a suite named for it (SUITE_FONTS_CASE,
// set by tests/CMakeLists.txt): its sans-serif is the fixture family's face.
// CTest hands each suite a FONTCONFIG_FILE naming "Tessaline Sans" alone; should that setting
// fall off a registration, the suite would paint with the machine's fonts, unnoticed, and so
// would every program it starts, as they inherit the environment.
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>

#include "render/fonts.h"
#include "tests/support/font_fixture.h"

namespace {

TEST(SUITE_FONTS_CASE, SansSerifIsTheFixtureFace) {
    const char* config = std::getenv("FONTCONFIG_FILE");
    SCOPED_TRACE(std::string("FONTCONFIG_FILE=") + (config ? config : "(unset)"));
    FontFacePtr face;
    ASSERT_NO_THROW(face = open_best_face("sans-serif"));
    const std::filesystem::path opened(face_file(*face));
    close_face(std::move(face));
    EXPECT_EQ(opened.lexically_normal(),
              std::filesystem::path(fixture_font_file("Tessaline Sans", "file=regular.ttf"))
                  .lexically_normal());
}

} // namespace
