#pragma once
// Qt's key events in our terms.

#include <ui/event.hpp>

#include <QKeyEvent>

namespace ui::qt {

keyboard::Modifiers modifiers(Qt::KeyboardModifiers m);
bool is_modifier_key(int qt_key);
keyboard::KeyPressed key_pressed(const QKeyEvent& e);
keyboard::KeyReleased key_released(const QKeyEvent& e);

}  // namespace ui::qt
