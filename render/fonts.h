#pragma once
// The font locator: finds an installed face through Fontconfig and opens it with FreeType.
// FreeType's types stay behind this header; painters hold a face only as an opaque handle.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "base/opaque.h"

enum class FontStyle : std::uint8_t { normal, italic, oblique };

// What the best match looks at: the OS/2 weight class, the width as a fraction of normal
// width, and the slant; for a named instance of a variable font, its own coordinates.
struct FaceTraits {
    float weight;
    float stretch;
    FontStyle style;
};

// The CSS Fonts Level 3 best match for a regular face (weight 400, stretch 1.0, normal
// style): stretch narrows first, then style, then weight, and the first candidate left in
// list order wins. Returns its index; `candidates` must not be empty.
std::size_t best_regular_match(std::span<const FaceTraits> candidates);

// A font file's bytes and the FreeType face opened on them.
struct FontFace;
template <> void DeleteOpaque<FontFace>::operator()(FontFace* face) const noexcept;
using FontFacePtr = OpaquePtr<FontFace>;

// Resolves a generic family ("sans-serif") with a fresh Fontconfig configuration, reads and
// describes every face of the family it lists, and opens the best regular match afresh.
// The configuration is gone when this returns. Throws Failure naming what failed.
FontFacePtr open_best_face(const char* generic_family);

// Releases the face. Throws Failure when FreeType cannot close it.
void close_face(FontFacePtr face);

// The file the face was read from, and its index there as Fontconfig lists it: the face
// number, plus the named instance's number times 65536 for an instance of a variable font.
const std::string& face_file(const FontFace& face);
long face_index(const FontFace& face);
