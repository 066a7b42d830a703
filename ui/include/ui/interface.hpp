#pragma once
// One window's widget tree at work: the current element, the state tree kept
// across rebuilds, the layout, and the cursor. Backends and the test harness
// drive it: rebuild after every update, send events, draw.

#include <ui/widget.hpp>

#include <optional>
#include <vector>

namespace ui {

template <class Message>
class Interface {
public:
    explicit Interface(Size size) : size_(size) {}

    // Swaps in a freshly built view: the state tree is diffed against it (by
    // tag and position), then everything is laid out again.
    void rebuild(Element<Message> root, Renderer& renderer) {
        if (!root_) {
            tree_ = widget::Tree(root);
        } else {
            tree_.diff(root);
        }
        root_.emplace(std::move(root));
        relayout(renderer);
    }
    void resize(Size size, Renderer& renderer) {
        size_ = size;
        if (root_) relayout(renderer);
    }
    void relayout(Renderer& renderer) { node_ = root_->widget().layout(tree_, renderer, Limits(Size::zero(), size_)); }

    struct Outcome {
        std::vector<Message> messages;
        event::Status status = event::Status::Ignored;
        RedrawRequest redraw;
        bool layout_invalid = false;
    };

    Outcome update(const Event& event, Renderer& renderer, Clipboard& clipboard) {
        if (auto* moved = std::get_if<mouse::CursorMoved>(&event)) cursor_ = mouse::Cursor::at(moved->position);
        if (std::holds_alternative<mouse::CursorLeft>(event)) cursor_ = mouse::Cursor::unavailable();
        if (auto* f = std::get_if<touch::FingerPressed>(&event)) cursor_ = mouse::Cursor::at(f->position);
        if (auto* f = std::get_if<touch::FingerMoved>(&event)) cursor_ = mouse::Cursor::at(f->position);
        Outcome out;
        if (!root_) return out;
        Shell<Message> shell(out.messages);
        const auto status = root_->widget().update(tree_, event, Layout(node_), cursor_, renderer, clipboard, shell,
                                                   Rectangle::with_size(size_));
        out.status = shell.is_event_captured() ? event::Status::Captured : status;
        out.redraw = shell.redraw_request();
        out.layout_invalid = shell.is_layout_invalid();
        if (out.layout_invalid) relayout(renderer);
        return out;
    }

    void draw(Renderer& renderer, const Theme& theme, const Style& style) const {
        if (root_) {
            root_->widget().draw(tree_, renderer, theme, style, Layout(node_), cursor_, Rectangle::with_size(size_));
        }
    }

    mouse::Interaction mouse_interaction(const Renderer& renderer) const {
        if (!root_) return mouse::Interaction::None;
        return root_->widget().mouse_interaction(tree_, Layout(node_), cursor_, Rectangle::with_size(size_), renderer);
    }

    // Runs an operation, and the ones it chains to, over the whole tree.
    void operate(operation::Operation& operation, Renderer& renderer) {
        if (!root_) return;
        root_->widget().operate(tree_, Layout(node_), renderer, operation);
        for (auto next = operation.finish(); next; next = next->finish()) {
            root_->widget().operate(tree_, Layout(node_), renderer, *next);
        }
    }

    Size size() const { return size_; }
    mouse::Cursor cursor() const { return cursor_; }
    const widget::Tree& tree() const { return tree_; }
    const Node& layout() const { return node_; }

private:
    Size size_;
    std::optional<Element<Message>> root_;
    widget::Tree tree_;
    Node node_;
    mouse::Cursor cursor_;
};

}  // namespace ui
