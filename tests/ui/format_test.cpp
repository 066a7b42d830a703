/*
 * Pins the exact debug text that fmt produces for events, keys and geometry, by comparing whole
 * strings.
 */
#include <ui/format.hpp>

#include <gtest/gtest.h>

namespace {

TEST(DebugForms, EventsKeysAndGeometry) {
    using namespace ui;
    // The cases cover the parts that are easy to get wrong: whole floats keep a decimal (1 prints
    // as 1.0), an absent text prints None and a present one Some("A"), set modifiers are joined
    // with " | ", and control is spelled CTRL. An event without data, such as Focused, prints its
    // bare name.
    const struct {
        Event event;
        const char* expect;
    } cases[] = {
        {mouse::CursorMoved{{1, 2.5f}}, "Mouse(CursorMoved { position: Point { x: 1.0, y: 2.5 } })"},
        {mouse::ButtonPressed{mouse::Button::Left}, "Mouse(ButtonPressed(Left))"},
        {keyboard::KeyPressed{
             keyboard::Named::Tab, keyboard::Named::Tab, keyboard::Location::Standard, {.shift = true}, std::nullopt},
         "Keyboard(KeyPressed { key: Named(Tab), modified_key: Named(Tab), location: Standard, "
         "modifiers: Modifiers(SHIFT), text: None })"},
        {keyboard::KeyPressed{"a", "A", keyboard::Location::Standard, {.shift = true, .control = true}, "A"},
         "Keyboard(KeyPressed { key: Character(\"a\"), modified_key: Character(\"A\"), location: Standard, "
         "modifiers: Modifiers(SHIFT | CTRL), text: Some(\"A\") })"},
        {window::Resized{{300, 200}}, "Window(Resized(Size { width: 300.0, height: 200.0 }))"},
        {window::Focused{}, "Window(Focused)"},
    };
    for (const auto& c : cases) EXPECT_EQ(fmt::format("{}", c.event), c.expect);
    EXPECT_EQ(fmt::format("{}", keyboard::Key("\"")), "Character(\"\\\"\")");  // quoted and escaped
}

}  // namespace
