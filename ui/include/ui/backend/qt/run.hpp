#pragma once
// The runtime on real windows: one frameless QRasterWindow per window, Qt's
// event loop on the main thread, and task results posted to it from the
// thread pool.
//
//     int main() {
//         auto r = ui::qt::run(ui::daemon(boot, update, view).title(title));
//         if (!r) { fmt::print(stderr, "Error: {:?}\n", r.error()); return 1; }
//     }

#include <ui/runtime.hpp>

#include <expected>
#include <memory>
#include <system_error>

class QRect;
class QWindow;

namespace ui::qt {

// Whether a display can be opened, checked before the GUI application is
// created (Qt aborts the process when it cannot open one); creates the
// application when an X display opens. Fine when the application exists.
std::expected<void, Error> check_display();

class Platform final : public ui::Platform {
public:
    // What the windows call back into: the runtime.
    class Handler {
    public:
        virtual ~Handler() = default;
        virtual void handle_event(window::Id id, const Event& event) = 0;
        // Brings the window's frame up to date against the one of device
        // size `held` the window shows (see Runtime::prepare_frame).
        virtual PreparedFrame prepare_frame(window::Id id, QSize held) = 0;
        // Paints the device pixels `region` of the prepared frame.
        virtual void paint_frame(window::Id id, QPainter& painter, const QRect& region) = 0;
    };

    Platform();
    ~Platform() override;
    void set_handler(Handler* handler);
    // Runs the event loop until `exit`.
    void exec();
    // The native window, while it is open (tests grab its pixels).
    QWindow* native(window::Id id) const;

    std::expected<void, std::string> open_window(window::Id id, const window::Settings& settings) override;
    void close_window(window::Id id) override;
    float scale_factor(window::Id id) const override;
    bool is_focused(window::Id id) const override;
    void set_title(window::Id id, const std::string& title) override;
    void set_cursor(window::Id id, mouse::Interaction interaction) override;
    void request_redraw(window::Id id, std::optional<time::Instant> at) override;
    void drag_window(window::Id id) override;
    void drag_resize_window(window::Id id, window::Direction direction) override;
    void set_level(window::Id id, window::Level level) override;
    void request_user_attention(window::Id id, std::optional<window::UserAttention> attention) override;
    void exit() override;
    void post(std::move_only_function<void()> f) override;
    Clipboard& clipboard() override;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

// The platform and the runtime together, for running or for driving by hand
// (tests process Qt events themselves).
template <class State, class Message>
class Application final : private Platform::Handler {
public:
    static std::expected<std::unique_ptr<Application>, Error> create(Daemon<State, Message> program) {
        if (auto r = check_display(); !r) return std::unexpected(r.error());
        std::unique_ptr<Application> app(new Application());
        try {
            app->runtime_ = std::make_unique<ui::Runtime<State, Message>>(std::move(program), app->platform_);
        } catch (const std::system_error& e) {
            return std::unexpected(Error("ExecutorCreationFailed", "the task pool could not be started", e.what()));
        }
        app->platform_.set_handler(app.get());
        return app;
    }
    ~Application() override { platform_.set_handler(nullptr); }

    void boot() { runtime_->boot(); }
    // Runs the event loop until the application exits.
    void exec() { platform_.exec(); }

    Platform& platform() { return platform_; }
    ui::Runtime<State, Message>& runtime() { return *runtime_; }

private:
    Application() = default;
    void handle_event(window::Id id, const Event& event) override { runtime_->handle_event(id, event); }
    PreparedFrame prepare_frame(window::Id id, QSize held) override { return runtime_->prepare_frame(id, held); }
    void paint_frame(window::Id id, QPainter& painter, const QRect& region) override {
        runtime_->paint_frame(id, painter, region);
    }

    Platform platform_;
    std::unique_ptr<ui::Runtime<State, Message>> runtime_;  // after the platform: ends first
};

// Boots the application and runs it until it exits; an error when no display
// or no thread pool can be had.
template <class State, class Message>
std::expected<void, Error> run(Daemon<State, Message> program) {
    auto app = Application<State, Message>::create(std::move(program));
    if (!app) return std::unexpected(app.error());
    (*app)->boot();
    (*app)->exec();
    return {};
}

}  // namespace ui::qt
