#include "render/fonts.h"

#include <ft2build.h> // first: it sets up the FreeType headers

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fontconfig/fontconfig.h>
#include <freetype/freetype.h>
#include <freetype/ftmm.h>
#include <freetype/tttables.h>
#include <optional>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "base/failure.h"
#include "render/fonts_internal.h"

namespace {

struct FcConfigDeleter {
    void operator()(FcConfig* config) const noexcept { FcConfigDestroy(config); }
};
struct FcPatternDeleter {
    void operator()(FcPattern* pattern) const noexcept { FcPatternDestroy(pattern); }
};
struct FcFontSetDeleter {
    void operator()(FcFontSet* set) const noexcept { FcFontSetDestroy(set); }
};
struct FcObjectSetDeleter {
    void operator()(FcObjectSet* set) const noexcept { FcObjectSetDestroy(set); }
};
struct FtLibraryDeleter {
    void operator()(FT_Library library) const noexcept { FT_Done_FreeType(library); }
};
using FcConfigPtr = std::unique_ptr<FcConfig, FcConfigDeleter>;
using FcPatternPtr = std::unique_ptr<FcPattern, FcPatternDeleter>;
using FcFontSetPtr = std::unique_ptr<FcFontSet, FcFontSetDeleter>;
using FcObjectSetPtr = std::unique_ptr<FcObjectSet, FcObjectSetDeleter>;
using FtLibraryPtr = std::unique_ptr<FT_LibraryRec_, FtLibraryDeleter>;

class FileDescriptor {
  public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }

  private:
    int fd_;
};

// A face as Fontconfig lists it.
struct FaceHandle {
    std::string file;
    int index;
};

// Created on a thread's first face load and kept for the thread's life; released when it
// ends. FreeType's objects may not be shared between threads without locks, so each thread
// (the program's one, or each frame tool worker) has a library of its own.
FT_Library freetype_library() {
    thread_local const FtLibraryPtr library = [] {
        FT_Library created = nullptr;
        if (FT_Init_FreeType(&created) != 0) throw Failure("cannot initialise FreeType");
        return FtLibraryPtr(created);
    }();
    return library.get();
}

const FcChar8* fc_string(const char* text) {
    return reinterpret_cast<const FcChar8*>(text);
}

FcPatternPtr parse_name(const std::string& name) {
    FcPatternPtr pattern(FcNameParse(fc_string(name.c_str())));
    if (!pattern) throw Failure("cannot parse the font name \"" + name + "\"");
    return pattern;
}

// The first family of the first font that the configuration sorts the generic name to.
std::string resolve_generic_family(FcConfig* config, const char* generic_family) {
    const FcPatternPtr pattern = parse_name(generic_family);
    // Substitution runs on Fontconfig's current configuration, the sort on the fresh one.
    if (!FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern))
        throw Failure(std::string("cannot substitute the font name ") + generic_family);
    FcDefaultSubstitute(pattern.get());
    FcResult result = FcResultNoMatch;
    const FcFontSetPtr sorted(FcFontSort(config, pattern.get(), FcTrue, nullptr, &result));
    FcChar8* family = nullptr;
    if (!sorted || sorted->nfont < 1 ||
        FcPatternGetString(sorted->fonts[0], FC_FAMILY, 0, &family) != FcResultMatch)
        throw Failure(std::string(generic_family) + " resolves to no font family");
    return reinterpret_cast<const char*>(family);
}

// FcNameParse reads "-", ",", ":" and "\" as syntax; escaped, the family comes back whole.
std::string escape_family(std::string_view family) {
    std::string escaped;
    escaped.reserve(family.size() + 8);
    for (const char c : family) {
        if (c == '\\' || c == '-' || c == ',' || c == ':') escaped += '\\';
        escaped += c;
    }
    return escaped;
}

std::vector<FaceHandle> list_family(FcConfig* config, const std::string& family) {
    const FcPatternPtr pattern = parse_name(escape_family(family));
    const FcObjectSetPtr objects(FcObjectSetBuild(FC_FILE, FC_INDEX, nullptr));
    if (!objects) throw std::bad_alloc();
    const FcFontSetPtr listed(FcFontList(config, pattern.get(), objects.get()));
    if (!listed || listed->nfont < 1)
        throw Failure("no fonts listed for the family \"" + family + "\"");
    std::vector<FaceHandle> handles;
    handles.reserve(static_cast<std::size_t>(listed->nfont));
    for (int i = 0; i < listed->nfont; ++i) {
        FcChar8* file = nullptr;
        int index = 0;
        if (FcPatternGetString(listed->fonts[i], FC_FILE, 0, &file) != FcResultMatch)
            throw Failure("a font of the family \"" + family + "\" is listed without a file");
        const std::string path = reinterpret_cast<const char*>(file);
        if (FcPatternGetInteger(listed->fonts[i], FC_INDEX, 0, &index) != FcResultMatch)
            throw Failure("font file " + path + " is listed without a face index");
        handles.push_back({path, index});
    }
    return handles;
}

// One read of the whole file into a buffer of its size.
std::unique_ptr<FT_Byte[]> read_font_file(const std::string& path, std::size_t& size) {
    const FileDescriptor file(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat status {};
    if (file.get() < 0 || fstat(file.get(), &status) != 0)
        throw Failure("cannot read font file " + path + ": " + std::strerror(errno));
    size = static_cast<std::size_t>(status.st_size);
    auto bytes = std::make_unique_for_overwrite<FT_Byte[]>(size);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got = read(file.get(), bytes.get() + done, size - done);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) throw Failure("cannot read font file " + path + ": " + std::strerror(errno));
        if (got == 0) throw Failure("cannot read font file " + path + ": it shrank while read");
        done += static_cast<std::size_t>(got);
    }
    return bytes;
}

FontFacePtr load_face(const FaceHandle& handle) {
    FT_Library library = freetype_library();
    FontFacePtr loaded(new FontFace{handle.file, nullptr, nullptr});
    std::size_t size = 0;
    loaded->bytes = read_font_file(handle.file, size);
    FT_Face face = nullptr;
    const FT_Error error = FT_New_Memory_Face(library, loaded->bytes.get(),
                                              static_cast<FT_Long>(size), handle.index, &face);
    if (error != 0)
        throw Failure("cannot open font file " + handle.file + " (FreeType error " +
                      std::to_string(error) + ")");
    loaded->face.reset(face);
    return loaded;
}

float stretch_of_width_class(FT_UShort width_class) {
    static constexpr std::array<float, 9> stretches{0.5f,   0.625f, 0.75f, 0.875f, 1.0f,
                                                    1.125f, 1.25f,  1.5f,  2.0f};
    if (width_class == 0) return 1.0f;
    // Outside the OpenType range: the widest class.
    if (width_class > stretches.size()) return 2.0f;
    return stretches[width_class - 1];
}

struct MmVarDeleter {
    void operator()(FT_MM_Var* axes) const noexcept { FT_Done_MM_Var(freetype_library(), axes); }
};
using MmVarPtr = std::unique_ptr<FT_MM_Var, MmVarDeleter>;

// A named instance of a variable font shares the whole font's OS/2 table, so its weight,
// width and slant are read from its own design coordinates instead; an axis the font does
// not have leaves the OS/2 value.
FaceTraits describe_named_instance(const FontFace& font, FaceTraits traits) {
    FT_Face face = font.face.get();
    const FT_Long instance = face->face_index >> 16;
    if (instance == 0 || !FT_HAS_MULTIPLE_MASTERS(face)) return traits;
    FT_MM_Var* read = nullptr;
    if (FT_Get_MM_Var(face, &read) != 0)
        throw Failure("cannot read the variation axes of font file " + font.file);
    const MmVarPtr axes(read);
    if (instance > static_cast<FT_Long>(axes->num_namedstyles)) return traits;
    const FT_Fixed* coords = axes->namedstyle[instance - 1].coords;
    std::optional<bool> italic, oblique;
    for (FT_UInt i = 0; i < axes->num_axis; ++i) {
        const float value = static_cast<float>(coords[i]) / 65536.0f;
        switch (axes->axis[i].tag) {
        case FT_MAKE_TAG('w', 'g', 'h', 't'):
            traits.weight = value;
            break;
        case FT_MAKE_TAG('w', 'd', 't', 'h'):
            traits.stretch = value / 100.0f; // a percentage of normal width
            break;
        case FT_MAKE_TAG('i', 't', 'a', 'l'):
            italic = value == 1.0f;
            break;
        case FT_MAKE_TAG('s', 'l', 'n', 't'):
            oblique = value != 0.0f;
            break;
        default:
            break;
        }
    }
    if (italic || oblique)
        traits.style = italic.value_or(false)    ? FontStyle::italic
                       : oblique.value_or(false) ? FontStyle::oblique
                                                 : FontStyle::normal;
    return traits;
}

FaceTraits describe_face(const FontFace& font) {
    FT_Face face = font.face.get();
    const FontStyle flagged =
        (face->style_flags & FT_STYLE_FLAG_ITALIC) != 0 ? FontStyle::italic : FontStyle::normal;
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    FaceTraits traits{400.0f, 1.0f, flagged};
    if (os2) {
        const bool oblique = (os2->fsSelection & (1u << 9)) != 0;
        traits = {static_cast<float>(os2->usWeightClass), stretch_of_width_class(os2->usWidthClass),
                  oblique ? FontStyle::oblique : flagged};
    }
    return describe_named_instance(font, traits);
}

} // namespace

std::size_t best_regular_match(std::span<const FaceTraits> candidates) {
    // Each step settles on a value that some candidate left by the earlier steps carries.
    bool normal_width = false;
    std::optional<float> narrower; // the widest stretch below normal
    std::optional<float> wider;    // the narrowest stretch above normal
    for (const FaceTraits& c : candidates) {
        if (c.stretch == 1.0f)
            normal_width = true;
        else if (c.stretch < 1.0f)
            narrower = std::max(narrower.value_or(c.stretch), c.stretch);
        else
            wider = std::min(wider.value_or(c.stretch), c.stretch);
    }
    const float stretch = normal_width ? 1.0f : narrower.value_or(wider.value_or(1.0f));

    bool normal = false, oblique = false;
    for (const FaceTraits& c : candidates) {
        if (c.stretch != stretch) continue;
        normal |= c.style == FontStyle::normal;
        oblique |= c.style == FontStyle::oblique;
    }
    const FontStyle style = normal    ? FontStyle::normal
                            : oblique ? FontStyle::oblique
                                      : FontStyle::italic;

    bool regular = false, medium = false;
    std::optional<float> lighter; // the heaviest weight below 400
    std::optional<float> heavier; // the lightest weight above 400 other than 500
    for (const FaceTraits& c : candidates) {
        if (c.stretch != stretch || c.style != style) continue;
        if (c.weight == 400.0f)
            regular = true;
        else if (c.weight == 500.0f)
            medium = true;
        else if (c.weight < 400.0f)
            lighter = std::max(lighter.value_or(c.weight), c.weight);
        else
            heavier = std::min(heavier.value_or(c.weight), c.weight);
    }
    const float weight = regular  ? 400.0f
                         : medium ? 500.0f
                                  : lighter.value_or(heavier.value_or(400.0f));

    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const FaceTraits& c = candidates[i];
        if (c.stretch == stretch && c.style == style && c.weight == weight) return i;
    }
    return 0; // reached only for an empty list
}

template <> void DeleteOpaque<FontFace>::operator()(FontFace* face) const noexcept {
    delete face;
}

void close_face(FontFacePtr face) {
    const std::string file = std::move(face->file);
    const FT_Error error = FT_Done_Face(face->face.release());
    face.reset();
    if (error != 0) throw Failure("cannot close font file " + file);
}

const std::string& face_file(const FontFace& face) {
    return face.file;
}

long face_index(const FontFace& face) {
    return face.face->face_index;
}

FontFacePtr open_best_face(const char* generic_family) {
    FcConfigPtr config(FcInitLoadConfigAndFonts());
    if (!config) throw Failure("cannot load the font configuration");
    const std::string family = resolve_generic_family(config.get(), generic_family);
    const std::vector<FaceHandle> handles = list_family(config.get(), family);

    std::vector<FaceTraits> traits;
    traits.reserve(handles.size());
    for (const FaceHandle& handle : handles) {
        FontFacePtr candidate = load_face(handle);
        traits.push_back(describe_face(*candidate));
        close_face(std::move(candidate));
    }

    // Loaded afresh: the faces opened to describe them are gone.
    FontFacePtr chosen = load_face(handles[best_regular_match(traits)]);
    config.reset();
    return chosen;
}
