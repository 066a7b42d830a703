/*
 * Holds the editor's text in a Qt document and does its own shaping, scrolling and caret work on
 * top. Each block keeps its shaped paragraph as user data. An edit drops that data for the blocks
 * it touched, and ensure_layout shapes only blocks whose data is gone or of an older generation,
 * then stacks all of them again. Actions enter through perform, which ends by bringing the caret
 * into view unless it was a scroll. Qt counts in UTF-16 units and the paragraphs in UTF-8 bytes,
 * so positions are converted wherever the two meet.
 */
#include "content_impl.hpp"

#include <ui/application.hpp>

#include <QAbstractTextDocumentLayout>

#include <algorithm>
#include <type_traits>
#include <variant>

namespace ui::text_editor {

namespace {

std::string utf8(const QString& s) { return s.toStdString(); }

// UTF-16 units in the first `bytes` bytes of `s`.
int units_of(const std::string& s, std::size_t bytes) {
    // For "aé", three bytes long, 3 gives 2 units. A count past the end is cut to the whole
    // string.
    return static_cast<int>(QString::fromUtf8(s.data(), static_cast<qsizetype>(std::min(bytes, s.size()))).size());
}
// Qt's own document layout would shape the whole document again on every
// change; this one only marks the changed blocks.
class DirtyTracker final : public QAbstractTextDocumentLayout {
public:
    explicit DirtyTracker(QTextDocument* doc) : QAbstractTextDocumentLayout(doc) {}
    void draw(QPainter*, const PaintContext&) override {}
    // Geometry questions get empty answers, because the real measures live in the blocks' user
    // data.
    int hitTest(const QPointF&, Qt::HitTestAccuracy) const override { return -1; }
    int pageCount() const override { return 1; }
    QSizeF documentSize() const override { return {}; }
    QRectF frameBoundingRect(QTextFrame*) const override { return {}; }
    QRectF blockBoundingRect(const QTextBlock&) const override { return {}; }
    void documentChanged(int from, int, int added) override {
        auto* doc = document();
        // If the change reaches past the last position, this block is invalid, never matches
        // below, and the loop runs to the end of the document.
        const QTextBlock last = doc->findBlock(from + added);
        for (QTextBlock b = doc->findBlock(from); b.isValid(); b = b.next()) {
            // Setting null deletes the old layout, which the block owns; pointers from layout_of
            // do not survive an edit.
            QTextBlock(b).setUserData(nullptr);
            if (b == last) break;
        }
    }
};

std::string clean_paste(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        // Works byte by byte because every byte of a multi-byte UTF-8 character is 0x80 or higher,
        // so none is dropped. Line breaks and tabs are kept.
        if ((u < 0x20 && c != '\n' && c != '\r' && c != '\t') || u == 0x7F) continue;
        out.push_back(c);
    }
    return out;
}

}  // namespace

text::Text text_in(std::string_view content, const Metrics& metrics, float width) {
    text::Text t;
    t.content = content;
    t.bounds = {width, Size::infinity};
    t.size = metrics.size;
    t.line_height = metrics.line_height;
    // Points into metrics, so metrics must live as long as the result is in use.
    t.font = metrics.font ? &*metrics.font : nullptr;
    t.wrapping = metrics.wrapping;
    return t;
}

std::size_t bytes_of(const QString& s, int units) {
    // The opposite of units_of: the first 2 units of "aé" take 3 bytes.
    return static_cast<std::size_t>(QStringView(s).left(units).toUtf8().size());
}

Content::Impl::Impl() : cursor(&doc) {
    ensure_gui_application();
    doc.setUndoRedoEnabled(false);
    // The document owns its layout object, so nothing here deletes it.
    doc.setDocumentLayout(new DirtyTracker(&doc));
}

float Content::Impl::line_height() const {
    // A size of zero or less stands for the default text size.
    return metrics.line_height.to_absolute(metrics.size > 0 ? metrics.size : text::default_size());
}

void Content::Impl::set_metrics(const Metrics& m) {
    // Height is left out on purpose: it changes how far the text can scroll but not how it is
    // shaped. A new generation makes every block's layout stale at once.
    const bool reshape = !has_metrics || m.width != metrics.width || m.size != metrics.size ||
                         m.line_height != metrics.line_height || m.font != metrics.font ||
                         m.wrapping != metrics.wrapping;
    metrics = m;
    has_metrics = true;
    if (reshape) ++generation;
    ensure_layout();
}

void Content::Impl::ensure_layout() {
    if (!has_metrics) return;
    const float line_h = line_height();
    float y = 0;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        auto* data = layout_of(b);
        if (!data || data->generation != generation) {
            data = new BlockLayout;
            // The bytes are kept beside the paragraph, since position_at needs them to turn a byte
            // offset back into units.
            data->text = utf8(b.text());
            data->paragraph = text::Paragraph::layout(text_in(data->text, metrics, metrics.width));
            data->generation = generation;
            // An empty block still takes one line, so the caret has room there.
            data->height = static_cast<float>(std::max<std::size_t>(data->paragraph->line_count(), 1)) * line_h;
            // The block takes ownership and deletes the stale layout it held.
            QTextBlock(b).setUserData(data);
        }
        // Positions are set again even for reused layouts, as a block above may have changed
        // height. At a line height of 20, blocks of two lines and one line start at 0 and 40, and
        // the total is 60.
        data->y = y;
        y += data->height;
    }
    height = y;
    clamp_scroll();
}

// When the text is shorter than the view the upper limit becomes 0, which keeps the clamp's limits
// in order.
void Content::Impl::clamp_scroll() { scroll = std::clamp(scroll, 0.0f, std::max(height - metrics.height, 0.0f)); }

std::optional<Point> Content::Impl::caret_point(int position) {
    if (!has_metrics) return std::nullopt;
    const QTextBlock b = doc.findBlock(position);
    const auto* data = layout_of(b);
    // No layout yet, or the block was edited since the last one; callers that just edited must run
    // ensure_layout first.
    if (!data) return std::nullopt;
    const Point local = data->paragraph->caret_position(bytes_of(b.text(), position - b.position()));
    return Point{local.x, data->y + local.y};
}

int Content::Impl::position_at(Point p) {
    QTextBlock block = doc.begin();
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        // Remembers the last block reached, so a point below the text falls in the last one.
        block = b;
        const auto* data = layout_of(b);
        if (data && p.y < data->y + data->height) break;
    }
    const auto* data = layout_of(block);
    if (!data) return block.position();
    // A point above the first block has a negative local y and is taken as being on its first
    // line.
    const std::size_t byte = data->paragraph->hit_test({p.x, std::max(p.y - data->y, 0.0f)});
    return block.position() + units_of(data->text, byte);
}

void Content::Impl::move_vertically(float dy, QTextCursor::MoveMode mode) {
    const auto at = caret_point(cursor.position());
    if (!at) {
        // Without measures there are no visual lines to step over, so whole blocks are used
        // instead.
        cursor.movePosition(dy < 0 ? QTextCursor::PreviousBlock : QTextCursor::NextBlock, mode);
        return;
    }
    // The x from before the first vertical step is kept, so passing through a short line does not
    // pull the caret left for good.
    const float x = preferred_x.value_or(at->x);
    // Aims at the middle of a line and not its edge: from a line at 40 with height 20, one step up
    // looks at 30, inside the line from 20 to 40.
    const float y = at->y + line_height() / 2 + dy;
    int target;
    if (y < 0) {
        target = 0;
    } else if (y >= height) {
        // The character count includes the final separator, so one less is the last place for a
        // caret.
        target = doc.characterCount() - 1;
    } else {
        target = position_at({x, y});
    }
    cursor.setPosition(target, mode);
    preferred_x = x;
}

void Content::Impl::motion(Motion m, QTextCursor::MoveMode mode) {
    const bool vertical = m == Motion::Up || m == Motion::Down || m == Motion::PageUp || m == Motion::PageDown;
    if (!vertical) preferred_x.reset();
    const bool moving = mode == QTextCursor::MoveAnchor;
    // Before a height is known, or in a very low view, a page is still one line.
    const float page = std::max(metrics.height, line_height());
    switch (m) {
        case Motion::Left:
        case Motion::Right:
            if (moving && cursor.hasSelection()) {
                // A selection collapses to the side the arrow points to.
                cursor.setPosition(m == Motion::Left ? cursor.selectionStart() : cursor.selectionEnd());
            } else {
                cursor.movePosition(m == Motion::Left ? QTextCursor::PreviousCharacter : QTextCursor::NextCharacter,
                                    mode);
            }
            break;
        case Motion::WordLeft: cursor.movePosition(QTextCursor::WordLeft, mode); break;
        case Motion::WordRight: cursor.movePosition(QTextCursor::WordRight, mode); break;
        // Home and End go to the ends of the block, not of the wrapped line the caret is on.
        case Motion::Home: cursor.movePosition(QTextCursor::StartOfBlock, mode); break;
        case Motion::End: cursor.movePosition(QTextCursor::EndOfBlock, mode); break;
        case Motion::DocumentStart: cursor.movePosition(QTextCursor::Start, mode); break;
        case Motion::DocumentEnd: cursor.movePosition(QTextCursor::End, mode); break;
        case Motion::Up: move_vertically(-line_height(), mode); break;
        case Motion::Down: move_vertically(line_height(), mode); break;
        case Motion::PageUp: move_vertically(-page, mode); break;
        case Motion::PageDown: move_vertically(page, mode); break;
    }
}

void Content::Impl::erase(QTextCursor::MoveOperation towards) {
    // With no selection, one character is selected first, so both cases end in the same removal.
    // At the edge of the document nothing gets selected or removed.
    if (!cursor.hasSelection()) cursor.movePosition(towards, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
}

void Content::Impl::apply(const Edit& e) {
    preferred_x.reset();
    std::visit(
        [&]<class T>(const T& v) {
            if constexpr (std::is_same_v<T, edit::Insert>) {
                // A typed line break becomes a new block, as Enter does; other control characters
                // below 0x20 are ignored.
                if (v.character == '\n' || v.character == '\r') {
                    cursor.insertBlock();
                } else if (v.character >= 0x20 && v.character != 0x7F) {
                    cursor.insertText(QString::fromUcs4(&v.character, 1));
                }
            } else if constexpr (std::is_same_v<T, edit::Paste>) {
                if (v.text) cursor.insertText(QString::fromStdString(clean_paste(*v.text)));
            } else if constexpr (std::is_same_v<T, edit::Enter>) {
                cursor.removeSelectedText();
                cursor.insertBlock();
            } else if constexpr (std::is_same_v<T, edit::Backspace>) {
                erase(QTextCursor::PreviousCharacter);
            } else if constexpr (std::is_same_v<T, edit::Delete>) {
                erase(QTextCursor::NextCharacter);
            }
        },
        e);
}

void Content::Impl::reveal_caret() {
    // An edit drops the layout of the blocks it touched, so they must be shaped before the caret
    // can be found.
    ensure_layout();
    const auto at = caret_point(cursor.position());
    if (!at) return;
    const float line_h = line_height();
    if (at->y < scroll) scroll = at->y;
    // Scrolls just far enough: with a view of 100, a line of 20 and the caret at 130, the offset
    // becomes 50.
    if (at->y + line_h > scroll + metrics.height) scroll = at->y + line_h - metrics.height;
    clamp_scroll();
}

void Content::Impl::perform(const Action& a) {
    std::visit(
        [&]<class T>(const T& v) {
            if constexpr (std::is_same_v<T, action::Move>) {
                motion(v.motion, QTextCursor::MoveAnchor);
            } else if constexpr (std::is_same_v<T, action::Select>) {
                motion(v.motion, QTextCursor::KeepAnchor);
            } else if constexpr (std::is_same_v<T, action::SelectWord>) {
                cursor.select(QTextCursor::WordUnderCursor);
            } else if constexpr (std::is_same_v<T, action::SelectLine>) {
                // Selects the whole block, across all lines it wraps to, without its line break.
                cursor.movePosition(QTextCursor::StartOfBlock);
                cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
            } else if constexpr (std::is_same_v<T, action::SelectAll>) {
                cursor.select(QTextCursor::Document);
            } else if constexpr (std::is_same_v<T, action::Edit>) {
                apply(v.edit);
            } else if constexpr (std::is_same_v<T, action::Click> || std::is_same_v<T, action::Drag>) {
                preferred_x.reset();
                ensure_layout();
                // The action's position is relative to the view, so the scroll offset is added to
                // reach the document. A click drops the old anchor and a drag keeps it.
                cursor.setPosition(position_at({v.position.x, v.position.y + scroll}), std::is_same_v<T, action::Click>
                                                                                           ? QTextCursor::MoveAnchor
                                                                                           : QTextCursor::KeepAnchor);
            } else if constexpr (std::is_same_v<T, action::Scroll>) {
                scroll += static_cast<float>(v.lines) * line_height();
                clamp_scroll();
            }
        },
        a);
    // A scroll is exempt, or the view would jump straight back to the caret.
    if (!std::holds_alternative<action::Scroll>(a)) reveal_caret();
}

std::string Content::Impl::plain(QString s) const {
    // Qt separates blocks with U+2029 in raw and selected text; callers get plain newlines.
    s.replace(QChar::ParagraphSeparator, u'\n');
    return utf8(s);
}

Content::Content() : impl_(std::make_unique<Impl>()) {}
Content::Content(std::string_view text) : Content() {
    impl_->cursor.insertText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    // Inserting leaves the caret behind the text; a new content starts with it at the top.
    impl_->cursor.movePosition(QTextCursor::Start);
}
Content::~Content() = default;
Content::Content(Content&&) noexcept = default;
Content& Content::operator=(Content&&) noexcept = default;
Content::Content(const Content& other) : Content(other.text()) {
    // Anchor first, then the position with the anchor kept, so a selection made backwards stays
    // backwards.
    impl_->cursor.setPosition(other.impl_->cursor.anchor());
    impl_->cursor.setPosition(other.impl_->cursor.position(), QTextCursor::KeepAnchor);
    // Metrics are not copied, so this offset is limited to the text again at the copy's next
    // layout.
    impl_->scroll = other.impl_->scroll;
}
Content& Content::operator=(const Content& other) {
    if (this != &other) *this = Content(other);
    return *this;
}

void Content::perform(const Action& action) { impl_->perform(action); }

std::string Content::text() const { return impl_->plain(impl_->doc.toRawText()); }
bool Content::is_empty() const { return impl_->doc.isEmpty(); }
std::size_t Content::line_count() const { return static_cast<std::size_t>(impl_->doc.blockCount()); }

std::optional<std::string> Content::line(std::size_t index) const {
    // Counts blocks, so a wrapped paragraph is one line here; a number past the last gives no
    // value.
    const QTextBlock b = impl_->doc.findBlockByNumber(static_cast<int>(index));
    if (!b.isValid()) return std::nullopt;
    return utf8(b.text());
}

std::optional<std::string> Content::selection() const {
    if (!impl_->cursor.hasSelection()) return std::nullopt;
    return impl_->plain(impl_->cursor.selectedText());
}

Position Content::cursor_position() const {
    const QTextBlock b = impl_->cursor.block();
    // The column is in UTF-8 bytes: after "é" it is 2, not 1.
    return {static_cast<std::size_t>(b.blockNumber()), bytes_of(b.text(), impl_->cursor.positionInBlock())};
}

void Content::layout(const Metrics& metrics) const { impl_->set_metrics(metrics); }
// Valid only once layout has run; before that no block has been measured.
float Content::content_height() const { return impl_->height; }
float Content::scroll_offset() const { return impl_->scroll; }

}  // namespace ui::text_editor
