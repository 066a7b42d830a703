/*
 * Checks the data built into the program: the font tree, the glob matcher that selects from it,
 * and the icon. The font tests go from the list of paths to the bytes behind each path, where a
 * small reader of the TrueType name table confirms that a file holds the face its path promises.
 * The icon is decoded with Qt and probed at two pixels. Nothing here needs a window or state
 * shared between tests.
 */
#include <quev_core/embedded.hpp>

#include <gtest/gtest.h>

#include <QImage>

#include <cstdint>
#include <optional>
#include <string>

namespace {

namespace embedded = quev_core::embedded;

// Copies the paths into strings in the order given, so one vector comparison covers names, count
// and order.
std::vector<std::string> paths(const std::vector<embedded::File>& files) {
    std::vector<std::string> out;
    for (const auto& f : files) {
        out.emplace_back(f.path);
    }
    return out;
}

TEST(EmbeddedFonts, GlobYieldsTheSixteenFacesInTreeOrder) {
    const std::vector<std::string> expected = {
        "material/MaterialIcons-Regular.ttf",
        "routed-gothic-half-italic/routed-gothic-half-italic.ttf",
        "routed-gothic-ttf-v1.0.0/routed-gothic.ttf",
        "wine/courier.ttf",
        "wine/fixedsys.ttf",
        "wine/fixedsys_jp.ttf",
        "wine/marlett.ttf",
        "wine/ms_sans_serif.ttf",
        "wine/small_fonts.ttf",
        "wine/small_fonts_jp.ttf",
        "wine/symbol.ttf",
        "wine/system.ttf",
        "wine/tahoma.ttf",
        "wine/tahomabd.ttf",
        "wine/webdings.ttf",
        "wine/wingding.ttf",
    };
    // A face added, removed or renamed in the tree has to be changed in the list above as well, at
    // its place in the order.
    EXPECT_EQ(paths(embedded::fonts().glob("**/*.ttf")), expected);
    // The tree holds more than the faces (licence texts), which the glob skips.
    EXPECT_GT(embedded::fonts().files().size(), expected.size());
    EXPECT_NE(embedded::fonts().find("wine/COPYRIGHT"), nullptr);
    for (const auto& f : embedded::fonts().glob("**/*.ttf")) {
        // A lower bound on the size catches a file that was embedded empty or cut short.
        EXPECT_GT(f.bytes.size(), 1000U) << f.path;
    }
}

TEST(Glob, Patterns) {
    struct Case {
        const char* pattern;
        const char* path;
        bool matches;
    };
    const Case cases[] = {
        {"**/*.ttf", "a.ttf", true},           {"**/*.ttf", "wine/a.ttf", true},      {"**/*.ttf", "x/y/z/a.ttf", true},
        {"**/*.ttf", "wine/COPYRIGHT", false}, {"**/*.ttf", "wine/a.ttf.txt", false}, {"**/*.ttf", "wine/attf", false},
        {"*.ttf", "wine/a.ttf", false},        {"wine/*", "wine/a.ttf", true},        {"wine/*", "wine/x/a.ttf", false},
        {"w?ne/**", "wine/x/a.ttf", true},     {"**", "anything/at/all", true},       {"a/**/b", "a/b", true},
        {"a/**/b", "a/x/y/b", true},           {"a/**/b", "a/x/y/c", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(embedded::glob_match(c.pattern, c.path), c.matches) << c.pattern << " " << c.path;
    }
}

// Reads name `id` (platform Windows/Unicode preferred, else Mac Roman) from
// a TrueType 'name' table.
std::optional<std::string> font_name(std::span<const std::byte> font, std::uint16_t id) {
    const auto* d = reinterpret_cast<const unsigned char*>(font.data());
    const auto size = font.size();
    // TrueType numbers are big-endian: the bytes 01 02 read as 258. A read past the end gives 0
    // instead of touching memory outside the span, so a short file ends up with no name found.
    auto u16 = [&](std::size_t at) -> std::uint16_t { return at + 2 <= size ? (d[at] << 8) | d[at + 1] : 0; };
    auto u32 = [&](std::size_t at) -> std::uint32_t {
        return at + 4 <= size ? (std::uint32_t(u16(at)) << 16) | u16(at + 2) : 0;
    };
    // The file header is 12 bytes with the table count at offset 4. Records of 16 bytes follow,
    // each with the tag first and the table's offset at byte 8.
    const auto tables = u16(4);
    std::size_t name = 0;
    for (std::size_t i = 0; i < tables; ++i) {
        const auto rec = 12 + 16 * i;
        if (u32(rec) == 0x6E616D65) {  // 'name'
            name = u32(rec + 8);
        }
    }
    // Zero can mean "not found" because the file header sits at offset 0, so no table starts
    // there.
    if (name == 0) {
        return std::nullopt;
    }
    // The name table starts with its record count at byte 2 and the start of its string storage at
    // byte 4, relative to the table. The 12-byte records begin at byte 6.
    const auto count = u16(name + 2);
    const auto strings = name + u16(name + 4);
    std::optional<std::string> mac;
    for (std::size_t i = 0; i < count; ++i) {
        const auto rec = name + 6 + 12 * i;
        const auto platform = u16(rec), name_id = u16(rec + 6), length = u16(rec + 8), offset = u16(rec + 10);
        // The bounds check also covers the direct read of the Mac string below, which does not go
        // through u16.
        if (name_id != id || strings + offset + length > size) {
            continue;
        }
        std::string text;
        // These platforms store two bytes per character, so "Tahoma" has length 12 and takes six
        // rounds. The cast keeps the low byte, and an odd last byte is ignored.
        if (platform == 3 || platform == 0) {
            for (std::size_t k = 0; k + 1 < length; k += 2) {
                text += static_cast<char>(u16(strings + offset + k));  // names here are ASCII
            }
            return text;
        }
        // Only the first Mac name is kept, and the loop goes on, because a preferred Windows or
        // Unicode record may still follow.
        if (platform == 1 && !mac) {
            mac = std::string(reinterpret_cast<const char*>(d + strings + offset), length);
        }
    }
    return mac;
}

TEST(EmbeddedFonts, FaceNamesMatchTheTable) {
    struct Case {
        const char* path;
        const char* family;
        const char* postscript;  // nullptr: not fixed by the table
    };
    // The comparison is case-sensitive, which matters for "Fixedsys" and "FixedSys". Some faces
    // share a family, as the two Tahoma files do, and there only the PostScript name tells them
    // apart.
    const Case cases[] = {
        {"material/MaterialIcons-Regular.ttf", "Material Icons", "MaterialIcons-Regular"},
        {"routed-gothic-half-italic/routed-gothic-half-italic.ttf", "Routed Gothic Half Italic",
         "RoutedGothic-Half-Italic"},
        {"routed-gothic-ttf-v1.0.0/routed-gothic.ttf", "Routed Gothic", "RoutedGothic"},
        {"wine/courier.ttf", "Courier", nullptr},
        {"wine/fixedsys.ttf", "Fixedsys", nullptr},
        {"wine/fixedsys_jp.ttf", "FixedSys", nullptr},
        {"wine/marlett.ttf", "Marlett", nullptr},
        {"wine/ms_sans_serif.ttf", "MS Sans Serif", nullptr},
        {"wine/small_fonts.ttf", "Small Fonts", nullptr},
        {"wine/small_fonts_jp.ttf", "Small Fonts", nullptr},
        {"wine/symbol.ttf", "Symbol", nullptr},
        {"wine/system.ttf", "System", nullptr},
        {"wine/tahoma.ttf", "Tahoma", "WineTahoma"},
        {"wine/tahomabd.ttf", "Tahoma", "WineTahomaBold"},
        {"wine/webdings.ttf", "Webdings", nullptr},
        {"wine/wingding.ttf", "Wingdings", nullptr},
    };
    for (const auto& c : cases) {
        const auto* file = embedded::fonts().find(c.path);
        ASSERT_NE(file, nullptr) << c.path;
        // Name id 1 is the family and id 6 the PostScript name.
        EXPECT_EQ(font_name(file->bytes, 1), c.family) << c.path;
        if (c.postscript != nullptr) {
            EXPECT_EQ(font_name(file->bytes, 6), c.postscript) << c.path;
        }
    }
}

TEST(EmbeddedIcon, DecodesTo96By96Rgba) {
    const auto png = embedded::icon_png();
    QImage image;
    // Naming the format makes Qt read the data as PNG and nothing else.
    ASSERT_TRUE(image.loadFromData(reinterpret_cast<const uchar*>(png.data()), static_cast<int>(png.size()), "PNG"));
    EXPECT_EQ(image.width(), 96);
    EXPECT_EQ(image.height(), 96);
    EXPECT_TRUE(image.hasAlphaChannel());
    EXPECT_EQ(image.format(), QImage::Format_ARGB32);  // 8-bit RGBA source
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);           // transparent corner
    EXPECT_EQ(qAlpha(image.pixel(48, 48)), 255);
}

}  // namespace
