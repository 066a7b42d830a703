// The names the windows ask for ("WineTahoma", "WineTahomaBold", "Microsoft
// Sans Serif") land on the embedded Tahoma faces, also on a machine that has
// a face of the family "Tahoma" installed.

#include "desktop_support.hpp"

#include <quev_core/desktop/fonts.hpp>
#include <quev_core/embedded.hpp>

#include <ui/application.hpp>
#include <ui/text.hpp>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFont>
#include <QRawFont>

#include <fontconfig/fontconfig.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Reads n bytes, at most 4, as a big-endian number; the caller keeps at + n within the data. The
// cast to unsigned char matters: a byte FF taken as a signed char would fill the upper bits with
// ones.
std::uint32_t be(const std::vector<char>& b, std::size_t at, std::size_t n) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < n; ++i) v = (v << 8) | static_cast<unsigned char>(b[at + i]);
    return v;
}

// Writes the high byte first, the reverse of be with n = 2; 12 becomes 00 0C. The value has to fit
// in 16 bits.
void put16(std::vector<char>& b, std::size_t at, std::uint32_t v) {
    b[at] = static_cast<char>(v >> 8);
    b[at + 1] = static_cast<char>(v & 0xFF);
}

// Makes a copy that can be changed, since the embedded bytes are read-only.
std::vector<char> bytes_of(std::span<const std::byte> s) {
    const auto* p = reinterpret_cast<const char*>(s.data());
    return {p, p + s.size()};
}

// The bytes of one table of a TrueType file.
std::vector<char> table(const std::vector<char>& font, const char tag[4]) {
    // The table count is at byte 4 and the 16-byte entries start at byte 12, each with the tag, a
    // checksum, the offset and the length. A tag that is not there gives an empty vector.
    const std::size_t count = be(font, 4, 2);
    for (std::size_t t = 0; t < count; ++t) {
        const std::size_t entry = 12 + t * 16;
        if (std::memcmp(font.data() + entry, tag, 4) != 0) continue;
        const std::size_t at = be(font, entry + 8, 4), length = be(font, entry + 12, 4);
        return {font.begin() + static_cast<std::ptrdiff_t>(at),
                font.begin() + static_cast<std::ptrdiff_t>(at + length)};
    }
    return {};
}

// `font` renamed in place: every family, full and PostScript name becomes
// `name` (shorter names only, which is all this needs).
std::vector<char> renamed(std::vector<char> font, const std::string& name) {
    const std::size_t count = be(font, 4, 2);
    for (std::size_t t = 0; t < count; ++t) {
        const std::size_t entry = 12 + t * 16;
        if (std::memcmp(font.data() + entry, "name", 4) != 0) continue;
        const std::size_t at = be(font, entry + 8, 4);
        // String offsets in the records count from the start of the string storage, which itself
        // is given relative to the table.
        const std::size_t records = be(font, at + 2, 2), strings = at + be(font, at + 4, 2);
        for (std::size_t r = 0; r < records; ++r) {
            const std::size_t rec = at + 6 + r * 12;
            const auto platform = be(font, rec, 2), id = be(font, rec + 6, 2);
            // Ids 1 and 16 are the family and typographic family, 4 the full name and 6 the
            // PostScript name. Leaving one of them would let the face still be known by its old
            // name.
            if (id != 1 && id != 4 && id != 6 && id != 16) continue;
            const std::size_t length = be(font, rec + 8, 2), offset = strings + be(font, rec + 10, 2);
            std::string encoded;
            // Platform 1 (Mac) has one byte per character, the others two with the high byte
            // first. "Tahoma" thus takes 6 bytes or 12.
            for (const char c : name) {
                if (platform != 1) encoded += '\0';
                encoded += c;
            }
            // A longer name would run into the strings stored next to it, so such a record keeps
            // its old name.
            if (encoded.size() > length) continue;
            std::copy(encoded.begin(), encoded.end(), font.begin() + static_cast<std::ptrdiff_t>(offset));
            // Only the length changes. The string stays at its old offset, so no other record or
            // table has to move.
            put16(font, rec + 8, static_cast<std::uint32_t>(encoded.size()));
        }
    }
    return font;
}

// Installed faces of the family `family`, as the font configuration lists them.
int installed(const char* family) {
    // The name is parsed as a fontconfig pattern, and the list comes from the current
    // configuration. Pattern, object set and font set all belong to the caller and are destroyed
    // here; a null set counts as no faces.
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(family));
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
    FcFontSet* set = FcFontList(nullptr, pattern, objects);
    const int n = set ? set->nfont : 0;
    if (set) FcFontSetDestroy(set);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    return n;
}

TEST(Fonts, RequestedNamesLandOnTheEmbeddedTahomaEvenWithAnInstalledTahoma) {
    // The font configuration is process-wide and has to be in place before Qt reads it, so a
    // process that already has an application object cannot run this test.
    if (QCoreApplication::instance() != nullptr) GTEST_SKIP() << "needs a process whose fonts are not set up yet";
    const fs::path dir = fs::temp_directory_path() / desktop_test::unique_name("quev-fonts");
    fs::create_directories(dir / "installed");
    // An installed "Tahoma" that is really another face.
    const auto* other = quev_core::embedded::fonts().find("routed-gothic-ttf-v1.0.0/routed-gothic.ttf");
    ASSERT_NE(other, nullptr);
    // The impostor keeps the glyphs and other tables of Routed Gothic and only answers to
    // "Tahoma", so its bytes can later be told from the embedded face.
    const std::vector<char> impostor = renamed(bytes_of(other->bytes), "Tahoma");
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // fontconfig scans the directory.
    std::ofstream(dir / "installed" / "tahoma.ttf", std::ios::binary).write(impostor.data(), std::ssize(impostor));
    std::ofstream(dir / "fonts.conf") << "<?xml version=\"1.0\"?><fontconfig>"
                                         "<include ignore_missing=\"yes\">/etc/fonts/fonts.conf</include><dir>"
                                      << (dir / "installed").string() << "</dir><cachedir>" << (dir / "cache").string()
                                      << "</cachedir></fontconfig>";
    // The variable has to be set before the reinitialisation below, which is when fontconfig reads
    // its configuration again.
    desktop_test::ScopedEnv config("FONTCONFIG_FILE", (dir / "fonts.conf").c_str());
    FcInitReinitialize();
    ASSERT_EQ(installed("Tahoma"), 1);  // the fixture holds what would shadow the embedded face

    // What the program does before its first window.
    quev_core::desktop::prefer_embedded_faces();
    // The same query that found the impostor must now find nothing, or the family name would still
    // be ambiguous.
    EXPECT_EQ(installed("Tahoma"), 0);
    // The order follows from the libraries: the configuration is settled first, then the
    // application object is created, and only then are the embedded faces loaded.
    ui::ensure_gui_application();
    for (const auto& file : quev_core::embedded::fonts().glob("**/*.ttf")) ASSERT_TRUE(ui::text::load_font(file.bytes));

    struct Case {
        const char* name;
        bool bold;
        const char* face;
    };
    for (const Case c :
         {Case{"WineTahoma", false, "wine/tahoma.ttf"}, Case{"WineTahomaBold", true, "wine/tahomabd.ttf"},
          Case{"Microsoft Sans Serif", false, "wine/tahoma.ttf"}}) {
        SCOPED_TRACE(c.name);
        ui::Font requested = ui::Font::with_name(c.name);
        if (c.bold) requested = requested.bold();
        // Goes the whole way from requested name to font file: resolve gives a family and weight,
        // Qt picks a face for them, and QRawFont exposes the file that was picked.
        const auto resolved = ui::text::resolve(requested);
        QFont font;
        font.setFamilies({QString::fromStdString(resolved.family)});
        font.setWeight(resolved.bold ? QFont::Bold : QFont::Normal);
        // The size has no influence on the result, because the table compared below is read from
        // the file as it is.
        font.setPointSizeF(10);
        const QRawFont raw = QRawFont::fromFont(font);
        // The family name cannot decide this, as the regular, bold and impostor faces are all
        // called "Tahoma". The bytes of the "head" table can, since they differ from file to file.
        const QByteArray head = raw.fontTable("head");
        const auto expected = table(bytes_of(quev_core::embedded::fonts().find(c.face)->bytes), "head");
        EXPECT_EQ(std::vector<char>(head.begin(), head.end()), expected) << raw.familyName().toStdString();
        EXPECT_NE(std::vector<char>(head.begin(), head.end()), table(impostor, "head"));
    }
    fs::remove_all(dir);
}

}  // namespace
