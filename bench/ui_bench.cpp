// A chat-log-shaped view: a column of 10,000 text rows, rebuilt, laid out and
// drawn into a 300 x 300 window at scale 2, as every frame does.

#include <ui/interface.hpp>
#include <ui/painter_renderer.hpp>
#include <ui/testing.hpp>
#include <ui/widgets.hpp>

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Msg {};

const std::vector<std::string>& rows() {
    static const std::vector<std::string> r = [] {
        std::vector<std::string> out;
        out.reserve(10000);
        for (int i = 0; i < 10000; ++i) {
            out.push_back("someone.bsky.social: message number " + std::to_string(i) + " of the log");
        }
        return out;
    }();
    return r;
}

ui::Element<Msg> view() {
    ui::Column<Msg> column;
    for (const auto& r : rows()) column.add(ui::Text<Msg>(r).size(9).line_height(ui::text::LineHeight::relative(1.3f)));
    return ui::container<Msg>(std::move(column)).padding(4);
}

// The chat window's shape of a row: a quote marker, then a press area around
// a two-span rich text (author, message).
ui::Element<Msg> rich_view() {
    ui::Column<Msg> column;
    for (const auto& r : rows()) {
        std::vector<ui::LinkSpan<Msg>> spans(2);
        spans[0].text = "someone.bsky.social: ";
        spans[0].font = ui::Font::with_name("WineTahoma");
        spans[0].color = ui::Color::hex(0x0000FF);
        spans[1].text = r;
        column.add(ui::Row<Msg>()
                       .push(ui::Text<Msg>("").size(9))
                       .push(ui::mouse_area<Msg>(ui::RichText<Msg>(std::move(spans)).size(9)).on_press(Msg{})));
    }
    return ui::container<Msg>(std::move(column)).padding(4);
}

void setup() {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ui::ensure_gui_application();
    ui::testing::load_fonts();
}

void frame(ui::Interface<Msg>& interface, ui::PainterRenderer& renderer, QImage& image, const ui::Theme& theme,
           ui::Element<Msg> (*build)() = view) {
    interface.rebuild(build(), renderer);
    renderer.begin_frame();
    interface.draw(renderer, theme, ui::Style{});
    renderer.trim_cache();
    image.fill(Qt::white);
    QPainter painter(&image);
    renderer.paint(painter, 2);
}

// Every frame from an empty paragraph cache and a new state tree.
void BM_ChatLogFrameCold(benchmark::State& state) {
    setup();
    const auto theme = ui::Theme::light();
    QImage image(600, 600, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        ui::PainterRenderer renderer;
        ui::Interface<Msg> interface({300, 300});
        frame(interface, renderer, image, theme);
        benchmark::DoNotOptimize(image.bits());
    }
}
BENCHMARK(BM_ChatLogFrameCold)->Unit(benchmark::kMillisecond)->Iterations(5);

// Frames after the first: the view is rebuilt and laid out, paragraphs come
// from the cache.
void BM_ChatLogFrameWarm(benchmark::State& state) {
    setup();
    const auto theme = ui::Theme::light();
    QImage image(600, 600, QImage::Format_ARGB32_Premultiplied);
    ui::PainterRenderer renderer;
    ui::Interface<Msg> interface({300, 300});
    frame(interface, renderer, image, theme);
    for (auto _ : state) {
        frame(interface, renderer, image, theme);
        benchmark::DoNotOptimize(image.bits());
    }
    state.counters["cache_misses"] = static_cast<double>(renderer.cache().stats().misses);
}
BENCHMARK(BM_ChatLogFrameWarm)->Unit(benchmark::kMillisecond);

void BM_ChatLogRichRowsWarm(benchmark::State& state) {
    setup();
    const auto theme = ui::Theme::light();
    QImage image(600, 600, QImage::Format_ARGB32_Premultiplied);
    ui::PainterRenderer renderer;
    ui::Interface<Msg> interface({300, 300});
    frame(interface, renderer, image, theme, rich_view);
    for (auto _ : state) {
        frame(interface, renderer, image, theme, rich_view);
        benchmark::DoNotOptimize(image.bits());
    }
}
BENCHMARK(BM_ChatLogRichRowsWarm)->Unit(benchmark::kMillisecond);

}  // namespace
