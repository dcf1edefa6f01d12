// Variable fonts: Fontconfig lists each named instance as a face of its own, all sharing one
// OS/2 table, so an instance's weight, width and slant come from its own coordinates. The
// masters of the fixture fonts are visibly narrower or wider than their default, so a wrong
// instance shows in the picture.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "render/fonts.h"
#include "tests/support/font_fixture.h"
#include "tests/support/scene.h"
#include "tests/support/test_name.h"

namespace {

constexpr long instance(long number) {
    return number << 16; // the face index Fontconfig lists for a named instance
}

struct VariableCase {
    const char* what;
    std::string face; // the variable font as tests/fixtures/faces.txt lists it
    long chosen;      // the face index expected to be opened
};
void PrintTo(const VariableCase& c, std::ostream* os) {
    *os << c.what;
}
class VariableFamilyTest : public testing::TestWithParam<VariableCase> {};

TEST_P(VariableFamilyTest, OpensTheBestRegularInstance) {
    const FontFixture fixture("Tessaline Variable", {GetParam().face});
    fixture.use_in_this_process();
    FontFacePtr face = open_best_face("sans-serif");
    EXPECT_EQ(face_file(*face), fixture.font_path("variable.ttf"));
    EXPECT_EQ(face_index(*face), GetParam().chosen) << GetParam().what;
    close_face(std::move(face));
}

// The instance at the default coordinates is listed as face 0, which keeps its OS/2 values.
INSTANTIATE_TEST_SUITE_P(
    Families, VariableFamilyTest,
    testing::Values(
        VariableCase{"regular among light, bold and condensed",
                     "file=variable.ttf,variable=400:100,"
                     "instances=Light:300:100/Regular:400:100/Bold:700:100/Condensed:400:75",
                     0},
        VariableCase{"regular last",
                     "file=variable.ttf,variable=400:100,"
                     "instances=Bold:700:100/Light:300:100/Condensed:400:75/Regular:400:100",
                     0},
        VariableCase{"regular second",
                     "file=variable.ttf,variable=400:100,"
                     "instances=Condensed:400:75/Regular:400:100/Light:300:100/Bold:700:100",
                     0},
        VariableCase{"without 400, the 500 instance",
                     "file=variable.ttf,variable=350:100,"
                     "instances=Light:300:100/Bold:700:100/Medium:500:100",
                     instance(3)},
        VariableCase{"without 400 or 500, the nearest lighter instance",
                     "file=variable.ttf,variable=250:100,instances=Bold:700:100/Light:300:100",
                     instance(2)},
        VariableCase{"only condensed, the widest instance",
                     "file=variable.ttf,variable=400:62.5,"
                     "instances=Condensed:400:75/SemiCondensed:400:87.5",
                     instance(2)},
        // Italic at ital 1, oblique where slnt is not 0. The default is slanted, so only an
        // instance's own coordinates tell it upright; style counts before weight.
        VariableCase{"upright among italic instances",
                     "file=variable.ttf,axes=wght:wdth:ital,variable=400:100:1,"
                     "instances=Italic:400:100:1/BoldItalic:700:100:1/Upright:400:100:0",
                     instance(3)},
        VariableCase{"a light upright instance among oblique ones",
                     "file=variable.ttf,axes=wght:wdth:slnt,variable=400:100:-12,"
                     "instances=Oblique:400:100:-12/Upright:300:100:0/BoldOblique:700:100:-12",
                     instance(2)},
        VariableCase{"a light upright instance after italic and oblique ones",
                     "file=variable.ttf,axes=wght:wdth:ital:slnt,variable=400:100:1:0,"
                     "instances=Italic:400:100:1:0/Oblique:400:100:0:-12/Upright:300:100:0:0",
                     instance(3)},
        VariableCase{"without an upright instance, a light oblique one before italic",
                     "file=variable.ttf,axes=wght:wdth:ital:slnt,variable=400:100:1:0,"
                     "instances=Oblique:300:100:0:-12/Italic:400:100:1:0",
                     instance(1)}),
    [](const auto& info) { return test_name(info.param.what); });

// The program's first frame from the variable family is the frame from the static face its
// default master was made from.
TEST(VariableFamily, FirstFrameEqualsTheStaticFace) {
    const auto first_frame = [](const FontFixture& fixture) {
        fixture.use_in_this_process();
        const CanvasPtr canvas = scene_at(1.0f);
        const auto pixels = canvas_pixels(*canvas);
        return std::vector<std::uint32_t>(pixels.begin(), pixels.end());
    };
    const FontFixture variable(
        "Tessaline Variable",
        {"file=variable.ttf,variable=400:100,"
         "instances=Bold:700:100/Light:300:100/Condensed:400:75/Regular:400:100"});
    const FontFixture fixed("Tessaline Sans", {"file=regular.ttf"});
    const std::vector<std::uint32_t> from_variable = first_frame(variable);
    const std::vector<std::uint32_t> from_static = first_frame(fixed);
    std::size_t differ = 0;
    for (std::size_t i = 0; i < from_static.size(); ++i)
        differ += from_variable[i] != from_static[i];
    EXPECT_EQ(differ, 0u);
}

} // namespace
