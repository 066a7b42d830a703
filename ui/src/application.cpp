#include <ui/application.hpp>

#include <QGuiApplication>

namespace ui {

void ensure_gui_application() {
    if (QCoreApplication::instance() != nullptr) return;
    // Qt keeps references to argc and argv for the application's lifetime.
    static int argc = 1;
    static char name[] = "quev";
    static char* argv[] = {name, nullptr};
    [[maybe_unused]] static QGuiApplication* app = new QGuiApplication(argc, argv);  // lives until exit
}

}  // namespace ui
