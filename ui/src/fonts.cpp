#include "text_impl.hpp"

#include <ui/application.hpp>

#include <QByteArray>
#include <QFont>
#include <QFontDatabase>
#include <QPainterPath>
#include <QRawFont>

#include <algorithm>
#include <cctype>
#include <map>
#include <optional>

namespace ui::text {

namespace {

struct Fonts {
    std::vector<std::string> families;
    Font default_font = Font::with_name(std::string(fallback_family));
    float default_size = 16;
    // Per family looked at: the style name of its regular face when its bold
    // face has the regular face's outlines (see `synthesized_bold_style`).
    std::map<std::string, std::optional<QString>> bold_from_regular;
};

Fonts& fonts() {
    static Fonts f;
    return f;
}

bool same_name(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Some faces are bold only in their bitmap strikes: their outlines are the
// regular face's, only spaced wider (the embedded Tahoma Bold is one). Text
// is drawn antialiased from outlines, so bold text in such a face would look
// regular. For a family whose bold face repeats its regular face's outlines,
// this gives the regular face's style name, so that bold is asked of that
// face and synthesized from its outlines; nothing when the bold face is
// really bolder, or when there is no separate bold face (the system
// synthesizes bold then anyway).
std::optional<QString> synthesized_bold_style(const std::string& family) {
    auto& known = fonts().bold_from_regular;
    if (auto it = known.find(family); it != known.end()) return it->second;
    QFont request;
    request.setFamilies({QString::fromStdString(family)});
    request.setPixelSize(64);
    const QRawFont regular = QRawFont::fromFont(request);
    request.setWeight(QFont::Bold);
    const QRawFont bold = QRawFont::fromFont(request);
    std::optional<QString> style;
    if (regular.isValid() && bold.isValid() && regular.familyName() == bold.familyName() &&
        regular.styleName() != bold.styleName() && regular.weight() < QFont::DemiBold &&
        bold.weight() >= QFont::DemiBold) {
        const QString probe = QStringLiteral("Hamburgefontsiv");
        const QList<quint32> a = regular.glyphIndexesForString(probe);
        const QList<quint32> b = bold.glyphIndexesForString(probe);
        bool same = a.size() == b.size();
        bool inked = false;
        for (qsizetype i = 0; same && i < a.size(); ++i) {
            const QPainterPath outline = regular.pathForGlyph(a[i]);
            same = outline == bold.pathForGlyph(b[i]);
            inked = inked || !outline.isEmpty();
        }
        if (same && inked) style = regular.styleName();
    }
    known.emplace(family, style);
    return style;
}

std::expected<std::vector<std::string>, std::string> load_font_data(const QByteArray& data) {
    ensure_gui_application();
    const int id = QFontDatabase::addApplicationFontFromData(data);
    if (id < 0) return std::unexpected(std::string("not a font the system can load"));
    fonts().bold_from_regular.clear();  // a new face may change a family's faces
    std::vector<std::string> names;
    for (const QString& family : QFontDatabase::applicationFontFamilies(id)) {
        names.push_back(family.toStdString());
        auto& known = fonts().families;
        if (std::none_of(known.begin(), known.end(), [&](const auto& k) { return k == names.back(); })) {
            known.push_back(names.back());
        }
    }
    return names;
}

}  // namespace

std::expected<std::vector<std::string>, std::string> load_font(std::span<const std::byte> bytes) {
    return load_font_data(
        QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())));
}

std::expected<std::vector<std::string>, std::string> load_lasting_font(std::span<const std::byte> bytes) {
    return load_font_data(
        QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())));
}

std::vector<std::string> loaded_families() { return fonts().families; }

void set_default_font(Font font) { fonts().default_font = std::move(font); }
const Font& default_font() { return fonts().default_font; }
void set_default_size(float size) { fonts().default_size = size; }
float default_size() { return fonts().default_size; }

Resolved resolve(const Font& font) {
    Resolved r;
    r.bold = static_cast<int>(font.weight) >= static_cast<int>(Weight::Semibold);
    r.italic = font.style != Style::Normal;
    switch (font.family.kind) {
        case Family::Kind::Name: {
            const auto& known = fonts().families;
            auto it =
                std::find_if(known.begin(), known.end(), [&](const auto& k) { return same_name(k, font.family.name); });
            r.family = it != known.end() ? *it : std::string(fallback_family);
            break;
        }
        case Family::Kind::Monospace: r.family = "Courier"; break;
        default: r.family = std::string(fallback_family); break;
    }
    return r;
}

QFont qfont(const Font& font, float size) {
    const Resolved r = resolve(font);
    QFont f;
    f.setFamilies({QString::fromStdString(r.family)});
    f.setPointSizeF(std::max(size, 0.5f));
    f.setWeight(r.bold ? QFont::Bold : QFont::Normal);
    f.setItalic(r.italic);
    if (r.bold) {
        // Matched by style name, the weight (and slant) asked for is synthesized.
        if (auto style = synthesized_bold_style(r.family)) f.setStyleName(*style);
    }
    f.setKerning(true);
    return f;
}

}  // namespace ui::text
