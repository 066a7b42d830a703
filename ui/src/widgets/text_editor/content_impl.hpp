#pragma once
// The inside of a text editor's document, shared by the document model and
// the widget that draws it.

#include <ui/widgets/text_editor/content.hpp>

#include <QString>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace ui::text_editor {

// `content` set in the editor's metrics, wrapped at `width`.
text::Text text_in(std::string_view content, const Metrics& metrics, float width);

// UTF-8 bytes in the first `units` units of `s`.
std::size_t bytes_of(const QString& s, int units);

// One block's paragraph and where it sits. Dropped by the document's layout
// whenever the block's text changes, so only changed lines are shaped
// again.
struct BlockLayout final : QTextBlockUserData {
    std::shared_ptr<const text::Paragraph> paragraph;
    std::string text;
    std::uint64_t generation = 0;
    float y = 0;
    float height = 0;
};

inline BlockLayout* layout_of(const QTextBlock& block) { return static_cast<BlockLayout*>(block.userData()); }

struct Content::Impl {
    QTextDocument doc;
    QTextCursor cursor;
    Metrics metrics;
    bool has_metrics = false;
    std::uint64_t generation = 1;
    float height = 0;  // of all the text
    float scroll = 0;
    std::optional<float> preferred_x;  // kept across vertical moves

    Impl();

    float line_height() const;
    void set_metrics(const Metrics& m);
    // Shapes the blocks that changed and places every block.
    void ensure_layout();
    void clamp_scroll();
    // The top-left of the caret at a document position, in text coordinates.
    std::optional<Point> caret_point(int position);
    // The document position closest to a point in text coordinates.
    int position_at(Point p);
    // Moves the caret by `dy` lines of text (or pixels, for pages) keeping its x.
    void move_vertically(float dy, QTextCursor::MoveMode mode);
    void motion(Motion m, QTextCursor::MoveMode mode);
    void erase(QTextCursor::MoveOperation towards);
    void apply(const Edit& e);
    // Scrolls just enough for the caret's line to show.
    void reveal_caret();
    void perform(const Action& a);
    std::string plain(QString s) const;
};

}  // namespace ui::text_editor
