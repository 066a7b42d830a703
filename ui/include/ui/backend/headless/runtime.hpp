#pragma once
// The runtime with windows kept in memory, for tests. A test builds the
// application, lets it boot, injects input into windows by id, runs until
// nothing is pending, and reads back every window's title, size, level,
// attention requests and pixels.
//
//     ui::headless::Runtime rt(ui::daemon(boot, update, view).title(title));
//     rt.run_until_idle();  // boot ran in the constructor; its task's messages wait for this
//     auto id = rt.windows().front();
//     rt.click_text(id, "OK");
//     EXPECT_TRUE(rt.exited());
//
// Input is given in the window's logical pixels. Each injection is handled at
// once, with every turn it causes on the main thread; `run_until_idle` also
// waits for tasks running on the thread pool.

#include <ui/runtime.hpp>

#include <QImage>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ui::headless {

// A window as the headless platform keeps it, in platform units.
struct WindowRecord {
    window::Settings settings;  // as opened, sizes times the application's scale
    Size size;
    Point position;
    std::string title;
    window::Level level = window::Level::Normal;
    std::vector<std::optional<window::UserAttention>> attention_requests;
    int drags = 0;
    std::vector<window::Direction> drag_resizes;
    mouse::Interaction cursor = mouse::Interaction::None;
    bool open = true;
    bool redraw_requested = false;
    std::optional<time::Instant> redraw_at;
    QImage frame;  // the last drawn frame
    // Frames drawn that changed pixels (what a real window sends the window
    // system), and the device pixels the last of them changed.
    std::size_t frames = 0;
    QRect changed;
};

class Platform final : public ui::Platform {
public:
    explicit Platform(float scale_factor, bool windows_focused = true);

    std::expected<void, std::string> open_window(window::Id id, const window::Settings& settings) override;
    void close_window(window::Id id) override;
    float scale_factor(window::Id) const override { return scale_factor_; }
    bool is_focused(window::Id) const override { return windows_focused_; }
    void set_title(window::Id id, const std::string& title) override;
    void set_cursor(window::Id id, mouse::Interaction interaction) override;
    void request_redraw(window::Id id, std::optional<time::Instant> at) override;
    void drag_window(window::Id id) override;
    void drag_resize_window(window::Id id, window::Direction direction) override;
    void set_level(window::Id id, window::Level level) override;
    void request_user_attention(window::Id id, std::optional<window::UserAttention> attention) override;
    void exit() override;
    void post(std::move_only_function<void()> f) override;
    Clipboard& clipboard() override { return clipboard_; }

    // Runs what was posted until nothing is left; returns whether anything ran.
    bool run_posted();
    bool has_posted();
    // Waits until something is posted or `deadline` passes; false on timeout.
    bool wait_for_post(std::chrono::steady_clock::time_point deadline);

    WindowRecord* record(window::Id id);
    std::map<window::Id, WindowRecord>& records() { return records_; }
    bool exited() const { return exited_; }

private:
    float scale_factor_;
    bool windows_focused_;
    std::map<window::Id, WindowRecord> records_;
    MemoryClipboard clipboard_;
    bool exited_ = false;
    std::mutex mutex_;
    std::condition_variable posted_cv_;
    std::deque<std::move_only_function<void()>> posted_;
};

struct Options {
    float platform_scale_factor = 1;
    std::size_t threads = 2;
    // Whether a window has the keyboard focus when it opens (`focus` and
    // `unfocus` change it later).
    bool windows_focused = true;
};

template <class State, class Message>
class Runtime {
public:
    explicit Runtime(Daemon<State, Message> program, Options options = {})
        : platform_(options.platform_scale_factor, options.windows_focused),
          runtime_(with_threads(std::move(program), options), platform_) {
        runtime_.boot();
    }

    // ---- running ----

    // Runs everything pending on the main thread (messages, task results,
    // redraws), without waiting for tasks on the pool.
    void settle() {
        for (;;) {
            platform_.run_posted();
            draw_requested();
            if (!platform_.has_posted()) return;
        }
    }
    // Settles, then waits for tasks on the pool to end and settles again,
    // until nothing is pending. False when `limit` passed first (a task that
    // never ends).
    bool run_until_idle(std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        return drive([] { return false; }, true, limit);
    }
    // Like `run_until_idle`, but stops as soon as `done()` holds; false when
    // everything went idle or `limit` passed without it.
    template <class Pred>
    bool run_until(Pred done, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        return drive(std::move(done), false, limit);
    }

    // ---- input, in the window's logical pixels ----

    // Hands `message` to the application as if a widget had published it.
    void deliver(Message message) {
        runtime_.queue(std::move(message));
        settle();
    }

    void send(window::Id id, const Event& event) {
        runtime_.handle_event(id, to_platform(id, event));
        settle();
    }
    void move_cursor(window::Id id, Point p) { send(id, mouse::CursorMoved{p}); }
    void press(window::Id id, mouse::Button b = mouse::Button::Left) { send(id, mouse::ButtonPressed{b}); }
    void release(window::Id id, mouse::Button b = mouse::Button::Left) { send(id, mouse::ButtonReleased{b}); }
    void click(window::Id id, Point p, mouse::Button b = mouse::Button::Left) {
        move_cursor(id, p);
        press(id, b);
        release(id, b);
    }
    void scroll(window::Id id, mouse::ScrollDelta delta) { send(id, mouse::WheelScrolled{delta}); }
    // A press (and release) of `key`; `text` is what it types, if anything.
    void key_press(window::Id id, keyboard::Key key, keyboard::Modifiers modifiers = {},
                   std::optional<std::string> text = std::nullopt) {
        send(id, keyboard::KeyPressed{key, text ? keyboard::Key(*text) : key, keyboard::Location::Standard, modifiers,
                                      text});
        send(id, keyboard::KeyReleased{key, key, keyboard::Location::Standard, modifiers});
    }
    // Types each character of `text` (UTF-8) as a key press.
    void type_text(window::Id id, std::string_view text);
    void focus(window::Id id) { send(id, window::Focused{}); }
    void unfocus(window::Id id) { send(id, window::Unfocused{}); }
    // The system asks to close the window (its close box).
    void request_close(window::Id id) { send(id, window::CloseRequested{}); }
    void resize(window::Id id, Size logical) {
        checked(id)->size = logical * (runtime_.find(id) ? runtime_.find(id)->scale : 1);
        send(id, window::Resized{logical});
    }

    // ---- reading windows back ----

    // Open windows, oldest first.
    std::vector<window::Id> windows() const { return runtime_.windows(); }
    bool is_open(window::Id id) { return runtime_.find(id) != nullptr; }
    const WindowRecord& record(window::Id id) { return *checked(id); }
    const std::string& title(window::Id id) { return checked(id)->title; }
    // The layout size, in logical pixels.
    Size size(window::Id id) {
        auto* w = runtime_.find(id);
        return w ? w->ui.size() : Size{};
    }
    // Device pixels per logical pixel.
    float scale(window::Id id) {
        auto* w = runtime_.find(id);
        return w ? w->scale * platform_.scale_factor(id) : 0;
    }
    window::Level level(window::Id id) { return checked(id)->level; }
    const std::vector<std::optional<window::UserAttention>>& attention_requests(window::Id id) {
        return checked(id)->attention_requests;
    }
    mouse::Interaction cursor(window::Id id) { return checked(id)->cursor; }

    // Draws the window now and returns its pixels.
    QImage screenshot(window::Id id) {
        auto* rec = checked(id);
        draw(id, *rec);
        rec->redraw_requested = false;
        return rec->frame;
    }
    // Where the text `needle` (a whole paragraph or one span's piece) was
    // drawn, in logical pixels.
    std::optional<Rectangle> find_text(window::Id id, std::string_view needle) {
        auto* w = runtime_.find(id);
        if (w == nullptr) return std::nullopt;
        screenshot(id);
        for (const auto& t : w->renderer.drawn_texts()) {
            if (t.text == needle) return t.bounds;
            for (const auto& run : t.runs) {
                if (run.text == needle) return run.bounds;
            }
        }
        return std::nullopt;
    }
    // Clicks the middle of the drawn text; false when it is not drawn.
    bool click_text(window::Id id, std::string_view needle) {
        auto where = find_text(id, needle);
        if (!where) return false;
        click(id, where->center());
        return true;
    }

    bool exited() const { return platform_.exited(); }
    State& state() { return runtime_.state(); }
    Clipboard& clipboard() { return platform_.clipboard(); }
    ui::Runtime<State, Message>& runtime() { return runtime_; }

private:
    template <class Pred>
    bool drive(Pred done, bool when_idle, std::chrono::milliseconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        for (;;) {
            settle();
            if (done()) return true;
            if (runtime_.in_flight() == 0 && !platform_.has_posted()) return when_idle;
            if (!platform_.wait_for_post(deadline)) return false;
        }
    }
    static Daemon<State, Message> with_threads(Daemon<State, Message> program, const Options& options) {
        if (program.settings_value.threads == 0) program.settings_value.threads = options.threads;
        return program;
    }
    WindowRecord* checked(window::Id id) {
        auto* rec = platform_.record(id);
        if (rec == nullptr) logging::fatal("no such headless window");
        return rec;
    }
    Event to_platform(window::Id id, Event event) {
        auto* w = runtime_.find(id);
        const float s = w ? w->scale : 1;
        // The runtime divides by the application's scale; undo it here.
        return detail::to_logical(std::move(event), 1 / s);
    }
    // Draws the windows that asked for it, once each: a widget that keeps
    // asking while drawn (an animation) cannot keep `settle` looping.
    bool draw_requested() {
        std::vector<window::Id> due;
        const auto now = time::now();
        for (auto& [id, rec] : platform_.records()) {
            if (!rec.open) continue;
            if (rec.redraw_requested || (rec.redraw_at && *rec.redraw_at <= now)) {
                rec.redraw_requested = false;
                rec.redraw_at.reset();
                due.push_back(id);
            }
        }
        for (auto id : due) draw(id, *platform_.record(id));
        return !due.empty();
    }
    void draw(window::Id id, WindowRecord& rec) {
        const QRect changed = runtime_.render(id, rec.frame);
        if (changed.isEmpty()) return;
        ++rec.frames;
        rec.changed = changed;
    }

    Platform platform_;
    ui::Runtime<State, Message> runtime_;
};

template <class State, class Message>
void Runtime<State, Message>::type_text(window::Id id, std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        // One UTF-8 sequence per press.
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t n = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        std::string ch(text.substr(i, n));
        key_press(id, keyboard::Key(ch), {}, ch);
        i += n;
    }
}

}  // namespace ui::headless
