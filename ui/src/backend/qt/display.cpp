#include <ui/application.hpp>
#include <ui/backend/qt/run.hpp>

#include <QCoreApplication>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace ui::qt {

namespace {

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// Opens the application while a probe connection is held: an X server that
// resets when its last client leaves (Xvfb's default) refuses clients for a
// moment after the reset, so the probe must never be that last client. A
// server caught in such a reset is asked again for about a second.
bool x11_display_opens() {
    if (env("DISPLAY").empty()) return false;
    for (int attempt = 0; attempt < 20; ++attempt) {
        xcb_connection_t* c = xcb_connect(nullptr, nullptr);
        const bool ok = xcb_connection_has_error(c) == 0;
        if (ok) ensure_gui_application();
        xcb_disconnect(c);
        if (ok) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

bool wayland_display_opens() {
    std::string name = env("WAYLAND_DISPLAY");
    if (name.empty()) return false;
    if (name.front() != '/') {
        const std::string dir = env("XDG_RUNTIME_DIR");
        if (dir.empty()) return false;
        name = dir + "/" + name;
    }
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (name.size() >= sizeof(addr.sun_path)) return false;
    std::memcpy(addr.sun_path, name.c_str(), name.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) == 0;
    ::close(fd);
    return ok;
}

}  // namespace

std::expected<void, Error> check_display() {
    if (QCoreApplication::instance() != nullptr) return {};
    // The first platform Qt would try, without its options.
    std::string platform = env("QT_QPA_PLATFORM");
    platform = platform.substr(0, platform.find_first_of(";:"));
    auto fail = [](std::string why) { return std::unexpected(Error("GraphicsCreationFailed", std::move(why))); };
    if (platform == "xcb") {
        if (x11_display_opens()) return {};
        return fail("cannot open the X display named by DISPLAY");
    }
    if (platform.starts_with("wayland")) {
        if (wayland_display_opens()) return {};
        return fail("cannot connect to the Wayland display named by WAYLAND_DISPLAY");
    }
    if (!platform.empty()) return {};  // offscreen, vnc and the like need no display
    // Qt picks Wayland only in a Wayland session, X11 otherwise.
    if (env("XDG_SESSION_TYPE") == "wayland" && wayland_display_opens()) return {};
    if (x11_display_opens()) return {};
    return fail("no display: neither WAYLAND_DISPLAY nor DISPLAY names a display that can be opened");
}

}  // namespace ui::qt
