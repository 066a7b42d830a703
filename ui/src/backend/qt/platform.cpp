/*
 * Implements the platform on top of Qt: it opens windows, finds them by id for later calls, and
 * runs the event loop. The map of windows and the handler pointer are shared state, and each
 * window refers to that same pointer. Closing a window removes it from the map at once but leaves
 * its deletion to the event loop, since the call may come from one of its own events. Calls that
 * look up an id not in the map do nothing or return a neutral value. Posted work and timed redraws
 * are tied to Qt objects, so they are dropped when those objects go.
 */
#include "native_window.hpp"

#include <ui/application.hpp>

#include <logging/log.hpp>

#include <QClipboard>
#include <QCursor>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QTimer>

#include <map>

namespace ui::qt {

namespace {

Qt::CursorShape shape(mouse::Interaction i) {
    using I = mouse::Interaction;
    // There is no default case; a value not listed falls through to the arrow at the end.
    switch (i) {
        case I::None:
        case I::Idle: return Qt::ArrowCursor;
        case I::Pointer: return Qt::PointingHandCursor;
        case I::Grab: return Qt::OpenHandCursor;
        case I::Grabbing: return Qt::ClosedHandCursor;
        case I::Text: return Qt::IBeamCursor;
        case I::Crosshair: return Qt::CrossCursor;
        case I::Working: return Qt::BusyCursor;
        case I::NotAllowed: return Qt::ForbiddenCursor;
        case I::Move: return Qt::SizeAllCursor;
        case I::Copy: return Qt::DragCopyCursor;
        case I::Help: return Qt::WhatsThisCursor;
        // Qt has no built-in zoom cursor, so both zooms share the cross.
        case I::ZoomIn:
        case I::ZoomOut: return Qt::CrossCursor;
        case I::ResizingHorizontally:
        case I::ResizingEast:
        case I::ResizingWest: return Qt::SizeHorCursor;
        case I::ResizingVertically:
        case I::ResizingNorth:
        case I::ResizingSouth: return Qt::SizeVerCursor;
        // SizeBDiag is the stroke from bottom left to top right, SizeFDiag the one from top left
        // to bottom right.
        case I::ResizingDiagonallyUp:
        case I::ResizingNorthEast:
        case I::ResizingSouthWest: return Qt::SizeBDiagCursor;
        case I::ResizingDiagonallyDown:
        case I::ResizingNorthWest:
        case I::ResizingSouthEast: return Qt::SizeFDiagCursor;
    }
    return Qt::ArrowCursor;
}

// Rounds to the nearest whole unit, so 640.6 becomes 641 where a plain cast would give 640.
QSize qsize(Size s) { return QSize(static_cast<int>(std::lround(s.width)), static_cast<int>(std::lround(s.height))); }

// The system clipboard; the primary selection where the platform has one.
class SystemClipboard final : public Clipboard {
public:
    std::optional<std::string> read(Kind kind) override {
        const QString text = QGuiApplication::clipboard()->text(mode(kind));
        // A null string counts as no text; one that is empty but not null is returned as an empty
        // string.
        if (text.isNull()) return std::nullopt;
        return text.toStdString();
    }
    void write(Kind kind, std::string contents) override {
        QGuiApplication::clipboard()->setText(QString::fromStdString(contents), mode(kind));
    }

private:
    static QClipboard::Mode mode(Kind kind) {
        // Without a separate selection, Primary reads and writes the ordinary clipboard.
        if (kind == Kind::Primary && QGuiApplication::clipboard()->supportsSelection()) return QClipboard::Selection;
        return QClipboard::Clipboard;
    }
};

}  // namespace

struct Platform::Impl {
    // Windows hold a reference to this very pointer, so it has to outlive them and stay at the
    // same address.
    Handler* handler = nullptr;
    // The map doesn't own the windows. A QPointer turns null when its window is deleted, and find
    // then returns null as it does for an unknown id.
    std::map<window::Id, QPointer<NativeWindow>> windows;
    QObject context;  // receives posted work; dropping it drops what is still queued
    SystemClipboard clipboard;
    bool exited = false;

    NativeWindow* find(window::Id id) const {
        auto it = windows.find(id);
        return it == windows.end() ? nullptr : it->second.data();
    }
    void destroy(window::Id id) {
        auto it = windows.find(id);
        if (it == windows.end()) return;
        if (NativeWindow* w = it->second.data()) {
            // Hidden right away, because the deletion waits for the event loop.
            w->hide();
            // It may be in the middle of delivering an event to us.
            w->deleteLater();
        }
        // The entry goes even if the window is already gone; the loops that empty the map rely on
        // this to finish.
        windows.erase(it);
    }
};

Platform::Platform() : impl_(std::make_unique<Impl>()) {
    ensure_gui_application();
    // Windows come and go at the application's request, not the last close.
    QGuiApplication::setQuitOnLastWindowClosed(false);
}

Platform::~Platform() {
    // Cleared first, so that events caused by hiding the windows no longer reach the handler.
    impl_->handler = nullptr;
    while (!impl_->windows.empty()) impl_->destroy(impl_->windows.begin()->first);
    // Windows closed earlier wait for the event loop to delete them.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void Platform::set_handler(Handler* handler) { impl_->handler = handler; }

void Platform::exec() {
    // Qt ignores an exit request while no loop is running, so the flag is what keeps an exit made
    // before this call from being lost.
    if (!impl_->exited) QGuiApplication::exec();
}

QWindow* Platform::native(window::Id id) const { return impl_->find(id); }

std::expected<void, std::string> Platform::open_window(window::Id id, const window::Settings& s) {
    // The id must not be in the map yet, as emplace leaves an existing entry alone. The window is
    // freed through destroy.
    auto* w = new NativeWindow(id, impl_->handler, s.decorations);
    impl_->windows.emplace(id, w);
    if (s.transparent) {
        // The surface format only takes effect if it is set before create() below.
        QSurfaceFormat format = w->format();
        format.setAlphaBufferSize(8);
        w->setFormat(format);
    }
    w->resize(qsize(s.size));
    // Equal limits pin the size, and they also hold for a resize done by hand in NativeWindow.
    if (!s.resizable) {
        w->setMinimumSize(qsize(s.size));
        w->setMaximumSize(qsize(s.size));
    } else {
        if (s.min_size) w->setMinimumSize(qsize(*s.min_size));
        if (s.max_size) w->setMaximumSize(qsize(*s.max_size));
    }
    if (s.position.kind == window::Position::Kind::Specific) {
        w->setPosition(QPoint(static_cast<int>(s.position.point.x), static_cast<int>(s.position.point.y)));
    } else if (s.position.kind == window::Position::Kind::Centered && QGuiApplication::primaryScreen()) {
        // The available area leaves out panels and docks. With 1920x1040 at the origin the centre
        // is (959, 519), so an 800x600 window goes to (559, 219).
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        w->setPosition(screen.center() - QPoint(w->width() / 2, w->height() / 2));
    }
    if (s.icon) {
        // This image only borrows the icon's bytes; the copy below gives the pixels storage of
        // their own.
        const QImage pixels(s.icon->rgba().data(), static_cast<int>(s.icon->width()),
                            static_cast<int>(s.icon->height()), QImage::Format_RGBA8888);
        w->setIcon(QIcon(QPixmap::fromImage(pixels.copy())));
    }
    // Finds the window through the map, so it has to follow the emplace. The window isn't visible
    // yet, so only its flags change.
    set_level(id, s.level);
    w->create();
    // No handle after create() means that it failed; the entry is removed so that the id doesn't
    // stay behind.
    if (w->handle() == nullptr) {
        impl_->destroy(id);
        return std::unexpected(std::string("the window system refused a new window"));
    }
    // Shown last, once size, position, icon and flags are in place.
    if (s.visible) w->show();
    return {};
}

void Platform::close_window(window::Id id) { impl_->destroy(id); }

float Platform::scale_factor(window::Id id) const {
    auto* w = impl_->find(id);
    return w ? static_cast<float>(w->devicePixelRatio()) : 1.0f;
}

bool Platform::is_focused(window::Id id) const {
    // A window is active only once the window system says so: without a
    // window manager that may never happen.
    auto* w = impl_->find(id);
    return w != nullptr && w->isActive();
}

void Platform::set_title(window::Id id, const std::string& title) {
    if (auto* w = impl_->find(id)) w->setTitle(QString::fromStdString(title));
}

void Platform::set_cursor(window::Id id, mouse::Interaction interaction) {
    if (auto* w = impl_->find(id)) w->setCursor(QCursor(shape(interaction)));
}

void Platform::request_redraw(window::Id id, std::optional<time::Instant> at) {
    auto* w = impl_->find(id);
    if (w == nullptr) return;
    if (!at) {
        w->request_frame();
        return;
    }
    // Rounded up, so 16.2 ms becomes 17 and rounding never shortens the wait. An instant already
    // past gives a negative wait, which is raised to 0 below.
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*at - time::now());
    // With the window as context, the timer is dropped when the window is deleted, so the lambda
    // can't run on a dead pointer.
    QTimer::singleShot(std::max<std::chrono::milliseconds>(wait, std::chrono::milliseconds(0)), w,
                       [w] { w->request_frame(); });
}

void Platform::drag_window(window::Id id) {
    if (auto* w = impl_->find(id)) w->start_drag(std::nullopt);
}

void Platform::drag_resize_window(window::Id id, window::Direction direction) {
    if (auto* w = impl_->find(id)) w->start_drag(direction);
}

void Platform::set_level(window::Id id, window::Level level) {
    auto* w = impl_->find(id);
    if (w == nullptr) return;
    const bool was_visible = w->isVisible();
    // Both hints are set on each call, so going from top to bottom clears the old one and any
    // other level clears both.
    w->setFlag(Qt::WindowStaysOnTopHint, level == window::Level::AlwaysOnTop);
    w->setFlag(Qt::WindowStaysOnBottomHint, level == window::Level::AlwaysOnBottom);
    // Some window systems hide a window whose flags change.
    if (was_visible && !w->isVisible()) w->show();
}

void Platform::request_user_attention(window::Id id, std::optional<window::UserAttention> attention) {
    auto* w = impl_->find(id);
    if (w == nullptr || !attention) return;
    // Until the user activates the window.
    w->alert(0);
}

void Platform::exit() {
    // Set for the case where exec() hasn't started yet.
    impl_->exited = true;
    while (!impl_->windows.empty()) impl_->destroy(impl_->windows.begin()->first);
    QCoreApplication::exit(0);
}

void Platform::post(std::move_only_function<void()> f) {
    // A lambda holding a move-only function couldn't be copied; the shared pointer makes it
    // copyable.
    auto shared = std::make_shared<std::move_only_function<void()>>(std::move(f));
    // Queued, so the work never runs inside this call. It runs on the thread the context object
    // belongs to, even when posted from another.
    QMetaObject::invokeMethod(&impl_->context, [shared] { (*shared)(); }, Qt::QueuedConnection);
}

Clipboard& Platform::clipboard() { return impl_->clipboard; }

}  // namespace ui::qt
