#pragma once
// The multi-window runtime. An application is a state and five functions:
// boot (the first state and task), update (a message changes the state and
// returns a task), view (a window's widgets), and optionally subscription,
// title, theme and scale factor per window. The runtime opens no window of
// its own: every window comes from a task.
//
// Messages reach `update` one at a time on the main thread, never
// re-entrantly; a message from a task arrives in a later turn. After each
// turn every open window's view is rebuilt, diffed against its state tree,
// laid out at its logical size and redrawn. A window is drawn at the
// platform's scale factor times the application's, and opens at its size
// times the application's.
//
// Backends (`ui/backend/qt`, `ui/backend/headless`) provide the `Platform`
// and drive a `Runtime`.

#include <ui/interface.hpp>
#include <ui/painter_renderer.hpp>
#include <ui/runtime/daemon.hpp>
#include <ui/runtime/platform.hpp>
#include <ui/runtime/settings.hpp>
#include <ui/subscription.hpp>
#include <ui/task.hpp>
#include <ui/text.hpp>
#include <ui/theme.hpp>
#include <ui/time.hpp>
#include <ui/window.hpp>

#include <logging/log.hpp>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/thread_pool.hpp>

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <deque>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace ui {

namespace detail {
// Loads the settings' fonts and text defaults into the text system.
void apply_text_settings(const Settings& settings);
std::size_t pool_threads(const Settings& settings);
// Moves positions and sizes from platform units to logical pixels.
Event to_logical(Event event, float scale);
window::Settings scaled(window::Settings settings, float scale);
// The device-pixel size of a window of `platform_size` units.
QSize device_size(Size platform_size, float platform_scale);
}  // namespace detail

// A window's frame brought up to date: its size and the pixels that changed
// (device pixels).
struct PreparedFrame {
    QSize size;
    QRect changed;
};

template <class State, class Message>
class Runtime final : public task::Context {
public:
    struct Window {
        Window(window::Id id, Size logical) : id(id), ui(logical) {}
        window::Id id;
        bool exit_on_close_request = true;
        float scale = 1;  // the application's
        Size platform_size;
        Interface<Message> ui;
        PainterRenderer renderer;
        Theme theme = Theme::light();
        std::string title;
        mouse::Interaction interaction = mouse::Interaction::None;
        bool focused = false;                     // has the keyboard focus
        std::optional<Color> painted_background;  // of the last frame
        float painted_scale = 1;                  // the last frame's
        QSize painted_size;                       // the last frame's, in device pixels
    };

    // May throw std::system_error when the thread pool cannot start.
    Runtime(Daemon<State, Message> program, Platform& platform)
        : program_(std::move(program)), platform_(platform), pool_(detail::pool_threads(program_.settings_value)) {
        detail::apply_text_settings(program_.settings_value);
    }
    ~Runtime() override {
        pool_.stop();
        pool_.join();
    }
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    void boot() {
        auto [state, task] = program_.boot();
        state_.emplace(std::move(state));
        refresh_subscription();
        start(std::move(task));
    }

    // An event from the platform for window `id`, in platform units.
    void handle_event(window::Id id, const Event& event) {
        if (exited_) return;
        if (in_turn_) {
            // A platform call made during a turn delivered it: handle it after.
            deferred_.emplace_back(id, event);
            schedule_pump();
            return;
        }
        process_event(id, event);
        pump();
    }

    // Draws the window's view and takes it as the frame on screen. `held` is
    // the device size of the frame the target holds (an empty size when it
    // holds none). Returns the frame's device size and the device pixels that
    // differ from the held frame: all of them when the size or the background
    // changed, none when the frame looks as the last one did.
    PreparedFrame prepare_frame(window::Id id, QSize held) {
        auto* w = find(id);
        if (w == nullptr) return {};
        dispatch_to_widgets(*w, window::RedrawRequested{time::now(), w->focused});
        w->renderer.begin_frame();
        w->ui.draw(w->renderer, w->theme, Style{w->theme.palette().text});
        w->renderer.trim_cache();
        const float platform_scale = platform_.scale_factor(id);
        const float scale = platform_scale * w->scale;
        const QSize size = detail::device_size(w->platform_size, platform_scale);
        const Color background = w->theme.palette().background;
        const QRect whole(QPoint(0, 0), size);
        QRect changed = whole;
        if (held == size && w->painted_background == background) changed = w->renderer.damage(scale, whole);
        if (!changed.isEmpty()) {
            w->renderer.mark_painted(scale);
            w->painted_background = background;
            w->painted_scale = scale;
            w->painted_size = size;
        }
        if (!queue_.empty()) schedule_pump();
        return {size, changed};
    }

    // Paints the device pixels `region` of the window's last prepared frame
    // with `painter`, whose device pixels they are: the background, and the
    // drawing over it.
    void paint_frame(window::Id id, QPainter& painter, const QRect& region) {
        auto* w = find(id);
        if (w == nullptr || !w->painted_background) return;
        const QRect area = region & QRect(QPoint(0, 0), w->painted_size);
        if (area.isEmpty()) return;
        painter.save();
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(area, QColor::fromRgba(w->painted_background->argb32()));
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        w->renderer.paint(painter, w->painted_scale, area);
        painter.restore();
    }

    // Draws the window into `image` (resized to the window's device pixels),
    // the window's last frame: only what changed since is painted again.
    // Returns the device pixels that changed, an empty rectangle when the
    // frame looks as the last one did.
    QRect render(window::Id id, QImage& image) {
        const bool holds = image.format() == QImage::Format_ARGB32_Premultiplied;
        const PreparedFrame frame = prepare_frame(id, holds ? image.size() : QSize());
        if (frame.changed.isEmpty()) return {};
        if (image.size() != frame.size || !holds) image = frame_image(frame.size);
        QPainter painter(&image);
        paint_frame(id, painter, frame.changed);
        return frame.changed;
    }

    // Runs the queued messages through `update`, starts their tasks, and
    // rebuilds every window.
    void pump() {
        pump_scheduled_ = false;
        if (exited_ || in_turn_) return;
        in_turn_ = true;
        std::deque<Message> batch;
        batch.swap(queue_);
        const bool any = !batch.empty();
        for (auto& m : batch) {
            auto task = program_.update(*state_, std::move(m));
            start(std::move(task));
            if (exited_) break;
        }
        if (any && !exited_) {
            refresh_subscription();
            for (auto& [id, w] : windows_) rebuild(*w);
        }
        in_turn_ = false;
        auto deferred = std::exchange(deferred_, {});
        for (auto& [id, e] : deferred) process_event(id, e);
        if (!queue_.empty()) schedule_pump();
    }

    // Queues a message for `update` in a later turn.
    void queue(Message message) {
        queue_.push_back(std::move(message));
        schedule_pump();
    }

    bool exited() const { return exited_; }
    State& state() { return *state_; }
    const State& state() const { return *state_; }
    Window* find(window::Id id) {
        auto it = windows_.find(id);
        return it == windows_.end() ? nullptr : it->second.get();
    }
    // Open windows, oldest first.
    std::vector<window::Id> windows() const {
        std::vector<window::Id> ids;
        for (const auto& [id, w] : windows_) ids.push_back(id);
        return ids;
    }
    // Asynchronous tasks still running on the pool.
    std::size_t in_flight() const { return in_flight_.load(); }

    // ---- task::Context ----

    void spawn(boost::asio::awaitable<void> work) override {
        in_flight_.fetch_add(1);
        boost::asio::co_spawn(pool_, std::move(work), [this](std::exception_ptr) {
            in_flight_.fetch_sub(1);
            platform_.post([] {});  // wakes a loop waiting for idleness
        });
    }
    void post(std::move_only_function<void()> f) override { platform_.post(std::move(f)); }

    void open_window(window::Id id, window::Settings settings, std::function<void()> opened) override {
        if (exited_) return;
        const float scale = app_scale(id);
        const Size logical = settings.size;
        const bool close_on_request = settings.exit_on_close_request;
        auto platform_settings = detail::scaled(std::move(settings), scale);
        if (auto r = platform_.open_window(id, platform_settings); !r) {
            // The window does not exist, so its task never reports it open.
            logging::error("ui::runtime", "window {} could not be created: {}", id, r.error());
            return;
        }
        auto w = std::make_unique<Window>(id, logical);
        w->scale = scale;
        w->platform_size = platform_settings.size;
        w->exit_on_close_request = close_on_request;
        w->focused = platform_.is_focused(id);
        auto& ref = *w;
        windows_.emplace(id, std::move(w));
        rebuild(ref);
        dispatch_to_subscription(id, window::Opened{std::nullopt, logical}, event::Status::Ignored);
        opened();
        schedule_pump();
    }
    void close_window(window::Id id) override {
        if (find(id) == nullptr) return;
        platform_.close_window(id);
        windows_.erase(id);
        dispatch_to_subscription(id, window::Closed{}, event::Status::Ignored);
        schedule_pump();
    }
    void drag_window(window::Id id) override {
        if (find(id)) platform_.drag_window(id);
    }
    void drag_resize_window(window::Id id, window::Direction direction) override {
        if (find(id)) platform_.drag_resize_window(id, direction);
    }
    void set_window_level(window::Id id, window::Level level) override {
        if (find(id)) platform_.set_level(id, level);
    }
    void request_user_attention(window::Id id, std::optional<window::UserAttention> attention) override {
        if (find(id)) platform_.request_user_attention(id, attention);
    }
    void exit() override {
        if (exited_) return;
        exited_ = true;
        platform_.exit();
        windows_.clear();
    }
    void operate(std::optional<window::Id> target,
                 std::function<std::unique_ptr<operation::Operation>()> make) override {
        for (auto& [id, w] : windows_) {
            if (target && *target != id) continue;
            auto op = make();
            w->ui.operate(*op, w->renderer);
            platform_.request_redraw(id, std::nullopt);
        }
    }

private:
    float app_scale(window::Id id) const {
        if (!program_.scale_factor_fn) return 1;
        const float s = program_.scale_factor_fn(*state_, id);
        return std::isfinite(s) && s > 0 ? s : 1;
    }

    void start(Task<Message> task) {
        if (task.is_none()) return;
        std::move(task).start(
            *this,
            [this](Message m) {
                queue_.push_back(std::move(m));
                schedule_pump();
            },
            [] {});
    }

    void schedule_pump() {
        if (pump_scheduled_ || exited_) return;
        pump_scheduled_ = true;
        platform_.post([this] { pump(); });
    }

    void refresh_subscription() {
        subscription_ = program_.subscription_fn ? program_.subscription_fn(*state_) : Subscription<Message>{};
    }

    void rebuild(Window& w) {
        const float scale = app_scale(w.id);
        if (scale != w.scale) {
            w.scale = scale;
            w.ui.resize(w.platform_size * (1 / scale), w.renderer);
        }
        w.ui.rebuild(program_.view(*state_, w.id), w.renderer);
        if (program_.theme_fn) w.theme = program_.theme_fn(*state_, w.id);
        auto title = program_.title_fn ? program_.title_fn(*state_, w.id) : std::string();
        if (title != w.title) {
            w.title = std::move(title);
            platform_.set_title(w.id, w.title);
        }
        update_cursor(w);
        platform_.request_redraw(w.id, std::nullopt);
    }

    void update_cursor(Window& w) {
        const auto i = w.ui.mouse_interaction(w.renderer);
        if (i != w.interaction) {
            w.interaction = i;
            platform_.set_cursor(w.id, i);
        }
    }

    event::Status dispatch_to_widgets(Window& w, const Event& event) {
        auto out = w.ui.update(event, w.renderer, platform_.clipboard());
        for (auto& m : out.messages) queue_.push_back(std::move(m));
        if (out.redraw.kind == RedrawRequest::Kind::NextFrame) {
            platform_.request_redraw(w.id, std::nullopt);
        } else if (out.redraw.kind == RedrawRequest::Kind::At) {
            platform_.request_redraw(w.id, out.redraw.at);
        }
        return out.status;
    }

    void dispatch_to_subscription(window::Id id, const Event& event, event::Status status) {
        std::vector<Message> out;
        subscription_.dispatch(id, event, status, out);
        for (auto& m : out) queue_.push_back(std::move(m));
    }

    void process_event(window::Id id, const Event& raw) {
        auto* w = find(id);
        if (w == nullptr) return;
        const Event event = detail::to_logical(raw, w->scale);
        if (std::holds_alternative<window::CloseRequested>(event) && w->exit_on_close_request) {
            close_window(id);
            return;
        }
        if (std::holds_alternative<window::Focused>(event)) w->focused = true;
        if (std::holds_alternative<window::Unfocused>(event)) w->focused = false;
        if (auto* r = std::get_if<window::Resized>(&raw)) {
            w->platform_size = r->size;
            w->ui.resize(std::get<window::Resized>(event).size, w->renderer);
            platform_.request_redraw(id, std::nullopt);
        }
        const auto status = dispatch_to_widgets(*w, event);
        dispatch_to_subscription(id, event, status);
        update_cursor(*w);
    }

    Daemon<State, Message> program_;
    Platform& platform_;
    std::optional<State> state_;
    Subscription<Message> subscription_;
    std::map<window::Id, std::unique_ptr<Window>> windows_;
    std::deque<Message> queue_;
    std::vector<std::pair<window::Id, Event>> deferred_;
    bool in_turn_ = false;
    bool pump_scheduled_ = false;
    bool exited_ = false;
    std::atomic<std::size_t> in_flight_{0};
    boost::asio::thread_pool pool_;  // last: stopped first, before what its tasks touch
};

}  // namespace ui
