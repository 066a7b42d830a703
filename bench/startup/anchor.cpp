// The floor of a start-up: a Qt program that loads one face from bytes and
// shows one frameless window as large as the Sign On window at scale 2, with
// a line of text in it. bench/startup.py times it beside the client.
//
//   quev_startup_anchor FONT.ttf

#include <QByteArray>
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPainter>
#include <QRasterWindow>
#include <QRect>

#include <cstdio>

namespace {

class Window final : public QRasterWindow {
public:
    explicit Window(QString family) : family_(std::move(family)) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(QRect(QPoint(0, 0), size()), QColor(0xC0, 0xC0, 0xC0));
        QFont font(family_);
        font.setPixelSize(22);
        painter.setFont(font);
        painter.drawText(QPointF(20, 40), QStringLiteral("Sign On"));
    }

private:
    QString family_;
};

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FONT.ttf\n", argv[0]);
        return 2;
    }
    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    const QByteArray bytes = file.readAll();
    const int id = QFontDatabase::addApplicationFontFromData(bytes);
    if (id < 0) {
        std::fprintf(stderr, "not a font: %s\n", argv[1]);
        return 1;
    }
    Window window(QFontDatabase::applicationFontFamilies(id).value(0));
    window.setFlag(Qt::FramelessWindowHint);
    window.setTitle(QStringLiteral("Anchor"));
    window.resize(420, 670);
    window.show();
    return QGuiApplication::exec();
}
