#pragma once
// A fixture font family in a temporary directory, handed to Fontconfig through
// FONTCONFIG_FILE. Its faces are copies of the fixture fonts built once per build from the
// installed DejaVu fonts (tests/fixtures/faces.txt lists them).
#include <optional>
#include <string>
#include <vector>

// The file built for `face` of `family` (as tests/fixtures/faces.txt writes them, faces of a
// collection joined by " + "), in the build's fixture directory.
std::string fixture_font_file(const std::string& family, const std::string& face);

class FontFixture {
  public:
    // Copies `faces` of `family` (each exactly as tests/fixtures/faces.txt writes it, e.g.
    // "file=bold.ttf,weight=700"; faces naming one file make a collection, face 0 first)
    // and writes a fonts.conf naming only the fixture's font directory, a cache directory
    // beside it and an alias that makes sans-serif resolve to the family. `rules` go into
    // the fonts.conf as they are. Throws when a face was not built.
    FontFixture(const std::string& family, const std::vector<std::string>& faces,
                const std::string& rules = "");
    ~FontFixture(); // removes the directory
    FontFixture(const FontFixture&) = delete;
    FontFixture& operator=(const FontFixture&) = delete;

    // "FONTCONFIG_FILE=...", for a child process's environment.
    std::string environment() const { return "FONTCONFIG_FILE=" + config_file_; }
    std::string font_path(const std::string& file) const { return fonts_dir_ + "/" + file; }
    // Points this process's Fontconfig at the fixture, its current configuration included,
    // until the fixture ends: then the FONTCONFIG_FILE before it is back, so that a later case
    // in the same process (sharded suites) sees the suite's fonts, not a removed fixture's.
    void use_in_this_process() const;

  private:
    std::string root_;
    std::string fonts_dir_;
    std::string config_file_;
    mutable bool used_ = false;
    mutable std::optional<std::string> replaced_; // FONTCONFIG_FILE before use_in_this_process
};
