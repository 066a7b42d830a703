// Typing into a text editor that already holds 20,000 characters: the cost
// of one inserted character, including the layout the next frame does and
// the redraw of the editor's view. Only the edited line may be shaped again.

#include <ui/interface.hpp>
#include <ui/painter_renderer.hpp>
#include <ui/testing.hpp>
#include <ui/widgets/text_editor.hpp>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

namespace {

struct Msg {};

void setup() {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ui::ensure_gui_application();
    ui::testing::load_fonts();
}

// 20,000 characters: 250 lines of 80, or a single paragraph.
std::string text(bool one_paragraph) {
    std::string out;
    const std::string words = "the quick brown fox jumps over the lazy dog and types into a chat window now ";
    for (int i = 0; i < 250; ++i) {
        out += words.substr(0, 79);
        out += one_paragraph ? ' ' : '\n';
    }
    return out;
}

void type_into(benchmark::State& state, bool one_paragraph) {
    setup();
    ui::text_editor::Content content(text(one_paragraph));
    content.perform(ui::text_editor::action::Move{ui::text_editor::Motion::DocumentEnd});
    for (int i = 0; i < 125; ++i) content.perform(ui::text_editor::action::Move{ui::text_editor::Motion::Up});
    ui::PainterRenderer renderer;
    ui::Interface<Msg> interface({300, 200});
    auto view = [&] {
        return ui::Element<Msg>(ui::TextEditor<Msg>(content)
                                    .on_action([](ui::text_editor::Action) { return Msg{}; })
                                    .size(9)
                                    .height(ui::Length::fill()));
    };
    interface.rebuild(view(), renderer);
    const auto theme = ui::Theme::light();
    std::size_t typed = 0;
    for (auto _ : state) {
        // Typing as a person does: the line breaks every 60 characters, so
        // the edited line stays of ordinary length however long the run.
        const bool line_break = !one_paragraph && ++typed % 60 == 0;
        content.perform(ui::text_editor::action::Edit{line_break
                                                          ? ui::text_editor::Edit(ui::text_editor::edit::Enter{})
                                                          : ui::text_editor::Edit(ui::text_editor::edit::Insert{'x'})});
        interface.rebuild(view(), renderer);  // layout, as after every update
        renderer.begin_frame();
        interface.draw(renderer, theme, ui::Style{});
        renderer.trim_cache();
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_EditorTypeInto20kCharsOfLines(benchmark::State& state) { type_into(state, false); }
BENCHMARK(BM_EditorTypeInto20kCharsOfLines)->Unit(benchmark::kMicrosecond);

// The worst case: one paragraph of 20,000 characters is one line to shape.
void BM_EditorTypeInto20kCharsOneParagraph(benchmark::State& state) { type_into(state, true); }
BENCHMARK(BM_EditorTypeInto20kCharsOneParagraph)->Unit(benchmark::kMicrosecond);

}  // namespace
