/*
 * Keeps labels and contents alternating in one list, with the widget tree's children in the same
 * order, so one index serves both. Layout yields a node for each label and then, if there is one,
 * a single node for the selected content; drawing, events and operations rely on that order and
 * take the last node as the content's. A press on a label writes the new index into the tree's
 * state and asks for another layout, which must run before the new content can be reached.
 */
#pragma once
// A property-sheet tab control: labels along the top and a raised panel
// showing the selected tab's content. Only that content is laid out, drawn,
// given events and given operations. Clicking a label selects its tab; the
// selection lives in the widget tree.

#include <ui/widget.hpp>

#include <cstddef>
#include <vector>

namespace quev_win9x {

namespace tab_view {

struct State {
    // Counts tabs, not children: tab 2 has its label at index 4 and its content at index 5. It may
    // exceed the tabs present until the next layout resets it.
    std::size_t selected = 0;
};

// The panel's top line, one pixel short of the right edge, under the tabs.
void draw_panel_top(const ui::Rectangle& bounds, float label_height, ui::Renderer& r);
// The rest of the panel's raised frame.
void draw_panel_frame(const ui::Rectangle& bounds, float label_height, ui::Renderer& r);
// The raised outline of the selected tab around its label's bounds, hiding
// the panel's top line beneath it. Draw it inside `selected_clip(label)`.
void draw_selected_outline(const ui::Rectangle& label, ui::Renderer& r);
ui::Rectangle selected_clip(const ui::Rectangle& label);
// The lower outline of any other tab.
void draw_outline(const ui::Rectangle& label, ui::Renderer& r);

}  // namespace tab_view

template <class Message>
class TabView final : public ui::Widget<Message> {
public:
    TabView() = default;

    // Appending both at once keeps labels at even and contents at odd indices, which the `2 * i`
    // arithmetic below depends on.
    TabView push(ui::Element<Message> label, ui::Element<Message> content) && {
        children_.push_back(std::move(label));
        children_.push_back(std::move(content));
        return std::move(*this);
    }
    TabView width(ui::Length l) && {
        width_ = l;
        return std::move(*this);
    }
    TabView height(ui::Length l) && {
        height_ = l;
        return std::move(*this);
    }

    ui::Sizing size() const override { return {width_, height_}; }

    // Must name the same type as state(), since the methods below read the tree's state as
    // tab_view::State.
    ui::widget::Tag tag() const override { return ui::widget::Tag::of<tab_view::State>(); }
    ui::widget::State state() const override { return ui::widget::State::make<tab_view::State>(); }
    std::vector<ui::widget::Tree> children() const override {
        std::vector<ui::widget::Tree> c;
        c.reserve(children_.size());
        for (const auto& e : children_) c.emplace_back(e);
        return c;
    }
    void diff(ui::widget::Tree& tree) const override { tree.diff_children(children_); }

    ui::Node layout(ui::widget::Tree& tree, ui::Renderer& r, const ui::Limits& limits) override {
        auto& selected = tree.state.get<tab_view::State>().selected;
        // A selection past the tabs now shown (fewer tabs than before) falls
        // back to the first tab, for drawing and events as well.
        if (!has_content(tree, selected)) selected = 0;

        std::vector<ui::Node> nodes;
        // Labels stand side by side from x = 2: widths 40 and 50 put them at 2 and 42.
        float x = 2, tallest = 0;
        for (std::size_t i = 0; i < label_count(tree); ++i) {
            ui::Node label = children_[2 * i].widget().layout(tree.children[2 * i], r, limits);
            label.move_to({x, 0});
            x += label.size().width;
            tallest = std::max(tallest, label.size().height);
            nodes.push_back(std::move(label));
        }
        const float strip = tallest + 2;
        ui::Size content_size{};
        if (has_content(tree, selected)) {
            // The 10 is a margin of 5 on either side of the content; the height loses the strip as
            // well. With a tallest label of 18 the strip is 20, so the content starts at (5, 25)
            // and has 30 less height available.
            const ui::Limits inner = limits.width(width_).height(height_).shrink(ui::Size{10, strip + 10});
            ui::Node content = children_[2 * selected + 1].widget().layout(tree.children[2 * selected + 1], r, inner);
            content.move_to({5, strip + 5});
            content_size = content.size();
            nodes.push_back(std::move(content));
        }
        // The size comes from the content and the strip: 200 x 100 under a strip of 20 gives 210 x
        // 130. The width and height settings act only through the limits handed to the content,
        // and label widths do not count.
        return ui::Node({content_size.width + 10, strip + content_size.height + 10}, std::move(nodes));
    }

    void draw(const ui::widget::Tree& tree, ui::Renderer& r, const ui::Theme& theme, const ui::Style& style,
              ui::Layout layout, ui::mouse::Cursor cursor, const ui::Rectangle& viewport) const override {
        const std::size_t selected = tree.state.get<tab_view::State>().selected;
        // Bounded by the nodes as well, so that an index into the layout stays valid if the tree
        // holds more labels than were laid out.
        const std::size_t labels = std::min(label_count(tree), layout.child_count());
        float label_height = 0;
        for (std::size_t i = 0; i < labels; ++i) label_height = std::max(label_height, layout.child(i).bounds().height);
        const ui::Rectangle bounds = layout.bounds();

        // Goes first because the selected tab's outline has to paint over part of this line.
        tab_view::draw_panel_top(bounds, label_height, r);
        for (std::size_t i = 0; i < labels; ++i) {
            const ui::Layout label = layout.child(i);
            const ui::Rectangle b = label.bounds();
            if (!b.intersects(viewport)) continue;
            const auto& element = children_[2 * i].widget();
            if (i == selected) {
                r.with_layer(tab_view::selected_clip(b), [&](ui::Renderer& inner) {
                    tab_view::draw_selected_outline(b, inner);
                    // Only the painting is raised by 2 pixels; the label's layout bounds stay put,
                    // so hit tests in update() treat selected and other tabs alike.
                    inner.with_translation({0, -2}, [&](ui::Renderer& moved) {
                        element.draw(tree.children[2 * i], moved, theme, style, label, cursor, viewport);
                    });
                });
            } else {
                tab_view::draw_outline(b, r);
                element.draw(tree.children[2 * i], r, theme, style, label, cursor, viewport);
            }
        }
        tab_view::draw_panel_frame(bounds, label_height, r);
        if (has_content(tree, selected) && layout.child_count() > labels) {
            children_[2 * selected + 1].widget().draw(tree.children[2 * selected + 1], r, theme, style,
                                                      layout.child(layout.child_count() - 1), cursor, viewport);
        }
    }

    ui::event::Status update(ui::widget::Tree& tree, const ui::Event& event, ui::Layout layout,
                             ui::mouse::Cursor cursor, ui::Renderer& r, ui::Clipboard& clipboard,
                             ui::Shell<Message>& shell, const ui::Rectangle& viewport) override {
        auto& selected = tree.state.get<tab_view::State>().selected;
        const std::size_t labels = std::min(label_count(tree), layout.child_count());
        auto status = ui::event::Status::Ignored;
        bool switched = false;
        const bool press = ui::event::is_left_press(event) || std::holds_alternative<ui::touch::FingerPressed>(event);
        if (press && cursor.is_over(layout.bounds())) {
            // The first label under the cursor wins. A press on the tab already selected is
            // captured too and asks for a layout, but leaves `switched` false, so its content
            // still gets the event.
            for (std::size_t i = 0; i < labels; ++i) {
                if (!cursor.is_over(layout.child(i).bounds())) continue;
                switched = selected != i;
                selected = i;
                status = ui::event::Status::Captured;
                shell.capture_event();
                shell.invalidate_layout();
                shell.request_redraw();
                break;
            }
        }
        // Labels receive each event, including the press that has just selected a tab, so widgets
        // inside a label can react as well.
        for (std::size_t i = 0; i < labels; ++i) {
            status =
                ui::event::merge(status, children_[2 * i].widget().update(tree.children[2 * i], event, layout.child(i),
                                                                          cursor, r, clipboard, shell, viewport));
        }
        // A content just selected has no node yet (the last node is still the
        // previous content's): it sees events once it has been laid out.
        if (!switched && has_content(tree, selected) && layout.child_count() > labels) {
            status = ui::event::merge(
                status, children_[2 * selected + 1].widget().update(tree.children[2 * selected + 1], event,
                                                                    layout.child(layout.child_count() - 1), cursor, r,
                                                                    clipboard, shell, viewport));
        }
        return status;
    }

    void operate(ui::widget::Tree& tree, ui::Layout layout, ui::Renderer& r, ui::operation::Operation& op) override {
        const std::size_t selected = tree.state.get<tab_view::State>().selected;
        const std::size_t labels = std::min(label_count(tree), layout.child_count());
        op.container(nullptr, layout.bounds(), [&](ui::operation::Operation& inner) {
            for (std::size_t i = 0; i < labels; ++i) {
                children_[2 * i].widget().operate(tree.children[2 * i], layout.child(i), r, inner);
            }
            if (has_content(tree, selected) && layout.child_count() > labels) {
                children_[2 * selected + 1].widget().operate(tree.children[2 * selected + 1],
                                                             layout.child(layout.child_count() - 1), r, inner);
            }
        });
    }

private:
    // Labels present both in the view and in the tree.
    std::size_t label_count(const ui::widget::Tree& tree) const {
        // Rounds up, so a label whose content is absent still counts: 3 shared children give 2
        // labels, and has_content() is then false for tab 1.
        return (std::min(children_.size(), tree.children.size()) + 1) / 2;
    }
    // Both lists are checked because either may be shorter; the methods above index a content only
    // after this test.
    bool has_content(const ui::widget::Tree& tree, std::size_t tab) const {
        return 2 * tab + 1 < children_.size() && 2 * tab + 1 < tree.children.size();
    }

    std::vector<ui::Element<Message>> children_;
    ui::Length width_ = ui::Length::shrink();
    ui::Length height_ = ui::Length::shrink();
};

}  // namespace quev_win9x
