/*
 * Translates Qt's window events into the application's own event types and passes them to the
 * handler under this window's id. Frames take two steps: a request queues one preparation, which
 * works out the changed area and asks Qt to repaint it, and the paint event then has the handler
 * draw that region. Preparation and painting share the size of the last prepared frame, so a
 * window resized in between is prepared again before it is painted. Moving and resizing go to the
 * window manager first; if it declines, later mouse moves change the geometry here until the left
 * button is released.
 */
#include "native_window.hpp"

#include "keys.hpp"

#include <QCloseEvent>
#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QInputMethodQueryEvent>
#include <QKeyEvent>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QWheelEvent>

#include <algorithm>

namespace ui::qt {

namespace {

mouse::Button button(Qt::MouseButton b) {
    switch (b) {
        case Qt::LeftButton: return mouse::Button::Left;
        case Qt::RightButton: return mouse::Button::Right;
        case Qt::MiddleButton: return mouse::Button::Middle;
        case Qt::BackButton: return mouse::Button::Back;
        case Qt::ForwardButton: return mouse::Button::Forward;
        // Further buttons all become Other, so a receiver can't tell them apart.
        default: return mouse::Button::Other;
    }
}

Point point(QPointF p) { return {static_cast<float>(p.x()), static_cast<float>(p.y())}; }

Qt::Edges edges(window::Direction d) {
    using D = window::Direction;
    switch (d) {
        case D::North: return Qt::TopEdge;
        case D::South: return Qt::BottomEdge;
        case D::East: return Qt::RightEdge;
        case D::West: return Qt::LeftEdge;
        case D::NorthEast: return Qt::TopEdge | Qt::RightEdge;
        case D::NorthWest: return Qt::TopEdge | Qt::LeftEdge;
        case D::SouthEast: return Qt::BottomEdge | Qt::RightEdge;
        case D::SouthWest: return Qt::BottomEdge | Qt::LeftEdge;
    }
    return {};
}

}  // namespace

NativeWindow::NativeWindow(window::Id id, Platform::Handler*& handler, bool decorations) : id_(id), handler_(handler) {
    setFlag(Qt::FramelessWindowHint, !decorations);
}

// The handler pointer is a reference to the platform's own, read afresh for each event, so
// replacing or clearing it there affects windows already open. Events are dropped while it is
// null.
void NativeWindow::send(const Event& e) {
    if (handler_ != nullptr) handler_->handle_event(id_, e);
}

void NativeWindow::request_frame() {
    if (frame_requested_) return;
    frame_requested_ = true;
    // Dropped with the window when it goes first.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before rendering, so that a request made while the frame is being prepared
            // queues another one instead of being lost.
            frame_requested_ = false;
            render_frame();
        },
        Qt::QueuedConnection);
}

void NativeWindow::render_frame() {
    if (handler_ == nullptr) return;
    // The handler gets the size of the last prepared frame, empty the first time, and answers with
    // the new size and the changed area in device pixels.
    const PreparedFrame frame = handler_->prepare_frame(id_, prepared_);
    prepared_ = frame.size;
    if (frame.changed.isEmpty()) return;  // nothing to paint, nothing to send
    const QRect& changed = frame.changed;
    const qreal ratio = devicePixelRatio();
    // Qt wants logical units, so the rectangle is divided by the ratio and grown to whole units.
    // At ratio 1.5, x 3 and width 4 span 2 to 4.67, which becomes 2 to 5; rounding down would
    // leave a changed edge unpainted.
    update(QRectF(changed.x() / ratio, changed.y() / ratio, changed.width() / ratio, changed.height() / ratio)
               .toAlignedRect());
}

void NativeWindow::paintEvent(QPaintEvent* event) {
    if (handler_ == nullptr) return;
    // An exposed or resized window before its frame was brought up to date.
    const qreal ratio = devicePixelRatio();
    if (prepared_ != (QSizeF(size()) * ratio).toSize()) prepared_ = handler_->prepare_frame(id_, prepared_).size;
    // Straight into the backing store, which keeps the pixels outside the region.
    const QRectF region = event->region().boundingRect();
    QPainter painter(this);
    // Undoes Qt's own scaling, so that the handler draws in device pixels, the same units as the
    // region passed below.
    painter.scale(1 / ratio, 1 / ratio);
    handler_->paint_frame(id_, painter, QRectF(region.topLeft() * ratio, region.size() * ratio).toAlignedRect());
}

void NativeWindow::resizeEvent(QResizeEvent* event) {
    const QSize s = event->size();
    send(window::Resized{{static_cast<float>(s.width()), static_cast<float>(s.height())}});
}

void NativeWindow::moveEvent(QMoveEvent*) { send(window::Moved{{static_cast<float>(x()), static_cast<float>(y())}}); }

void NativeWindow::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        // start_drag relies on these two: a drag done by hand needs the button still down and
        // measures from where it went down.
        left_held_ = true;
        press_global_ = event->globalPosition();
    }
    // The position goes first, so the handler knows where the cursor is when the press arrives,
    // even if no move event came before it.
    send(mouse::CursorMoved{point(event->position())});
    send(mouse::ButtonPressed{button(event->button())});
}

void NativeWindow::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        left_held_ = false;
        // Releasing the left button is what ends a drag done by hand.
        manual_.reset();
    }
    send(mouse::ButtonReleased{button(event->button())});
}

void NativeWindow::mouseMoveEvent(QMouseEvent* event) {
    // While the window follows the cursor, moves are used up here and the handler sees none of
    // them.
    if (manual_) {
        follow_manual_drag(event->globalPosition());
        return;
    }
    send(mouse::CursorMoved{point(event->position())});
}

void NativeWindow::wheelEvent(QWheelEvent* event) {
    const QPoint pixels = event->pixelDelta();
    // Pixel deltas are preferred where the device gives them. Otherwise the angle is turned into
    // lines: 120 gives 1 line and -60 gives -0.5.
    if (!pixels.isNull()) {
        send(mouse::WheelScrolled{mouse::ScrollDelta::pixels(pixels.x(), pixels.y())});
    } else {
        // One notch is 120 eighths of a degree.
        const QPoint angle = event->angleDelta();
        send(mouse::WheelScrolled{mouse::ScrollDelta::lines(angle.x() / 120.0f, angle.y() / 120.0f)});
    }
}

void NativeWindow::keyPressEvent(QKeyEvent* event) {
    const auto mods = modifiers(event->modifiers());
    // The new modifier state is sent before the press of the modifier key itself; on release the
    // order is reversed, with the key first and the state after it.
    if (is_modifier_key(event->key())) send(keyboard::ModifiersChanged{mods});
    send(key_pressed(*event));
}

void NativeWindow::keyReleaseEvent(QKeyEvent* event) {
    send(key_released(*event));
    if (is_modifier_key(event->key())) send(keyboard::ModifiersChanged{modifiers(event->modifiers())});
}

void NativeWindow::focusInEvent(QFocusEvent*) { send(window::Focused{}); }
void NativeWindow::focusOutEvent(QFocusEvent*) { send(window::Unfocused{}); }

void NativeWindow::closeEvent(QCloseEvent* event) {
    // The runtime decides: it closes the window or reports the request.
    event->ignore();
    send(window::CloseRequested{});
}

bool NativeWindow::event(QEvent* event) {
    // Only types without a handler of their own are dealt with here. The rest must reach the base
    // class, which calls the paint, mouse, key and other overrides above.
    switch (event->type()) {
        case QEvent::Enter: send(mouse::CursorEntered{}); return true;
        case QEvent::Leave: send(mouse::CursorLeft{}); return true;
        case QEvent::InputMethodQuery: {
            auto* q = static_cast<QInputMethodQueryEvent*>(event);
            // Tells Qt that this window accepts input method text; the other queries are left
            // without a value.
            if (q->queries() & Qt::ImEnabled) q->setValue(Qt::ImEnabled, true);
            q->accept();
            return true;
        }
        case QEvent::InputMethod: {
            // Text composed by an input method arrives as typed text.
            auto* im = static_cast<QInputMethodEvent*>(event);
            // While text is still being composed the commit string is empty and nothing is sent.
            // Committed text may hold several characters and goes out as a single press without
            // modifiers.
            if (!im->commitString().isEmpty()) {
                const std::string text = im->commitString().toStdString();
                send(keyboard::KeyPressed{
                    keyboard::Key(text), keyboard::Key(text), keyboard::Location::Standard, {}, text});
            }
            im->accept();
            return true;
        }
        default: return QRasterWindow::event(event);
    }
}

void NativeWindow::start_drag(std::optional<window::Direction> direction) {
    // Both calls return false when the window system doesn't support the operation.
    const bool by_manager = direction ? startSystemResize(edges(*direction)) : startSystemMove();
    if (by_manager || !left_held_) return;
    // Start point and geometry are kept for the whole drag. Each move is computed from them and
    // not from the previous step, so rounding and clamping don't add up.
    manual_ = ManualDrag{direction, press_global_, geometry()};
}

void NativeWindow::follow_manual_drag(QPointF global) {
    // Global coordinates are needed because the window moves under the cursor, which would shift
    // local ones.
    const QPoint delta = (global - manual_->start_global).toPoint();
    const QRect start = manual_->start_geometry;
    if (!manual_->direction) {
        setPosition(start.topLeft() + delta);
        return;
    }
    using D = window::Direction;
    const auto d = *manual_->direction;
    const bool west = d == D::West || d == D::NorthWest || d == D::SouthWest;
    const bool east = d == D::East || d == D::NorthEast || d == D::SouthEast;
    const bool north = d == D::North || d == D::NorthWest || d == D::NorthEast;
    const bool south = d == D::South || d == D::SouthWest || d == D::SouthEast;
    const QSize lo = minimumSize(), hi = maximumSize();
    int w = start.width(), h = start.height();
    if (east) w += delta.x();
    if (west) w -= delta.x();
    if (south) h += delta.y();
    if (north) h -= delta.y();
    // The lower bound is at least 1, so the window can't be dragged to an empty or negative size.
    w = std::clamp(w, std::max(lo.width(), 1), hi.width());
    h = std::clamp(h, std::max(lo.height(), 1), hi.height());
    // The opposite edge stays where it was.
    const int x = west ? start.right() + 1 - w : start.x();
    // Computed from the clamped size, so the window stops at its limit instead of sliding along.
    // On the x axis, a west drag by 50 from x 100 and width 300 gives width 250 and x 399 + 1 -
    // 250 = 150; the 1 is there because QRect's right() and bottom() lie one short of the real
    // edge.
    const int y = north ? start.bottom() + 1 - h : start.y();
    setGeometry(x, y, w, h);
}

}  // namespace ui::qt
