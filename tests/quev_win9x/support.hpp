#pragma once
// What the widget tests share: a model of the expected device pixels, a
// probe widget that records what reaches it, and frame rendering.

#include <ui/print.hpp>
#include <ui/testing.hpp>
#include <ui/widget.hpp>
#include <ui/widgets/container.hpp>

#include <gtest/gtest.h>

#include <QImage>

#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace win9x_test {

constexpr std::uint32_t argb(ui::Color c) { return c.argb32(); }
inline constexpr std::uint32_t kBlack = 0xFF000000, kWhite = 0xFFFFFFFF, kFace = 0xFFC0C0C0, kShadow = 0xFF808080;

// The device pixels a frame should have: a background and filled logical
// rectangles, snapped as the renderer snaps them, at a scale.
class Pixels {
public:
    Pixels(ui::Size logical, float scale, std::uint32_t background)
        : w_(static_cast<int>(std::ceil(logical.width * scale))),
          h_(static_cast<int>(std::ceil(logical.height * scale))),
          scale_(scale),
          data_(static_cast<std::size_t>(w_ * h_), background) {}

    Pixels& fill(ui::Rectangle r, std::uint32_t c) {
        const int x0 = static_cast<int>(std::round(r.x * scale_)), y0 = static_cast<int>(std::round(r.y * scale_));
        const int x1 = x0 + static_cast<int>(std::round(r.width * scale_));
        const int y1 = y0 + static_cast<int>(std::round(r.height * scale_));
        for (int y = std::max(y0, 0); y < std::min(y1, h_); ++y) {
            for (int x = std::max(x0, 0); x < std::min(x1, w_); ++x) data_[static_cast<std::size_t>(y * w_ + x)] = c;
        }
        return *this;
    }
    Pixels& fill(ui::Rectangle r, ui::Color c) { return fill(r, argb(c)); }

    // One logical pixel per character, from `origin`: each character that
    // `legend` names paints its colour, any other leaves the pixel alone.
    Pixels& map(ui::Point origin, const std::vector<std::string>& rows, const std::map<char, std::uint32_t>& legend) {
        for (std::size_t y = 0; y < rows.size(); ++y) {
            for (std::size_t x = 0; x < rows[y].size(); ++x) {
                if (auto it = legend.find(rows[y][x]); it != legend.end()) {
                    fill({origin.x + static_cast<float>(x), origin.y + static_cast<float>(y), 1, 1}, it->second);
                }
            }
        }
        return *this;
    }

    // Every pixel equal; otherwise the first few differences.
    ::testing::AssertionResult matches(const QImage& image) const {
        if (image.width() != w_ || image.height() != h_) {
            return ::testing::AssertionFailure()
                   << "image is " << image.width() << " x " << image.height() << ", expected " << w_ << " x " << h_;
        }
        int wrong = 0;
        auto failure = ::testing::AssertionFailure();
        for (int y = 0; y < h_; ++y) {
            for (int x = 0; x < w_; ++x) {
                const auto got = ui::testing::pixel(image, x, y), want = data_[static_cast<std::size_t>(y * w_ + x)];
                if (got == want) continue;
                if (++wrong <= 8) {
                    failure << "(" << x << ", " << y << ") is " << std::hex << got << " not " << want << std::dec
                            << "; ";
                }
            }
        }
        if (wrong == 0) return ::testing::AssertionSuccess();
        return failure << wrong << " pixels differ";
    }

private:
    int w_;
    int h_;
    float scale_;
    std::vector<std::uint32_t> data_;
};

// What reached a probe.
struct ProbeLog {
    std::vector<ui::Event> events;
    std::vector<ui::Rectangle> drawn_at;
    std::vector<ui::Rectangle> operated_at;
    std::vector<ui::Rectangle> laid_out_with_max;
    std::optional<ui::mouse::Cursor> last_cursor;
};

// A leaf of a fixed size that logs what it is given, may capture every
// event, ask for a cursor shape and paint its bounds.
template <class Message>
class Probe final : public ui::Widget<Message> {
public:
    struct Options {
        ui::Size size{10, 10};
        std::shared_ptr<ProbeLog> log = std::make_shared<ProbeLog>();
        bool capture = false;
        ui::mouse::Interaction interaction = ui::mouse::Interaction::None;
        std::optional<ui::Color> paint{};
        ui::Length width = ui::Length::shrink();
        ui::Length height = ui::Length::shrink();
        ui::Padding bleed{};  // paint this far beyond the bounds
    };
    explicit Probe(Options o) : o_(std::move(o)) {}
    Probe(ui::Size size, std::shared_ptr<ProbeLog> log) : o_{size, std::move(log)} {}

    ui::Sizing size() const override { return {o_.width, o_.height}; }
    ui::Node layout(ui::widget::Tree&, ui::Renderer&, const ui::Limits& limits) override {
        o_.log->laid_out_with_max.push_back(ui::Rectangle::with_size(limits.max()));
        return ui::Node(limits.resolve(o_.width, o_.height, o_.size));
    }
    void draw(const ui::widget::Tree&, ui::Renderer& r, const ui::Theme&, const ui::Style&, ui::Layout layout,
              ui::mouse::Cursor, const ui::Rectangle&) const override {
        o_.log->drawn_at.push_back(layout.bounds());
        if (o_.paint) r.fill_quad({layout.bounds().expand(o_.bleed), {}, true}, *o_.paint);
    }
    void operate(ui::widget::Tree&, ui::Layout layout, ui::Renderer&, ui::operation::Operation&) override {
        o_.log->operated_at.push_back(layout.bounds());
    }
    ui::event::Status update(ui::widget::Tree&, const ui::Event& event, ui::Layout, ui::mouse::Cursor cursor,
                             ui::Renderer&, ui::Clipboard&, ui::Shell<Message>& shell, const ui::Rectangle&) override {
        o_.log->events.push_back(event);
        o_.log->last_cursor = cursor;
        if (!o_.capture) return ui::event::Status::Ignored;
        shell.capture_event();
        return ui::event::Status::Captured;
    }
    ui::mouse::Interaction mouse_interaction(const ui::widget::Tree&, ui::Layout, ui::mouse::Cursor,
                                             const ui::Rectangle&, const ui::Renderer&) const override {
        return o_.interaction;
    }

private:
    Options o_;
};

// Stores every widget's look for the coming frame, then renders it.
template <class Message>
QImage frame(ui::testing::Harness<Message>& h, ui::Color background = ui::Color::white()) {
    h.send(ui::window::RedrawRequested{});
    return h.render(background);
}

// The raised face of arrow buttons and scroll thumbs, as listed line by line.
inline void raised_face(Pixels& p, ui::Rectangle b) {
    const float x = b.x, y = b.y, w = b.width, h = b.height;
    p.fill(b, kFace)
        .fill({x, y, w, 1}, kFace)
        .fill({x, y + 1, w, 1}, kWhite)
        .fill({x + w - 1, y, 1, h}, kBlack)
        .fill({x + w - 2, y + 1, 1, h - 1}, kShadow)
        .fill({x, y + h - 2, w - 1, 1}, kShadow)
        .fill({x, y + h - 1, w, 1}, kBlack)
        .fill({x, y, 1, h - 1}, kFace)
        .fill({x + 1, y + 1, 1, h - 3}, kWhite);
}

// The black rows of the up and down arrows of a button at `o`.
inline void up_rows(Pixels& p, ui::Point o) {
    p.fill({o.x + 7, o.y + 6, 1, 1}, kBlack)
        .fill({o.x + 6, o.y + 7, 3, 1}, kBlack)
        .fill({o.x + 5, o.y + 8, 5, 1}, kBlack)
        .fill({o.x + 4, o.y + 9, 7, 1}, kBlack);
}
inline void down_rows(Pixels& p, ui::Point o) {
    p.fill({o.x + 4, o.y + 6, 7, 1}, kBlack)
        .fill({o.x + 5, o.y + 7, 5, 1}, kBlack)
        .fill({o.x + 6, o.y + 8, 3, 1}, kBlack)
        .fill({o.x + 7, o.y + 9, 1, 1}, kBlack);
}

// The bar's checker: every pixel whose column and row (from the bar's
// corner) add up to an even number is white; then the thumb.
inline void checkered_bar(Pixels& p, ui::Rectangle b, float thumb_top) {
    p.fill(b, kFace);
    for (int y = 0; y < static_cast<int>(b.height); ++y) {
        for (int x = 0; x < static_cast<int>(b.width); ++x) {
            if ((x + y) % 2 == 0) p.fill({b.x + static_cast<float>(x), b.y + static_cast<float>(y), 1, 1}, kWhite);
        }
    }
    raised_face(p, {b.x, thumb_top, 16, 40});
}

// Counts the events of one kind a probe got.
template <class E>
std::size_t count(const ProbeLog& log) {
    std::size_t n = 0;
    for (const auto& e : log.events) n += std::holds_alternative<E>(e) ? 1 : 0;
    return n;
}

}  // namespace win9x_test
