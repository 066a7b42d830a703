#pragma once
// Widget operations: a visitor that walks the widget tree (through `operate`)
// and acts on the widgets it meets by id, such as moving the keyboard focus
// or snapping a scrollable.

#include <ui/function_ref.hpp>
#include <ui/geometry.hpp>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <variant>

namespace ui {

namespace widget {
// Names a widget so that operations can find it: a text chosen by the
// application, or a number unique in the process.
class Id {
public:
    explicit Id(std::string name) : value_(std::move(name)) {}
    Id(const char* name) : value_(std::string(name)) {}  // NOLINT: implicit on purpose
    static Id unique() {
        static std::atomic<std::uint64_t> next{1};
        return Id(next.fetch_add(1, std::memory_order_relaxed));
    }
    friend bool operator==(const Id&, const Id&) = default;

private:
    explicit Id(std::uint64_t n) : value_(n) {}
    std::variant<std::string, std::uint64_t> value_;
};
}  // namespace widget

namespace operation {

struct Focusable {
    virtual ~Focusable() = default;
    virtual bool is_focused() const = 0;
    virtual void focus() = 0;
    virtual void unfocus() = 0;
};

struct AbsoluteOffset {
    float x = 0;
    float y = 0;
    friend constexpr bool operator==(AbsoluteOffset, AbsoluteOffset) = default;
};
// 0 = start, 1 = end of the scrollable range.
struct RelativeOffset {
    float x = 0;
    float y = 0;
    friend constexpr bool operator==(RelativeOffset, RelativeOffset) = default;
};

struct Scrollable {
    virtual ~Scrollable() = default;
    virtual void snap_to(RelativeOffset offset) = 0;
    virtual void scroll_to(AbsoluteOffset offset) = 0;
    virtual void scroll_by(AbsoluteOffset offset, const Rectangle& bounds, const Rectangle& content_bounds) = 0;
};

struct TextInput {
    virtual ~TextInput() = default;
    virtual void move_cursor_to_front() = 0;
    virtual void move_cursor_to_end() = 0;
    virtual void move_cursor_to(std::size_t position) = 0;
    virtual void select_all() = 0;
};

class Operation {
public:
    virtual ~Operation() = default;

    // A widget that holds others reports itself; the operation decides whether
    // to go on into the children (the default does).
    virtual void container(const widget::Id* /*id*/, const Rectangle& /*bounds*/,
                           FunctionRef<void(Operation&)> operate_on_children) {
        operate_on_children(*this);
    }
    virtual void focusable(Focusable& /*state*/, const widget::Id* /*id*/) {}
    virtual void scrollable(Scrollable& /*state*/, const widget::Id* /*id*/, const Rectangle& /*bounds*/,
                            const Rectangle& /*content_bounds*/, Vector /*translation*/) {}
    virtual void text_input(TextInput& /*state*/, const widget::Id* /*id*/) {}
    // After a walk: another operation to run over the same tree (operations
    // that need two passes, like "focus the next one"), or nothing.
    virtual std::unique_ptr<Operation> finish() { return nullptr; }
};

}  // namespace operation
}  // namespace ui
