#pragma once
// One real window: a QRasterWindow that turns Qt's events into ours, paints
// the runtime's frames, and moves or resizes itself when the window manager
// will not do it for us.

#include <ui/backend/qt/run.hpp>

#include <QPoint>
#include <QRasterWindow>
#include <QRect>
#include <QSize>

#include <optional>

namespace ui::qt {

class NativeWindow final : public QRasterWindow {
public:
    NativeWindow(window::Id id, Platform::Handler*& handler, bool decorations);

    // Moves (no direction) or resizes the window with the held left button:
    // through the window manager when it supports that, else by ourselves.
    void start_drag(std::optional<window::Direction> direction);
    // Brings the frame up to date soon (once for any number of requests) and
    // sends the window system only the pixels that changed.
    void request_frame();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;

private:
    void send(const Event& e);
    void follow_manual_drag(QPointF global);
    void render_frame();

    window::Id id_;
    Platform::Handler*& handler_;
    // The device size of the frame last prepared, which the backing store
    // holds (empty before the first).
    QSize prepared_;
    bool frame_requested_ = false;
    bool left_held_ = false;
    QPointF press_global_;
    struct ManualDrag {
        std::optional<window::Direction> direction;
        QPointF start_global;
        QRect start_geometry;
    };
    std::optional<ManualDrag> manual_;
};

}  // namespace ui::qt
