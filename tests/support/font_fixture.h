#pragma once
// A fixture font family in a temporary directory, built at test time from the installed
// DejaVu fonts and handed to Fontconfig through FONTCONFIG_FILE.
#include <string>
#include <utility>
#include <vector>

// A variable font built by tests/fixtures/make_variable_font.py: its file name and settings
// (e.g. "default=400:100", "instance=Light:300:100", "static=static.ttf").
struct VariableFont {
    // Both parts always, so that a list of static faces never reads as one.
    VariableFont(std::string font_file, std::vector<std::string> font_settings)
        : file(std::move(font_file)), settings(std::move(font_settings)) {}
    std::string file;
    std::vector<std::string> settings;
};

class FontFixture {
  public:
    // Builds `faces` (settings for tests/fixtures/make_font.py, e.g.
    // "file=bold.ttf,weight=700") of `family` and writes a fonts.conf naming only the
    // fixture's font directory, a cache directory beside it and an alias that makes
    // sans-serif resolve to the family. `rules` go into the fonts.conf as they are.
    // Throws when the fonts cannot be built.
    FontFixture(const std::string& family, const std::vector<std::string>& faces,
                const std::string& rules = "");
    // The same with one variable font in place of static faces.
    FontFixture(const std::string& family, const VariableFont& font);
    ~FontFixture(); // removes the directory
    FontFixture(const FontFixture&) = delete;
    FontFixture& operator=(const FontFixture&) = delete;

    // "FONTCONFIG_FILE=...", for a child process's environment.
    std::string environment() const { return "FONTCONFIG_FILE=" + config_file_; }
    std::string font_path(const std::string& file) const { return fonts_dir_ + "/" + file; }
    // Points this process's Fontconfig at the fixture, its current configuration included.
    void use_in_this_process() const;

  private:
    void make_directories();
    void run_maker(const std::vector<std::string>& argv);
    void write_config(const std::string& family, const std::string& rules);

    std::string root_;
    std::string fonts_dir_;
    std::string config_file_;
};
