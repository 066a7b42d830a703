/*
 * Gives tests a repeatable set of fonts, loaded from a directory tree, and a way to read single
 * pixels of an image.
 */
#include <ui/testing.hpp>

#include <logging/log.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

namespace ui::testing {

void load_fonts_from(const std::string& directory) {
    static std::set<std::string> loaded;
    // The set lasts for the whole process, so asking again for the same directory string does
    // nothing.
    if (!loaded.insert(directory).second) return;
    ensure_gui_application();
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(directory)) {
        if (entry.path().extension() == ".ttf") files.push_back(entry.path());
    }
    // Directory iteration has no specified order; sorting makes fonts register in the same order
    // on each run.
    std::sort(files.begin(), files.end());
    for (const auto& path : files) {
        std::ifstream in(path, std::ios::binary);
        const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        if (auto r = text::load_font(std::as_bytes(std::span(bytes))); !r) {
            logging::warn("ui::testing", "font {} not loaded: {}", path.string(), r.error());
        }
    }
}

std::uint32_t pixel(const QImage& image, int x, int y) { return image.pixel(x, y); }

}  // namespace ui::testing
