#pragma once
// A single window in memory for tests: build a view, lay it out at a size
// and scale, send it events, collect what it publishes, render it to an
// image, and find drawn text to click on.

#include <ui/application.hpp>
#include <ui/interface.hpp>
#include <ui/painter_renderer.hpp>

#include <QImage>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ui::testing {

// Loads every .ttf under `directory` (once per process and directory).
void load_fonts_from(const std::string& directory);
#ifdef QUEV_SOURCE_ROOT
// The embedded faces of the source tree.
inline void load_fonts() { load_fonts_from(QUEV_SOURCE_ROOT "/fonts"); }
#endif

template <class Message>
class Harness {
public:
    using View = std::function<Element<Message>()>;

    Harness(Size size, View view, float scale = 1, Theme theme = Theme::light())
        : view_(std::move(view)), scale_(scale), theme_(std::move(theme)), interface_(size) {
        ensure_gui_application();
        rebuild();
    }

    // Builds the view again and diffs it into the kept state tree.
    void rebuild() { interface_.rebuild(view_(), renderer_); }
    void resize(Size size) { interface_.resize(size, renderer_); }

    // Sends one event; returns what it published. Requests are remembered.
    // The window has the keyboard focus until it is sent `window::Unfocused`;
    // a redraw event carries that, as the runtime's do.
    std::vector<Message> send(const Event& event) {
        if (std::holds_alternative<window::Focused>(event)) window_focused_ = true;
        if (std::holds_alternative<window::Unfocused>(event)) window_focused_ = false;
        if (const auto* redraw = std::get_if<window::RedrawRequested>(&event)) {
            return deliver(window::RedrawRequested{redraw->now, window_focused_});
        }
        return deliver(event);
    }
    std::vector<Message> move_to(Point p) { return send(mouse::CursorMoved{p}); }
    std::vector<Message> press(mouse::Button b = mouse::Button::Left) { return send(mouse::ButtonPressed{b}); }
    std::vector<Message> release(mouse::Button b = mouse::Button::Left) { return send(mouse::ButtonReleased{b}); }
    // Move, press and release; everything published on the way.
    std::vector<Message> click(Point p, mouse::Button b = mouse::Button::Left) {
        auto out = move_to(p);
        for (auto& m : press(b)) out.push_back(std::move(m));
        for (auto& m : release(b)) out.push_back(std::move(m));
        return out;
    }

    // Records a frame; returns the pixels.
    QImage render(Color background = Color::white()) {
        draw();
        return renderer_.render(interface_.size(), scale_, background);
    }
    // Records a frame without painting (enough to list the drawn text).
    void draw() {
        renderer_.begin_frame();
        interface_.draw(renderer_, theme_, Style{theme_.palette().text});
        renderer_.trim_cache();
    }
    std::vector<DrawnText> texts() {
        draw();
        return renderer_.drawn_texts();
    }
    // Where a text run (a span's piece, or a whole plain paragraph) reading
    // `needle` was drawn.
    std::optional<Rectangle> find_text(std::string_view needle) {
        for (const auto& t : texts()) {
            if (t.text == needle) return t.bounds;
            for (const auto& run : t.runs) {
                if (run.text == needle) return run.bounds;
            }
        }
        return std::nullopt;
    }
    // Clicks the middle of the drawn text `needle`; nothing if it is not drawn.
    std::vector<Message> click_text(std::string_view needle) {
        auto where = find_text(needle);
        return where ? click(where->center()) : std::vector<Message>{};
    }

    mouse::Interaction interaction() const { return interface_.mouse_interaction(renderer_); }
    void operate(operation::Operation& op) { interface_.operate(op, renderer_); }

    const std::vector<Message>& published() const { return published_; }
    event::Status last_status() const { return last_status_; }
    RedrawRequest redraw_request() const { return redraw_; }
    bool layout_invalidated() const { return layout_invalidated_; }
    void clear_requests() {
        redraw_ = {};
        layout_invalidated_ = false;
        published_.clear();
    }

    Interface<Message>& interface() { return interface_; }
    PainterRenderer& renderer() { return renderer_; }
    MemoryClipboard& clipboard() { return clipboard_; }
    const widget::Tree& tree() const { return interface_.tree(); }
    const Node& layout() const { return interface_.layout(); }
    float scale() const { return scale_; }

private:
    std::vector<Message> deliver(const Event& event) {
        auto out = interface_.update(event, renderer_, clipboard_);
        last_status_ = out.status;
        redraw_ = redraw_.combine(out.redraw);
        layout_invalidated_ = layout_invalidated_ || out.layout_invalid;
        published_.insert(published_.end(), out.messages.begin(), out.messages.end());
        return std::move(out.messages);
    }

    View view_;
    float scale_;
    Theme theme_;
    PainterRenderer renderer_;
    MemoryClipboard clipboard_;
    Interface<Message> interface_;
    std::vector<Message> published_;
    event::Status last_status_ = event::Status::Ignored;
    RedrawRequest redraw_;
    bool layout_invalidated_ = false;
    bool window_focused_ = true;
};

// The colour of a device pixel, as 0xAARRGGBB.
std::uint32_t pixel(const QImage& image, int x, int y);

}  // namespace ui::testing
