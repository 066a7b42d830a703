/*
 * Lays out, edits and draws a single-line text field, optionally masked. layout shapes the value
 * and the placeholder into paragraphs kept in State; update and draw then measure against them, so
 * layout has to come first. The value belongs to the caller: update changes the selection in State
 * but hands an edited value back in Update, to arrive again through Params. Offsets in the
 * selection are UTF-8 bytes of the real value, and are converted wherever they meet the masked
 * text.
 */
#include <ui/widgets/text_input.hpp>
#include <ui/widgets/unicode.hpp>

#include <algorithm>

namespace ui::text_input {

namespace {

constexpr std::string_view bullet = "\u2022";

float text_size(const Params& p) { return p.size > 0 ? p.size : text::default_size(); }
float line_height(const Params& p) { return p.line_height.to_absolute(text_size(p)); }

text::Text text_of(std::string_view content, const Params& p) {
    text::Text t;
    t.content = content;
    t.size = p.size;
    t.line_height = p.line_height;
    t.font = p.font;
    t.wrapping = text::Wrapping::None;
    return t;
}

// Offsets in the value and in what is shown differ only when masked.
std::size_t shown_offset(std::string_view value, std::size_t offset, bool secure) {
    if (!secure) return offset;
    // Each grapheme is shown as one three-byte bullet: in "né", offset 3 is after two graphemes
    // and becomes 6.
    return unicode::grapheme_count(value.substr(0, std::min(offset, value.size()))) * bullet.size();
}
std::size_t value_offset(std::string_view value, std::size_t shown, bool secure) {
    if (!secure) return std::min(shown, value.size());
    // The reverse of shown_offset: 6 shown bytes are two bullets, which lead back to offset 3 in
    // "né". The division rounds an offset inside a bullet down to its start.
    return unicode::grapheme_offset(value, shown / bullet.size());
}

// False before the first layout as well as for an empty value, so callers need no null check of
// their own for the value's paragraph.
bool has_value(const State& state, const Params& p) { return state.value_paragraph && !p.value.empty(); }

// How far a long value is scrolled left so that the caret stays in view.
float scroll_offset(const State& state, const Params& p, float width) {
    // Without focus there is no caret to follow, and the text shows from its start.
    if (!state.focused || !has_value(state, p)) return 0;
    const float x = state.value_paragraph->caret_position(shown_offset(p.value, state.selection.caret, p.secure)).x;
    // The extra 1 is the caret's own width. In an area 100 wide, a caret at x 150 scrolls the text
    // by 51, while one at x 60 gives a negative number and no scroll.
    return std::max(x + 1 - width, 0.0f);
}

// The value offset under a point of the text area.
std::size_t hit(const State& state, const Params& p, const Rectangle& text_bounds, Point position) {
    if (!has_value(state, p)) return 0;
    const float offset = scroll_offset(state, p, text_bounds.width);
    // With a single line, only x matters; a fixed y in the middle of the line lets presses in the
    // padding above or below still find the text.
    const Point local{position.x - text_bounds.x + offset, line_height(p) / 2};
    return value_offset(p.value, state.value_paragraph->hit_test(local), p.secure);
}

// A working copy of the value and its selection, changed together so that the caret always fits
// the new text.
struct Edit {
    std::string value;
    Selection selection;

    void replace_selection(std::string_view text) {
        // std::string::replace throws when the start lies past the end, hence the limits.
        const std::size_t start = std::min(selection.start(), value.size());
        const std::size_t end = std::min(selection.end(), value.size());
        value.replace(start, end - start, text);
        // Leaves an empty selection after the inserted text: replacing 1..3 of "hello" with "XY"
        // gives "hXYlo" and a caret at 3.
        selection.anchor = selection.caret = start + text.size();
    }
    // Removes the selection, or the range from the caret to `to`.
    void erase_to(std::size_t to) {
        // An existing selection wins and `to` is ignored. Otherwise the anchor moves to `to`,
        // which may lie on either side of the caret, so Backspace and Delete share this path.
        if (selection.empty()) selection.anchor = to;
        replace_selection({});
    }
};

// The value comes anew with each call and may be shorter than when the selection was made.
Selection clamped(Selection s, std::size_t size) { return {std::min(s.anchor, size), std::min(s.caret, size)}; }

// Handles a key for a field that update has found focused and enabled. Keys count as captured
// unless a case says otherwise, and out.value is set only when an edit ran.
Update on_key(State& state, const keyboard::KeyPressed& key, Clipboard& clipboard, const Params& p) {
    using keyboard::Named;
    Update out;
    out.status = event::Status::Captured;
    const std::string_view value = p.value;
    // Must come before the lambdas below run, since they cut the value at these offsets.
    state.selection = clamped(state.selection, value.size());
    Selection& sel = state.selection;
    const auto& m = key.modifiers;
    // Runs a change on a copy, then stores the selection in State and the text in the result.
    // `value` itself still holds the old text afterwards.
    auto edit = [&](auto&& change) {
        Edit e{std::string(value), sel};
        change(e);
        sel = e.selection;
        out.value = std::move(e.value);
    };
    auto move = [&](std::size_t to) {
        sel.caret = to;
        // With Shift the anchor stays behind, which extends or shrinks the selection; without it
        // the selection collapses at the new place.
        if (!m.shift) sel.anchor = to;
    };
    // A masked value is treated as one word, so that word jumps tell nothing about the spaces in
    // it.
    auto word_back = [&](std::size_t from) { return p.secure ? 0 : unicode::previous_word_start(value, from); };
    auto word_forward = [&](std::size_t from) { return p.secure ? value.size() : unicode::next_word_end(value, from); };
    auto copy = [&] {
        // With nothing selected the clipboard keeps what it had.
        if (!p.secure && !sel.empty()) {
            clipboard.write(Clipboard::Kind::Standard, std::string(value.substr(sel.start(), sel.end() - sel.start())));
        }
    };
    auto paste = [&] {
        const auto pasted = clipboard.read(Clipboard::Kind::Standard);
        // Stripping controls also removes line breaks, which keeps the field to one line: "a\nb"
        // is pasted as "ab".
        if (pasted) edit([&](Edit& e) { e.replace_selection(unicode::strip_controls(*pasted)); });
    };

    const std::string* ch = key.key.character();
    std::string lower;
    if (ch) {
        lower = *ch;
        // Lets the shortcuts match with Shift or Caps Lock on. The parameter is unsigned because
        // tolower is undefined for negative values.
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    }
    const auto named = key.key.named();
    // Alt is excluded because some keyboard layouts type characters with Control and Alt together;
    // those go on to the text insertion at the end.
    if (m.command() && ch && !m.alt) {
        if (lower == "a") {
            sel = {0, value.size()};
        } else if (lower == "c") {
            copy();
        } else if (lower == "x") {
            // Cutting a masked value would hand it to the clipboard: nothing happens.
            if (!p.secure && !sel.empty()) {
                copy();
                edit([](Edit& e) { e.replace_selection({}); });
            }
        } else if (lower == "v") {
            paste();
        }
        // Returning here also keeps the letter of an unknown shortcut from being typed.
        return out;
    }
    if (named) {
        switch (*named) {
            case Named::Enter: out.submit = true; return out;
            case Named::Backspace:
                // Nothing to erase: no value is reported, so the caller sees no change.
                if (sel.empty() && sel.caret == 0) return out;
                edit([&](Edit& e) {
                    // Steps by grapheme so that no character is cut in half: in "né" with the
                    // caret at 3, the target is 1 and both bytes of the é go.
                    e.erase_to(m.command() ? word_back(sel.caret) : unicode::previous_grapheme(value, sel.caret));
                });
                return out;
            case Named::Delete:
                if (sel.empty() && sel.caret == value.size()) return out;
                edit([&](Edit& e) {
                    e.erase_to(m.command() ? word_forward(sel.caret) : unicode::next_grapheme(value, sel.caret));
                });
                return out;
            case Named::ArrowLeft:
                // A plain arrow first collapses a selection to the edge on its side, without a
                // further step: with 2..5 selected, Left goes to 2 and Right to 5.
                if (!m.shift && !m.command() && !sel.empty()) {
                    move(sel.start());
                } else {
                    move(m.command() ? word_back(sel.caret) : unicode::previous_grapheme(value, sel.caret));
                }
                return out;
            case Named::ArrowRight:
                if (!m.shift && !m.command() && !sel.empty()) {
                    move(sel.end());
                } else {
                    move(m.command() ? word_forward(sel.caret) : unicode::next_grapheme(value, sel.caret));
                }
                return out;
            case Named::Home: move(0); return out;
            case Named::End: move(value.size()); return out;
            // The selection stays in State; only the focus and a running drag end.
            case Named::Escape: state.unfocus(); return out;
            case Named::Copy: copy(); return out;
            case Named::Cut:
                if (!p.secure && !sel.empty()) {
                    copy();
                    edit([](Edit& e) { e.replace_selection({}); });
                }
                return out;
            case Named::Paste: paste(); return out;
            // Focus traversal and vertical motion belong to others.
            case Named::Tab:
            case Named::ArrowUp:
            case Named::ArrowDown: out.status = event::Status::Ignored; return out;
            // Other named keys may still carry text, so they go on to the insertion below.
            default: break;
        }
    }
    // Control alone does not type, but Control with Alt does, for the layouts that need it.
    if (key.text && !(m.control && !m.alt)) {
        const std::string typed = unicode::strip_controls(*key.text);
        // A key whose text is nothing but controls must not reach the edit, which would delete the
        // selection.
        if (!typed.empty()) edit([&](Edit& e) { e.replace_selection(typed); });
    }
    return out;
}

}  // namespace

void State::focus() {
    const auto now = time::now();
    // Equal times make caret_visible true at once.
    focused = Focus{now, now, true};
    // Uses the size recorded by the last layout, as State does not hold the value itself.
    move_cursor_to_end();
}

void State::unfocus() {
    focused.reset();
    // Otherwise later cursor moves would go on changing the selection of a field without focus.
    dragging = false;
}

void State::move_cursor_to(std::size_t position) {
    const std::size_t p = std::min(position, value_size);
    selection = {p, p};
}

// Gives one bullet for each grapheme, the same count that shown_offset and value_offset rely on.
std::string mask(std::string_view value) {
    std::string out;
    const std::size_t n = unicode::grapheme_count(value);
    out.reserve(n * bullet.size());
    for (std::size_t i = 0; i < n; ++i) out += bullet;
    return out;
}

Node layout(State& state, Renderer& r, const Limits& limits, const Params& p) {
    const float line_h = line_height(p);
    const Limits narrowed = limits.width(p.width).height(Length::shrink());
    // Needs a name of its own because the view passed to text_of points into it.
    const std::string masked = p.secure ? mask(p.value) : std::string();
    state.value_paragraph = r.paragraph(text_of(p.secure ? std::string_view(masked) : p.value, p));
    state.placeholder_paragraph = r.paragraph(text_of(p.placeholder, p));
    // Kept for move_cursor_to, which has no Params to ask.
    state.value_size = p.value.size();
    // Room for the wider of the two, so a field that shrinks to its content fits either: 80 and
    // 120 with 10 of horizontal padding ask for 130.
    const float natural =
        std::max(state.value_paragraph->min_bounds().width, state.placeholder_paragraph->min_bounds().width);
    const Size size =
        narrowed.resolve(p.width, Length::shrink(), {natural + p.padding.horizontal(), line_h + p.padding.vertical()});
    // Padding wider than the field would otherwise give a negative width.
    Node text(Size{std::max(size.width - p.padding.horizontal(), 0.0f), line_h});
    text.move_to({p.padding.left, p.padding.top});
    std::vector<Node> children;
    // update and draw find the text area as child 0.
    children.push_back(std::move(text));
    // The height never falls below a line and its padding, even where the limits resolve to less.
    return Node(Size{size.width, std::max(size.height, line_h + p.padding.vertical())}, std::move(children));
}

// Applies one event to the state, then compares the outcome with what it was before to decide on a
// redraw. An edit shows up in the result's value, not in the paragraphs, which change with the
// next layout.
Update update(State& state, const Event& event, Layout layout, mouse::Cursor cursor, Clipboard& clipboard,
              const Params& p) {
    Update out;
    const Rectangle bounds = layout.bounds();
    const Rectangle text_bounds = layout.child(0).bounds();
    const Selection before_selection = state.selection;
    const bool was_focused = state.focused.has_value();
    auto touch = [&] { text_field::touch(state.focused); };

    if (event::is_left_press(event) || std::holds_alternative<touch::FingerPressed>(event)) {
        const auto position = cursor.position_over(bounds);
        if (!position || !p.enabled) {
            // A press elsewhere takes the focus away but is not captured, so that whatever was
            // pressed can still handle it.
            state.unfocus();
        } else {
            if (!state.focused) {
                const auto now = time::now();
                state.focused = Focus{now, now, true};
            }
            touch();
            const std::size_t at = hit(state, p, text_bounds, *position);
            const auto click = mouse::Click::make(*position, mouse::Button::Left, state.last_click);
            switch (click.kind()) {
                case mouse::Click::Kind::Single:
                    // Shift keeps the old anchor: with the anchor at 2, a Shift press at 7 selects
                    // 2..7. The press itself tells nothing of Shift, so the modifiers come from
                    // earlier key events.
                    state.selection = {state.modifiers.shift ? state.selection.anchor : at, at};
                    state.dragging = true;
                    break;
                case mouse::Click::Kind::Double:
                    if (p.secure) {
                        state.selection = {0, p.value.size()};
                    } else {
                        const auto [start, end] = unicode::word_at(p.value, at);
                        state.selection = {start, end};
                    }
                    // A slight move before the release would otherwise drag the caret and lose the
                    // selected word.
                    state.dragging = false;
                    break;
                case mouse::Click::Kind::Triple:
                    state.selection = {0, p.value.size()};
                    state.dragging = false;
                    break;
            }
            state.last_click = click;
            out.status = event::Status::Captured;
        }
    } else if (event::is_left_release(event) || std::holds_alternative<touch::FingerLifted>(event) ||
               std::holds_alternative<touch::FingerLost>(event)) {
        state.dragging = false;
    } else if (std::holds_alternative<mouse::CursorMoved>(event) || std::holds_alternative<touch::FingerMoved>(event)) {
        // Asks for the position anywhere, not just over the field, so a drag goes on when it
        // leaves the bounds.
        if (state.dragging && cursor.position()) {
            state.selection.caret = hit(state, p, text_bounds, *cursor.position());
            out.status = event::Status::Captured;
        }
    } else if (const auto* key = std::get_if<keyboard::KeyPressed>(&event)) {
        // Recorded even without focus, since a later Shift press of the mouse depends on it.
        state.modifiers = key->modifiers;
        if (state.focused && p.enabled) {
            touch();
            out = on_key(state, *key, clipboard, p);
        }
    } else if (const auto* changed = std::get_if<keyboard::ModifiersChanged>(&event)) {
        state.modifiers = changed->modifiers;
    } else if (const auto* commit = std::get_if<input_method::Commit>(&event)) {
        if (state.focused && p.enabled) {
            touch();
            const std::string typed = unicode::strip_controls(commit->text);
            if (!typed.empty()) {
                // Same replacement as for typed text: the committed text takes the place of the
                // selection and the caret ends up after it.
                Selection s = clamped(state.selection, p.value.size());
                std::string value(p.value);
                value.replace(s.start(), s.end() - s.start(), typed);
                state.selection.anchor = state.selection.caret = s.start() + typed.size();
                out.value = std::move(value);
            }
            out.status = event::Status::Captured;
        }
    } else {
        // The returned flag is dropped, so window events keep the default status.
        text_field::follow_window(state.focused, event, out.redraw);
    }

    // The order matters: disabled wins over focused, and focused over hovered.
    const Status status = !p.enabled               ? Status::Disabled
                          : state.focused          ? Status::Focused
                          : cursor.is_over(bounds) ? Status::Hovered
                                                   : Status::Active;
    // The frame about to be drawn shows this status, so it is only recorded; asking for another
    // frame here could repeat without end. Other events ask for one when something visible
    // changed, so a pointer moving inside a hovered field costs nothing.
    if (std::holds_alternative<window::RedrawRequested>(event)) {
        state.last_status = status;
    } else if (state.last_status != status || state.selection != before_selection ||
               state.focused.has_value() != was_focused || out.value) {
        out.redraw = out.redraw.combine({RedrawRequest::Kind::NextFrame, {}});
    }
    return out;
}

void draw(const State& state, Renderer& r, const Style& style, Layout layout, const Rectangle& viewport,
          const Params& p) {
    const Rectangle bounds = layout.bounds();
    if (!bounds.intersects(viewport)) return;
    r.fill_quad({bounds, style.border, false}, style.background);

    const Rectangle text_bounds = layout.child(0).bounds();
    const Rectangle clip = text_bounds.intersection(viewport);
    // The background is already painted; only the text is skipped.
    if (clip.width <= 0 || clip.height <= 0) return;
    const bool shows_value = has_value(state, p);
    const auto& paragraph = shows_value ? state.value_paragraph : state.placeholder_paragraph;
    if (!paragraph) return;
    const float line_h = line_height(p);
    const float offset = scroll_offset(state, p, text_bounds.width);
    const Point origin{text_bounds.x - offset, text_bounds.y + (text_bounds.height - line_h) / 2};
    // The state is const here, so a selection left over from a longer value is limited in a copy.
    const Selection sel = clamped(state.selection, p.value.size());

    r.with_layer(clip, [&](Renderer& layer) {
        // Painted before the paragraph so that the text lies on top of it.
        if (state.focused && shows_value && !sel.empty()) {
            const float x0 = paragraph->caret_position(shown_offset(p.value, sel.start(), p.secure)).x;
            const float x1 = paragraph->caret_position(shown_offset(p.value, sel.end(), p.secure)).x;
            layer.fill_quad({{origin.x + x0, origin.y, x1 - x0, line_h}, {}, false}, style.selection);
        }
        layer.fill_paragraph(paragraph, origin, shows_value ? style.value : style.placeholder, clip);
        // The caret gives way to a selection. Over a placeholder it stands at the start, as there
        // is no value to measure.
        if (state.focused && state.focused->caret_visible() && sel.empty()) {
            const float x = shows_value ? paragraph->caret_position(shown_offset(p.value, sel.caret, p.secure)).x : 0;
            layer.fill_quad({{origin.x + x, origin.y, 1, line_h}, {}, false}, style.value);
        }
    });
}

}  // namespace ui::text_input
