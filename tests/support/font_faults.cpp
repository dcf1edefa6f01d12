// Fault injection for the emblem driver: linked with --wrap for these FreeType and
// Fontconfig calls, each fails when TESSALINE_TEST_FAULT names it and otherwise passes the
// call on. Faults that no font file can provoke are tested this way.
#include <ft2build.h> // first: it sets up the FreeType headers

#include <cstdlib>
#include <cstring>
#include <fontconfig/fontconfig.h>
#include <freetype/freetype.h>

namespace {
bool fault(const char* name) {
    const char* chosen = std::getenv("TESSALINE_TEST_FAULT");
    return chosen && std::strcmp(chosen, name) == 0;
}
constexpr FT_Error injected = 0x40; // FT_Err_Out_Of_Memory
} // namespace

extern "C" {
FT_Error __real_FT_Init_FreeType(FT_Library* library);
FT_Error __real_FT_Set_Char_Size(FT_Face face, FT_F26Dot6 width, FT_F26Dot6 height,
                                 FT_UInt horizontal_dpi, FT_UInt vertical_dpi);
FT_Error __real_FT_Load_Glyph(FT_Face face, FT_UInt index, FT_Int32 flags);
FT_Error __real_FT_Render_Glyph(FT_GlyphSlot slot, FT_Render_Mode mode);
FT_Error __real_FT_Done_Face(FT_Face face);
FcFontSet* __real_FcFontList(FcConfig* config, FcPattern* pattern, FcObjectSet* objects);

FT_Error __wrap_FT_Init_FreeType(FT_Library* library) {
    return fault("init") ? injected : __real_FT_Init_FreeType(library);
}
FT_Error __wrap_FT_Set_Char_Size(FT_Face face, FT_F26Dot6 width, FT_F26Dot6 height,
                                 FT_UInt horizontal_dpi, FT_UInt vertical_dpi) {
    return fault("size")
               ? injected
               : __real_FT_Set_Char_Size(face, width, height, horizontal_dpi, vertical_dpi);
}
FT_Error __wrap_FT_Load_Glyph(FT_Face face, FT_UInt index, FT_Int32 flags) {
    return fault("load") ? injected : __real_FT_Load_Glyph(face, index, flags);
}
FT_Error __wrap_FT_Render_Glyph(FT_GlyphSlot slot, FT_Render_Mode mode) {
    return fault("render") ? injected : __real_FT_Render_Glyph(slot, mode);
}
FT_Error __wrap_FT_Done_Face(FT_Face face) {
    // The face is released all the same, as a failing close would leave nothing to retry.
    const FT_Error error = __real_FT_Done_Face(face);
    return fault("close") ? injected : error;
}
// Fontconfig lists a family its own sort produced; an empty list has to be forced.
FcFontSet* __wrap_FcFontList(FcConfig* config, FcPattern* pattern, FcObjectSet* objects) {
    if (!fault("list")) return __real_FcFontList(config, pattern, objects);
    return FcFontSetCreate();
}
}
