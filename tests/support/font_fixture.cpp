#include "tests/support/font_fixture.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fontconfig/fontconfig.h>
#include <fstream>
#include <stdexcept>

#include "tests/support/process.h"

namespace {
// /usr/bin/python3 is Debian's, with python3-fonttools; another python3 may lack fontTools.
constexpr const char* python = "/usr/bin/python3";
constexpr const char* dejavu_dir = "/usr/share/fonts/truetype/dejavu";
} // namespace

FontFixture::FontFixture(const std::string& family, const std::vector<std::string>& faces,
                         const std::string& rules) {
    make_directories();
    if (!faces.empty()) {
        std::vector<std::string> argv{python, TESSALINE_FIXTURES_DIR "/make_font.py", dejavu_dir,
                                      fonts_dir_, family};
        argv.insert(argv.end(), faces.begin(), faces.end());
        run_maker(argv);
    }
    write_config(family, rules);
}

FontFixture::FontFixture(const std::string& family, const VariableFont& font) {
    make_directories();
    std::vector<std::string> argv{python,     TESSALINE_FIXTURES_DIR "/make_variable_font.py",
                                  dejavu_dir, fonts_dir_,
                                  family,     font.file};
    argv.insert(argv.end(), font.settings.begin(), font.settings.end());
    run_maker(argv);
    write_config(family, "");
}

void FontFixture::make_directories() {
    std::string root = "/tmp/tessaline-fonts-XXXXXX";
    if (!mkdtemp(root.data())) throw std::runtime_error("mkdtemp failed");
    root_ = root;
    fonts_dir_ = root_ + "/fonts";
    config_file_ = root_ + "/fonts.conf";
    std::filesystem::create_directory(fonts_dir_);
}

void FontFixture::run_maker(const std::vector<std::string>& argv) {
    ChildProcess maker = start_process(argv);
    const auto status = wait_process(maker, std::chrono::seconds(60));
    kill_process(maker);
    const std::string errors = read_file(maker.err_path);
    if (status != 0) {
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
        throw std::runtime_error(argv[1] + " failed: " + errors);
    }
}

void FontFixture::write_config(const std::string& family, const std::string& rules) {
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
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
}

void FontFixture::use_in_this_process() const {
    setenv("FONTCONFIG_FILE", config_file_.c_str(), 1);
    // Fontconfig reads the file for its current configuration once; reload it.
    if (!FcInitReinitialize()) throw std::runtime_error("Fontconfig cannot load the fixture");
}
