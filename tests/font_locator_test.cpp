// The face that the locator opens for sans-serif, on fixture families whose OS/2 weight,
// width and style are set by the test.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "paint/emblem.h"
#include "render/fonts.h"
#include "tests/support/font_fixture.h"
#include "tests/support/pixels.h"
#include "tests/support/test_name.h"

namespace {

// One family to install and the file that must win in it. A setting left out of a face takes the
// regular value: "file=w400.ttf" alone stands for an upright face of weight 400 and normal width,
// so a case spells out just what differs.
struct FamilyCase {
    const char* what;
    std::vector<std::string> faces; // tests/fixtures/make_font.py settings
    // Compared as a full path inside the fixture, so it must repeat the file= name of one of the
    // faces exactly.
    std::string chosen;             // the file expected to be opened
};
// GoogleTest finds this by argument-dependent lookup when it prints a parameter, so it has to stay
// in the namespace of FamilyCase.
void PrintTo(const FamilyCase& c, std::ostream* os) {
    *os << c.what;
}
class FixtureFamilyTest : public testing::TestWithParam<FamilyCase> {};

TEST_P(FixtureFamilyTest, OpensTheBestRegularFace) {
    const FontFixture fixture("Tessaline Match", GetParam().faces);
    // Has to come before the lookup, which is given only "sans-serif" and would otherwise not be
    // directed to this family.
    fixture.use_in_this_process();
    FontFacePtr face = open_best_face("sans-serif");
    // EXPECT rather than ASSERT: a mismatch does not leave the test, so the face is still closed
    // below.
    EXPECT_EQ(face_file(*face), fixture.font_path(GetParam().chosen)) << GetParam().what;
    close_face(std::move(face));
}

// Width is compared first, then style, then weight, and direction counts before distance: among
// widths 6 and 3 the narrower 3 wins, though 6 lies nearer to the normal 5. In the two cases with
// width 12, it ties with 9; weight 400 then beats 700, but an italic 12 loses to the upright 9
// before weight is looked at. GoogleTest requires unique test names, so the descriptions must stay
// distinct once test_name has converted them.
INSTANTIATE_TEST_SUITE_P(
    Families, FixtureFamilyTest,
    testing::Values(
        FamilyCase{"upright 400, bold and italic 400",
                   {"file=bold.ttf,weight=700,source=DejaVuSans-Bold.ttf",
                    "file=italic.ttf,style=italic,source=DejaVuSans-Oblique.ttf",
                    "file=regular.ttf"},
                   "regular.ttf"},
        FamilyCase{"400 and 500", {"file=w500.ttf,weight=500", "file=w400.ttf"}, "w400.ttf"},
        FamilyCase{
            "without 400, 500 before lighter",
            {"file=w300.ttf,weight=300", "file=w500.ttf,weight=500", "file=w600.ttf,weight=600"},
            "w500.ttf"},
        FamilyCase{"only 300 and 700",
                   {"file=w700.ttf,weight=700", "file=w300.ttf,weight=300"},
                   "w300.ttf"},
        FamilyCase{
            "only heavier", {"file=w800.ttf,weight=800", "file=w600.ttf,weight=600"}, "w600.ttf"},
        FamilyCase{"all narrower than normal",
                   {"file=s2.ttf,width=2", "file=s4.ttf,width=4", "file=s3.ttf,width=3"},
                   "s4.ttf"},
        FamilyCase{
            "narrower before wider", {"file=s6.ttf,width=6", "file=s3.ttf,width=3"}, "s3.ttf"},
        FamilyCase{
            "all wider than normal", {"file=s9.ttf,width=9", "file=s7.ttf,width=7"}, "s7.ttf"},
        FamilyCase{"width class 0 counts as normal",
                   {"file=s0.ttf,width=0", "file=s4.ttf,width=4"},
                   "s0.ttf"},
        // Above 9 ties with class 9, so weight decides; it is neither normal nor wider still.
        FamilyCase{"width class above 9 ties with 9",
                   {"file=s9.ttf,width=9,weight=700", "file=s12.ttf,width=12"},
                   "s12.ttf"},
        FamilyCase{"width class above 9 is not normal",
                   {"file=s9.ttf,width=9,weight=700", "file=s12.ttf,width=12,style=italic"},
                   "s9.ttf"},
        FamilyCase{"oblique before italic when no normal face is left",
                   {"file=italic.ttf,style=italic", "file=oblique.ttf,style=oblique,weight=700"},
                   "oblique.ttf"},
        FamilyCase{"stretch before style",
                   {"file=condensed.ttf,width=3", "file=italic.ttf,style=italic"},
                   "italic.ttf"},
        FamilyCase{"style before weight",
                   {"file=italic.ttf,style=italic", "file=bold.ttf,weight=700"},
                   "bold.ttf"},
        FamilyCase{"without OS/2 a face is a normal 400",
                   {"file=w300.ttf,weight=300", "file=plain.ttf,os2=no"},
                   "plain.ttf"},
        FamilyCase{"without OS/2 the italic flag still counts",
                   {"file=slanted.ttf,os2=no,style=italic", "file=bold.ttf,weight=700"},
                   "bold.ttf"}),
    [](const auto& info) { return test_name(info.param.what); });

// Family names holding Fontconfig's name syntax still list their own faces.
TEST(FixtureFamily, NameWithFontconfigSyntaxListsItsFaces) {
    // In a Fontconfig pattern a hyphen starts the size, a comma separates families and a colon
    // starts a property. Parsed unescaped, this name would end at "Tessaline" and match no such
    // family.
    const FontFixture fixture("Tessaline-Match, Co: 2", {"file=regular.ttf"});
    fixture.use_in_this_process();
    FontFacePtr face = open_best_face("sans-serif");
    EXPECT_EQ(face_file(*face), fixture.font_path("regular.ttf"));
    close_face(std::move(face));
}

// In a collection the face Fontconfig lists is opened by its index: face 1, the regular
// one, not face 0, which is bold and has no "π" for the emblem.
TEST(FixtureFamily, OpensTheListedFaceOfACollection) {
    // Both settings name the same file, which makes them two faces of one collection, numbered in
    // list order.
    const FontFixture fixture("Tessaline Pair",
                              {"file=pair.ttc,weight=700,pi=no", "file=pair.ttc"});
    fixture.use_in_this_process();
    FontFacePtr face = open_best_face("sans-serif");
    // Both faces share this path, so the check cannot tell which one was opened; the drawing below
    // does that.
    EXPECT_EQ(face_file(*face), fixture.font_path("pair.ttc"));
    close_face(std::move(face));
    const CanvasPtr canvas = blank_canvas(black);
    EXPECT_NO_THROW(draw_emblem_glyph(*canvas, 0.0f));
    const auto pixels = canvas_pixels(*canvas);
    // Counts just the pixels that are exactly opaque yellow, the inside of the strokes;
    // antialiased edges blend with the background and do not match.
    EXPECT_GT(std::count(pixels.begin(), pixels.end(), 0xFFFFFF00u), 1000) << "no glyph drawn";
}

} // namespace
