#pragma once
// The RTF fixtures: documents of the kinds word processors write, each NAME.rtf beside the
// text a word processor shows for it, written by hand in NAME.txt (paragraphs on lines of
// their own, table cells separated by a tab). The lo-*.rtf were saved by LibreOffice from
// the sources in libreoffice/ (an .html or .fodt converted with
// `soffice --headless --convert-to "rtf:Rich Text Format"`, the .html with
// `--infilter="HTML (StarWriter)"`). The including target defines RTF_FIXTURES_DIR.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace rtf_fixtures {

struct Fixture {
    std::string name;
    std::filesystem::path path;
    std::string rtf;
    std::string expectedText;  // without the .txt file's last line end
};

inline std::string readFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        throw std::runtime_error("cannot read " + path.string());
    }
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

// Every fixture, by name.
inline std::vector<Fixture> all() {
    std::vector<Fixture> fixtures;
    for (const auto& entry : std::filesystem::directory_iterator(RTF_FIXTURES_DIR)) {
        if (entry.path().extension() != ".rtf") {
            continue;
        }
        Fixture fixture;
        fixture.name = entry.path().stem().string();
        fixture.path = entry.path();
        fixture.rtf = readFile(entry.path());
        fixture.expectedText =
            readFile(std::filesystem::path(entry.path()).replace_extension(".txt"));
        if (fixture.expectedText.ends_with('\n')) {
            fixture.expectedText.pop_back();
        }
        fixtures.push_back(std::move(fixture));
    }
    std::sort(fixtures.begin(), fixtures.end(),
              [](const Fixture& a, const Fixture& b) { return a.name < b.name; });
    if (fixtures.empty()) {
        throw std::runtime_error("no RTF fixtures in " RTF_FIXTURES_DIR);
    }
    return fixtures;
}

// The fixture that is damaged on purpose: cut short, with broken escapes.
inline constexpr const char* kDamaged = "damaged";

}  // namespace rtf_fixtures
