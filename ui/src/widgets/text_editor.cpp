#include <ui/widgets/text_editor.hpp>

#include <ui/application.hpp>

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <cmath>

namespace ui::text_editor {

namespace {

std::string utf8(const QString& s) { return s.toStdString(); }

// `content` set in the editor's metrics, wrapped at `width`.
text::Text text_in(std::string_view content, const Metrics& metrics, float width) {
    text::Text t;
    t.content = content;
    t.bounds = {width, Size::infinity};
    t.size = metrics.size;
    t.line_height = metrics.line_height;
    t.font = metrics.font ? &*metrics.font : nullptr;
    t.wrapping = metrics.wrapping;
    return t;
}

// UTF-16 units in the first `bytes` bytes of `s`.
int units_of(const std::string& s, std::size_t bytes) {
    return static_cast<int>(QString::fromUtf8(s.data(), static_cast<qsizetype>(std::min(bytes, s.size()))).size());
}
// UTF-8 bytes in the first `units` units of `s`.
std::size_t bytes_of(const QString& s, int units) {
    return static_cast<std::size_t>(QStringView(s).left(units).toUtf8().size());
}

// One block's paragraph and where it sits. Dropped by the document layout
// below whenever the block's text changes, so only changed lines are shaped
// again.
struct BlockLayout final : QTextBlockUserData {
    std::shared_ptr<const text::Paragraph> paragraph;
    std::string text;
    std::uint64_t generation = 0;
    float y = 0;
    float height = 0;
};

BlockLayout* layout_of(const QTextBlock& block) { return static_cast<BlockLayout*>(block.userData()); }

// Qt's own document layout would shape the whole document again on every
// change; this one only marks the changed blocks.
class DirtyTracker final : public QAbstractTextDocumentLayout {
public:
    explicit DirtyTracker(QTextDocument* doc) : QAbstractTextDocumentLayout(doc) {}
    void draw(QPainter*, const PaintContext&) override {}
    int hitTest(const QPointF&, Qt::HitTestAccuracy) const override { return -1; }
    int pageCount() const override { return 1; }
    QSizeF documentSize() const override { return {}; }
    QRectF frameBoundingRect(QTextFrame*) const override { return {}; }
    QRectF blockBoundingRect(const QTextBlock&) const override { return {}; }
    void documentChanged(int from, int, int added) override {
        auto* doc = document();
        const QTextBlock last = doc->findBlock(from + added);
        for (QTextBlock b = doc->findBlock(from); b.isValid(); b = b.next()) {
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
        if ((u < 0x20 && c != '\n' && c != '\r' && c != '\t') || u == 0x7F) continue;
        out.push_back(c);
    }
    return out;
}

}  // namespace

struct Content::Impl {
    QTextDocument doc;
    QTextCursor cursor;
    Metrics metrics;
    bool has_metrics = false;
    std::uint64_t generation = 1;
    float height = 0;  // of all the text
    float scroll = 0;
    std::optional<float> preferred_x;  // kept across vertical moves

    Impl() : cursor(&doc) {
        ensure_gui_application();
        doc.setUndoRedoEnabled(false);
        doc.setDocumentLayout(new DirtyTracker(&doc));
    }

    float line_height() const {
        return metrics.line_height.to_absolute(metrics.size > 0 ? metrics.size : text::default_size());
    }

    void set_metrics(const Metrics& m) {
        const bool reshape = !has_metrics || m.width != metrics.width || m.size != metrics.size ||
                             m.line_height != metrics.line_height || m.font != metrics.font ||
                             m.wrapping != metrics.wrapping;
        metrics = m;
        has_metrics = true;
        if (reshape) ++generation;
        ensure_layout();
    }

    // Shapes the blocks that changed and places every block.
    void ensure_layout() {
        if (!has_metrics) return;
        const float line_h = line_height();
        float y = 0;
        for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
            auto* data = layout_of(b);
            if (!data || data->generation != generation) {
                data = new BlockLayout;
                data->text = utf8(b.text());
                data->paragraph = text::Paragraph::layout(text_in(data->text, metrics, metrics.width));
                data->generation = generation;
                data->height = static_cast<float>(std::max<std::size_t>(data->paragraph->line_count(), 1)) * line_h;
                QTextBlock(b).setUserData(data);
            }
            data->y = y;
            y += data->height;
        }
        height = y;
        clamp_scroll();
    }

    void clamp_scroll() { scroll = std::clamp(scroll, 0.0f, std::max(height - metrics.height, 0.0f)); }

    // The top-left of the caret at a document position, in text coordinates.
    std::optional<Point> caret_point(int position) {
        if (!has_metrics) return std::nullopt;
        const QTextBlock b = doc.findBlock(position);
        const auto* data = layout_of(b);
        if (!data) return std::nullopt;
        const Point local = data->paragraph->caret_position(bytes_of(b.text(), position - b.position()));
        return Point{local.x, data->y + local.y};
    }

    // The document position closest to a point in text coordinates.
    int position_at(Point p) {
        QTextBlock block = doc.begin();
        for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
            block = b;
            const auto* data = layout_of(b);
            if (data && p.y < data->y + data->height) break;
        }
        const auto* data = layout_of(block);
        if (!data) return block.position();
        const std::size_t byte = data->paragraph->hit_test({p.x, std::max(p.y - data->y, 0.0f)});
        return block.position() + units_of(data->text, byte);
    }

    // Moves the caret by `dy` lines of text (or pixels, for pages) keeping its x.
    void move_vertically(float dy, QTextCursor::MoveMode mode) {
        const auto at = caret_point(cursor.position());
        if (!at) {
            cursor.movePosition(dy < 0 ? QTextCursor::PreviousBlock : QTextCursor::NextBlock, mode);
            return;
        }
        const float x = preferred_x.value_or(at->x);
        const float y = at->y + line_height() / 2 + dy;
        int target;
        if (y < 0) {
            target = 0;
        } else if (y >= height) {
            target = doc.characterCount() - 1;
        } else {
            target = position_at({x, y});
        }
        cursor.setPosition(target, mode);
        preferred_x = x;
    }

    void motion(Motion m, QTextCursor::MoveMode mode) {
        const bool vertical = m == Motion::Up || m == Motion::Down || m == Motion::PageUp || m == Motion::PageDown;
        if (!vertical) preferred_x.reset();
        const bool moving = mode == QTextCursor::MoveAnchor;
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

    void erase(QTextCursor::MoveOperation towards) {
        if (!cursor.hasSelection()) cursor.movePosition(towards, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    }

    void apply(const Edit& e) {
        preferred_x.reset();
        std::visit(
            [&]<class T>(const T& v) {
                if constexpr (std::is_same_v<T, edit::Insert>) {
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

    // Scrolls just enough for the caret's line to show.
    void reveal_caret() {
        ensure_layout();
        const auto at = caret_point(cursor.position());
        if (!at) return;
        const float line_h = line_height();
        if (at->y < scroll) scroll = at->y;
        if (at->y + line_h > scroll + metrics.height) scroll = at->y + line_h - metrics.height;
        clamp_scroll();
    }

    void perform(const Action& a) {
        std::visit(
            [&]<class T>(const T& v) {
                if constexpr (std::is_same_v<T, action::Move>) {
                    motion(v.motion, QTextCursor::MoveAnchor);
                } else if constexpr (std::is_same_v<T, action::Select>) {
                    motion(v.motion, QTextCursor::KeepAnchor);
                } else if constexpr (std::is_same_v<T, action::SelectWord>) {
                    cursor.select(QTextCursor::WordUnderCursor);
                } else if constexpr (std::is_same_v<T, action::SelectLine>) {
                    cursor.movePosition(QTextCursor::StartOfBlock);
                    cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
                } else if constexpr (std::is_same_v<T, action::SelectAll>) {
                    cursor.select(QTextCursor::Document);
                } else if constexpr (std::is_same_v<T, action::Edit>) {
                    apply(v.edit);
                } else if constexpr (std::is_same_v<T, action::Click> || std::is_same_v<T, action::Drag>) {
                    preferred_x.reset();
                    ensure_layout();
                    cursor.setPosition(position_at({v.position.x, v.position.y + scroll}),
                                       std::is_same_v<T, action::Click> ? QTextCursor::MoveAnchor
                                                                        : QTextCursor::KeepAnchor);
                } else if constexpr (std::is_same_v<T, action::Scroll>) {
                    scroll += static_cast<float>(v.lines) * line_height();
                    clamp_scroll();
                }
            },
            a);
        if (!std::holds_alternative<action::Scroll>(a)) reveal_caret();
    }

    std::string plain(QString s) const {
        s.replace(QChar::ParagraphSeparator, u'\n');
        return utf8(s);
    }
};

Content::Content() : impl_(std::make_unique<Impl>()) {}
Content::Content(std::string_view text) : Content() {
    impl_->cursor.insertText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    impl_->cursor.movePosition(QTextCursor::Start);
}
Content::~Content() = default;
Content::Content(Content&&) noexcept = default;
Content& Content::operator=(Content&&) noexcept = default;
Content::Content(const Content& other) : Content(other.text()) {
    impl_->cursor.setPosition(other.impl_->cursor.anchor());
    impl_->cursor.setPosition(other.impl_->cursor.position(), QTextCursor::KeepAnchor);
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
    return {static_cast<std::size_t>(b.blockNumber()), bytes_of(b.text(), impl_->cursor.positionInBlock())};
}

void Content::layout(const Metrics& metrics) const { impl_->set_metrics(metrics); }
float Content::content_height() const { return impl_->height; }
float Content::scroll_offset() const { return impl_->scroll; }

// ---- debug forms ----

namespace {

std::string_view motion_name(Motion m) {
    static constexpr std::string_view names[] = {"Left", "Right", "Up", "Down", "WordLeft", "WordRight",
                                                  "Home", "End", "PageUp", "PageDown", "DocumentStart",
                                                  "DocumentEnd"};
    return names[static_cast<std::size_t>(m)];
}

std::string edit_debug(const Edit& e) {
    return std::visit(
        [](const auto& v) -> std::string {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, edit::Insert>) {
                switch (v.character) {
                    case '\'': return "Insert('\\'')";
                    case '\\': return "Insert('\\\\')";
                    case '\n': return "Insert('\\n')";
                    case '\t': return "Insert('\\t')";
                    default: break;
                }
                if (v.character < 0x20) return fmt::format("Insert('\\u{{{:x}}}')", static_cast<std::uint32_t>(v.character));
                return fmt::format("Insert('{}')", QString::fromUcs4(&v.character, 1).toStdString());
            } else if constexpr (std::is_same_v<T, edit::Paste>) {
                return fmt::format("Paste({:?})", v.text ? *v.text : std::string());
            } else if constexpr (std::is_same_v<T, edit::Enter>) {
                return "Enter";
            } else if constexpr (std::is_same_v<T, edit::Backspace>) {
                return "Backspace";
            } else {
                return "Delete";
            }
        },
        e);
}

}  // namespace

std::string debug(const Action& a) {
    return std::visit(
        [](const auto& v) -> std::string {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, action::Move>) return fmt::format("Move({})", motion_name(v.motion));
            else if constexpr (std::is_same_v<T, action::Select>) return fmt::format("Select({})", motion_name(v.motion));
            else if constexpr (std::is_same_v<T, action::SelectWord>) return "SelectWord";
            else if constexpr (std::is_same_v<T, action::SelectLine>) return "SelectLine";
            else if constexpr (std::is_same_v<T, action::SelectAll>) return "SelectAll";
            else if constexpr (std::is_same_v<T, action::Edit>) return fmt::format("Edit({})", edit_debug(v.edit));
            else if constexpr (std::is_same_v<T, action::Click>)
                return fmt::format("Click(Point {{ x: {}, y: {} }})", v.position.x, v.position.y);
            else if constexpr (std::is_same_v<T, action::Drag>)
                return fmt::format("Drag(Point {{ x: {}, y: {} }})", v.position.x, v.position.y);
            else return fmt::format("Scroll {{ lines: {} }}", v.lines);
        },
        a);
}

// ---- key bindings ----

namespace binding {

std::optional<std::vector<Default>> default_binding(const KeyPress& key) {
    using keyboard::Named;
    if (key.status != Status::Focused) return std::nullopt;
    const auto& m = key.modifiers;
    auto one = [](Default d) { return std::optional<std::vector<Default>>(std::vector<Default>{d}); };
    if (const auto named = key.key.named()) {
        switch (*named) {
            case Named::Enter: return one(Enter{});
            case Named::Backspace: return one(Backspace{});
            case Named::Delete: return one(Delete{});
            case Named::Escape: return one(Unfocus{});
            case Named::Copy: return one(Copy{});
            case Named::Cut: return one(Cut{});
            case Named::Paste: return one(Paste{});
            default: break;
        }
    }
    if (const auto* ch = key.key.character(); ch && m.command() && !m.alt) {
        if (*ch == "c" || *ch == "C") return one(Copy{});
        if (*ch == "x" || *ch == "X") return one(Cut{});
        if (*ch == "v" || *ch == "V") return one(Paste{});
        if (*ch == "a" || *ch == "A") return one(SelectAll{});
    }
    if (key.text && !(m.control && !m.alt)) {
        std::vector<Default> out;
        const QString text = QString::fromStdString(*key.text);
        for (char32_t c : text.toUcs4()) {
            if (c >= 0x20 && c != 0x7F && !(c >= 0x80 && c < 0xA0)) out.emplace_back(Insert{c});
        }
        if (!out.empty()) return out;
    }
    const auto named = key.key.named();
    if (!named) return std::nullopt;
    std::optional<Motion> motion;
    switch (*named) {
        case Named::ArrowLeft: motion = m.command() ? Motion::WordLeft : Motion::Left; break;
        case Named::ArrowRight: motion = m.command() ? Motion::WordRight : Motion::Right; break;
        case Named::ArrowUp: motion = Motion::Up; break;
        case Named::ArrowDown: motion = Motion::Down; break;
        case Named::Home: motion = m.command() ? Motion::DocumentStart : Motion::Home; break;
        case Named::End: motion = m.command() ? Motion::DocumentEnd : Motion::End; break;
        case Named::PageUp: motion = Motion::PageUp; break;
        case Named::PageDown: motion = Motion::PageDown; break;
        default: return std::nullopt;
    }
    return m.shift ? one(Select{*motion}) : one(Move{*motion});
}

}  // namespace binding

// ---- the widget's own part ----

void State::focus() {
    const auto now = time::now();
    focused = Focus{now, now, true};
}

void State::unfocus() {
    focused.reset();
    dragging = false;
}

Node layout(const Content& content, const Limits& limits, const Params& p) {
    const Limits narrowed = limits.width(p.width).height(p.height);
    Metrics metrics = p.metrics;
    const float max_width = narrowed.max().width;
    metrics.width = std::isfinite(max_width) ? std::max(max_width - p.padding.horizontal(), 0.0f) : Size::infinity;
    // The height of the text area is known only after the text is laid
    // out when the editor shrinks to its text.
    content.layout(metrics);
    const float line_h = content.impl().line_height();
    const Size size = narrowed.resolve(
        p.width, p.height,
        {std::isfinite(metrics.width) ? metrics.width + p.padding.horizontal() : 0,
         std::max(content.content_height(), line_h) + p.padding.vertical()});
    metrics.height = std::max(size.height - p.padding.vertical(), 0.0f);
    metrics.width = std::max(size.width - p.padding.horizontal(), 0.0f);
    content.layout(metrics);
    Node text(Size{metrics.width, metrics.height});
    text.move_to({p.padding.left, p.padding.top});
    std::vector<Node> children;
    children.push_back(std::move(text));
    return Node(size, std::move(children));
}

Update update(State& state, const Content& content, const Event& event, Layout layout, mouse::Cursor cursor,
              const Params& p) {
    Update out;
    if (!p.enabled) return out;
    const Rectangle bounds = layout.bounds();
    const Rectangle text_bounds = layout.child(0).bounds();
    const bool was_focused = state.focused.has_value();
    auto touch = [&] { text_field::touch(state.focused); };
    auto local = [&](Point at) { return Point{at.x - text_bounds.x, at.y - text_bounds.y}; };

    if (event::is_left_press(event) || std::holds_alternative<touch::FingerPressed>(event)) {
        if (const auto at = cursor.position_over(bounds)) {
            if (!state.focused) state.focus();
            touch();
            const auto click = mouse::Click::make(*at, mouse::Button::Left, state.last_click);
            switch (click.kind()) {
                case mouse::Click::Kind::Single:
                    out.actions.push_back(action::Click{local(*at)});
                    state.dragging = true;
                    break;
                case mouse::Click::Kind::Double: out.actions.push_back(action::SelectWord{}); break;
                case mouse::Click::Kind::Triple: out.actions.push_back(action::SelectLine{}); break;
            }
            state.last_click = click;
            out.status = event::Status::Captured;
        } else {
            state.unfocus();
        }
    } else if (event::is_left_release(event) || std::holds_alternative<touch::FingerLifted>(event) ||
               std::holds_alternative<touch::FingerLost>(event)) {
        state.dragging = false;
    } else if (std::holds_alternative<mouse::CursorMoved>(event) || std::holds_alternative<touch::FingerMoved>(event)) {
        if (state.dragging && cursor.position()) {
            out.actions.push_back(action::Drag{local(*cursor.position())});
            out.status = event::Status::Captured;
        }
    } else if (const auto* wheel = std::get_if<mouse::WheelScrolled>(&event)) {
        const float room = content.content_height() - text_bounds.height;
        if (cursor.is_over(bounds) && room > 0) {
            const float line_h = content.impl().line_height();
            const float lines = wheel->delta.unit == mouse::ScrollDelta::Unit::Lines ? -wheel->delta.y
                                                                                     : -wheel->delta.y / line_h;
            const int n = static_cast<int>(std::lround(lines));
            const float now = content.scroll_offset();
            if (n != 0 && !((n < 0 && now <= 0) || (n > 0 && now >= room))) {
                out.actions.push_back(action::Scroll{n});
                out.status = event::Status::Captured;
            }
        }
    } else if (const auto* key = std::get_if<keyboard::KeyPressed>(&event)) {
        state.modifiers = key->modifiers;
        touch();
        out.key = KeyPress{key->key, key->modified_key, key->modifiers, key->text,
                           state.focused ? Status::Focused : Status::Active};
    } else if (const auto* changed = std::get_if<keyboard::ModifiersChanged>(&event)) {
        state.modifiers = changed->modifiers;
    } else if (const auto* commit = std::get_if<input_method::Commit>(&event)) {
        if (state.focused) {
            touch();
            out.actions.push_back(action::Edit{paste(commit->text)});
            out.status = event::Status::Captured;
        }
    } else {
        text_field::follow_window(state.focused, event, out.redraw);
    }

    const Status status = state.focused            ? Status::Focused
                          : cursor.is_over(bounds) ? Status::Hovered
                                                   : Status::Active;
    if (std::holds_alternative<window::RedrawRequested>(event)) {
        state.last_status = status;
    } else if (state.last_status != status || was_focused != state.focused.has_value() || !out.actions.empty()) {
        out.redraw = out.redraw.combine({RedrawRequest::Kind::NextFrame, {}});
    }
    return out;
}

void draw(const State& state, const Content& content, Renderer& r, const Style& style, Layout layout,
          const Rectangle& viewport, const Params& p) {
    const Rectangle bounds = layout.bounds();
    if (!bounds.intersects(viewport)) return;
    r.fill_quad({bounds, style.border, false}, style.background);
    const Rectangle text_bounds = layout.child(0).bounds();
    const Rectangle clip = text_bounds.intersection(viewport);
    if (clip.width <= 0 || clip.height <= 0) return;

    const auto& impl = content.impl();
    const float line_h = impl.line_height();
    const float top = text_bounds.y - impl.scroll;
    const QTextCursor& cursor = impl.cursor;
    const int sel_start = cursor.selectionStart(), sel_end = cursor.selectionEnd();

    r.with_layer(clip, [&](Renderer& layer) {
        if (content.is_empty()) {
            if (!p.placeholder.empty()) {
                layer.fill_text(text_in(p.placeholder, p.metrics, text_bounds.width), text_bounds.position(),
                                style.placeholder, clip);
            }
        }
        for (QTextBlock b = impl.doc.begin(); b.isValid(); b = b.next()) {
            const auto* data = layout_of(b);
            if (!data) continue;
            const float y = top + data->y;
            if (y + data->height <= clip.y) continue;
            if (y >= clip.bottom()) break;
            const auto& paragraph = *data->paragraph;
            // The part of the selection on this block, as byte offsets.
            const int from = std::max(sel_start - b.position(), 0);
            const int to = std::min(sel_end - b.position(), b.length() - 1);
            if (sel_start != sel_end && from <= to && sel_end > b.position()) {
                const bool runs_on = sel_end > b.position() + b.length() - 1;
                const Point a = paragraph.caret_position(bytes_of(b.text(), from));
                const Point z = paragraph.caret_position(bytes_of(b.text(), to));
                const float end_x = runs_on ? text_bounds.width : z.x;
                auto band = [&](float x0, float ly, float x1) {
                    if (x1 > x0) {
                        layer.fill_quad({{text_bounds.x + x0, y + ly, x1 - x0, line_h}, {}, false}, style.selection);
                    }
                };
                if (a.y == z.y) {
                    band(a.x, a.y, std::max(end_x, a.x + (runs_on ? 0.0f : 0.0f)));
                } else {
                    band(a.x, a.y, text_bounds.width);
                    for (float ly = a.y + line_h; ly < z.y; ly += line_h) band(0, ly, text_bounds.width);
                    band(0, z.y, end_x);
                }
            }
            layer.fill_paragraph(data->paragraph, {text_bounds.x, y}, style.value, clip);
        }
        if (state.focused && state.focused->caret_visible() && !cursor.hasSelection()) {
            const QTextBlock b = cursor.block();
            if (const auto* data = layout_of(b)) {
                const Point at = data->paragraph->caret_position(bytes_of(b.text(), cursor.positionInBlock()));
                layer.fill_quad({{text_bounds.x + at.x, top + data->y + at.y, 1, line_h}, {}, false}, style.value);
            }
        }
    });
}

}  // namespace ui::text_editor
