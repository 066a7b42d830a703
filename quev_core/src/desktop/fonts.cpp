/*
 * Makes the fonts built into the program win over installed ones of the same family, and can trace
 * what is installed. embedded_families reads family names straight from the embedded font bytes;
 * prefer_embedded_faces turns them into a fontconfig rule that rejects installed faces with those
 * names, then makes that configuration current. trace_installed_faces logs the faces of the
 * current configuration, so its result depends on whether it runs before or after that.
 */
#include <quev_core/desktop/fonts.hpp>

#include <quev_core/embedded.hpp>

#include <logging/log.hpp>

#include <fmt/ranges.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cstdint>
#include <span>

namespace quev_core::desktop {

namespace {

// Reads n bytes, highest first: 01 02 gives 258. The caller checks the range, and n is at most 4
// to fit the result.
std::uint32_t be(std::span<const std::byte> b, std::size_t at, std::size_t n) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < n; ++i) v = (v << 8) | std::to_integer<std::uint32_t>(b[at + i]);
    return v;
}

// The family names (name ids 1 and 16) of a TrueType or OpenType face, from
// its "name" table; Windows (UTF-16, ASCII only kept) and Macintosh records.
std::vector<std::string> families_of(std::span<const std::byte> font) {
    std::vector<std::string> names;
    if (font.size() < 12) return names;
    const std::size_t tables = be(font, 4, 2);
    // Table entries are 16 bytes long and follow the 12-byte header, so entry 1 starts at 28; a
    // cut-off font ends the loop early.
    for (std::size_t t = 0; t < tables && 12 + t * 16 + 16 <= font.size(); ++t) {
        const std::size_t entry = 12 + t * 16;
        if (be(font, entry, 4) != 0x6E616D65) continue;  // "name"
        const std::size_t table = be(font, entry + 8, 4);
        if (table + 6 > font.size()) return names;
        const std::size_t count = be(font, table + 2, 2);
        // String offsets in the records count from here, not from the start of the font.
        const std::size_t strings = table + be(font, table + 4, 2);
        for (std::size_t r = 0; r < count && table + 6 + r * 12 + 12 <= font.size(); ++r) {
            const std::size_t rec = table + 6 + r * 12;
            const auto platform = be(font, rec, 2);
            const auto name_id = be(font, rec + 6, 2);
            const std::size_t length = be(font, rec + 8, 2);
            const std::size_t offset = strings + be(font, rec + 10, 2);
            // The length comes from the font, so it is checked against the bytes there are before
            // any are read.
            if ((name_id != 1 && name_id != 16) || offset + length > font.size()) continue;
            std::string name;
            if (platform == 3 || platform == 0) {
                // i + 1 < length leaves out an odd last byte, which is no whole UTF-16 unit.
                for (std::size_t i = 0; i + 1 < length; i += 2) {
                    const auto unit = be(font, offset + i, 2);
                    if (unit < 0x80) name += static_cast<char>(unit);
                }
            } else if (platform == 1) {
                for (std::size_t i = 0; i < length; ++i) name += static_cast<char>(font[offset + i]);
            }
            if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
        }
    }
    return names;
}

std::string xml_escaped(const std::string& text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            default: out += c;
        }
    }
    return out;
}

}  // namespace

std::vector<std::string> embedded_families() {
    std::vector<std::string> all;
    for (const auto& file : embedded::fonts().glob("**/*.ttf")) {
        for (auto& name : families_of(file.bytes)) {
            // Faces of one family, such as its bold and regular, repeat the name; it is kept once,
            // in the order found.
            if (std::find(all.begin(), all.end(), name) == all.end()) all.push_back(std::move(name));
        }
    }
    return all;
}

void prefer_embedded_faces() {
    std::string xml = "<?xml version=\"1.0\"?><fontconfig><selectfont><rejectfont>";
    for (const auto& family : embedded_families()) {
        xml += "<pattern><patelt name=\"family\"><string>" + xml_escaped(family) + "</string></patelt></pattern>";
    }
    xml += "</rejectfont></selectfont></fontconfig>";
    // The usual configuration (FONTCONFIG_FILE and the rest) plus the rule;
    // faces the program adds itself are not subject to it.
    FcConfig* config = FcInitLoadConfig();
    if (config == nullptr) return;
    // If the rule fails to load or the fonts fail to build, the current configuration stays in
    // place.
    if (FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(xml.c_str()), FcTrue) &&
        FcConfigBuildFonts(config)) {
        FcConfigSetCurrent(config);
    }
    FcConfigDestroy(config);
}

void trace_installed_faces() {
    // An empty pattern matches every face; the object set limits which properties come back.
    FcPattern* pattern = FcPatternCreate();
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_WEIGHT, FC_POSTSCRIPT_NAME, FC_FILE, FC_INDEX, nullptr);
    FcFontSet* set = FcFontList(nullptr, pattern, objects);
    for (int i = 0; set != nullptr && i < set->nfont; ++i) {
        std::vector<std::string> families;
        FcChar8* value = nullptr;
        // A face may carry several family names; n runs until there is no further one.
        for (int n = 0; FcPatternGetString(set->fonts[i], FC_FAMILY, n, &value) == FcResultMatch; ++n) {
            families.emplace_back(reinterpret_cast<const char*>(value));
        }
        std::string id, postscript;
        if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &value) == FcResultMatch) {
            id = reinterpret_cast<const char*>(value);
        }
        // These stay 0 when the face lacks the property or holds it in another form.
        int index = 0, weight = 0;
        FcPatternGetInteger(set->fonts[i], FC_INDEX, 0, &index);
        FcPatternGetInteger(set->fonts[i], FC_WEIGHT, 0, &weight);
        if (FcPatternGetString(set->fonts[i], FC_POSTSCRIPT_NAME, 0, &value) == FcResultMatch) {
            postscript = reinterpret_cast<const char*>(value);
        }
        logging::trace("quev", "{} {:?} {} {:?}", families, fmt::format("{}#{}", id, index), weight, postscript);
    }
    if (set != nullptr) FcFontSetDestroy(set);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
}

}  // namespace quev_core::desktop
