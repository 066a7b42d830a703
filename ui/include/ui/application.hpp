#pragma once

namespace ui {

// Creates the process's Qt GUI application object if there is none yet (the
// font database and painting need one). Call on the main thread.
void ensure_gui_application();

}  // namespace ui
