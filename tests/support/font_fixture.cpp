#include "tests/support/font_fixture.h"

#include <cstdlib>
#include <filesystem>
#include <fontconfig/fontconfig.h>
#include <fstream>
#include <stdexcept>
#include <utility>

namespace fs = std::filesystem;

namespace {
// The value of "file=" in a face's settings.
std::string file_of(const std::string& face) {
    const auto at = face.find("file=");
    if (at == std::string::npos) throw std::runtime_error("fixture face without file=: " + face);
    const auto from = at + 5;
    return face.substr(from, face.find(',', from) - from);
}
} // namespace

std::string fixture_font_file(const std::string& family, const std::string& face) {
    return (fs::path(TESSALINE_FIXTURE_FACES) / family / face / file_of(face)).string();
}

FontFixture::FontFixture(const std::string& family, const std::vector<std::string>& faces,
                         const std::string& rules) {
    // Faces naming one file are one collection, built under their settings joined by " + ".
    std::vector<std::pair<std::string, std::string>> files; // file, built under
    for (const std::string& face : faces) {
        const std::string file = file_of(face);
        auto same = files.begin();
        while (same != files.end() && same->first != file) ++same;
        if (same == files.end())
            files.emplace_back(file, face);
        else
            same->second += " + " + face;
    }
    std::vector<std::pair<fs::path, std::string>> copies; // built file, copy's name
    for (const auto& [file, key] : files) {
        const fs::path built = fixture_font_file(family, key);
        if (!fs::exists(built))
            throw std::runtime_error("the fixture font \"" + family + " | " + key +
                                     "\" is not built; list it in tests/fixtures/faces.txt");
        copies.emplace_back(built, file);
    }

    std::string root = "/tmp/tessaline-fonts-XXXXXX";
    if (!mkdtemp(root.data())) throw std::runtime_error("mkdtemp failed");
    root_ = root;
    fonts_dir_ = root_ + "/fonts";
    config_file_ = root_ + "/fonts.conf";
    fs::create_directory(fonts_dir_);

    for (const auto& [built, file] : copies) fs::copy_file(built, font_path(file));

    std::ofstream config(config_file_);
    config << "<?xml version=\"1.0\"?>\n"
              "<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
              "<fontconfig>\n"
           << "  <dir>" << fonts_dir_ << "</dir>\n"
           << "  <cachedir>" << root_ << "/cache</cachedir>\n"
           << "  <alias binding=\"same\"><family>sans-serif</family><prefer><family>" << family
           << "</family></prefer></alias>\n"
           << rules << "</fontconfig>\n";
    if (!config) throw std::runtime_error("cannot write " + config_file_);
}

FontFixture::~FontFixture() {
    if (used_) {
        if (replaced_)
            setenv("FONTCONFIG_FILE", replaced_->c_str(), 1);
        else
            unsetenv("FONTCONFIG_FILE");
        // A failure shows in the next case that asks for a font.
        FcInitReinitialize();
    }
    std::error_code ignored;
    fs::remove_all(root_, ignored);
}

void FontFixture::use_in_this_process() const {
    if (!used_) {
        const char* before = std::getenv("FONTCONFIG_FILE");
        if (before) replaced_ = before;
        used_ = true;
    }
    setenv("FONTCONFIG_FILE", config_file_.c_str(), 1);
    // Fontconfig reads the file for its current configuration once; reload it.
    if (!FcInitReinitialize()) throw std::runtime_error("Fontconfig cannot load the fixture");
}
