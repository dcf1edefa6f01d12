#pragma once
// What lies behind the font adapter; seen only by the renderer's own files.
#include <ft2build.h> // first: it sets up the FreeType headers

#include <freetype/freetype.h>
#include <memory>
#include <string>

#include "render/fonts.h"

struct FtFaceDeleter {
    // Error paths only; close_face reports a failure to close.
    void operator()(FT_Face face) const noexcept { FT_Done_Face(face); }
};
using FtFacePtr = std::unique_ptr<FT_FaceRec_, FtFaceDeleter>;

struct FontFace {
    std::string file;
    std::unique_ptr<FT_Byte[]> bytes; // the whole file, which FreeType reads in place
    FtFacePtr face;                   // declared after the bytes, so it is released first
};
