#include <ui/operations/focus.hpp>

#include <cstddef>
#include <functional>
#include <optional>

namespace ui::operation {

namespace {

// Focuses the focusable that satisfies `pick` (by id or by position) and
// unfocuses the rest.
class FocusWhere final : public Operation {
public:
    explicit FocusWhere(std::function<bool(std::size_t index, const widget::Id* id)> pick) : pick_(std::move(pick)) {}

    void focusable(Focusable& state, const widget::Id* id) override {
        if (pick_(index_++, id)) {
            state.focus();
        } else {
            state.unfocus();
        }
    }

private:
    std::function<bool(std::size_t, const widget::Id*)> pick_;
    std::size_t index_ = 0;
};

// First pass: counts the focusables and finds the focused one; the second
// pass moves the focus by one in `step`'s direction.
class Step final : public Operation {
public:
    explicit Step(bool forward) : forward_(forward) {}

    void focusable(Focusable& state, const widget::Id*) override {
        if (state.is_focused() && !focused_) focused_ = count_;
        ++count_;
    }

    std::unique_ptr<Operation> finish() override {
        if (count_ == 0) return nullptr;
        std::size_t target;
        if (!focused_) {
            target = forward_ ? 0 : count_ - 1;
        } else if (forward_) {
            target = (*focused_ + 1) % count_;
        } else {
            target = (*focused_ + count_ - 1) % count_;
        }
        return std::make_unique<FocusWhere>([target](std::size_t i, const widget::Id*) { return i == target; });
    }

private:
    bool forward_;
    std::size_t count_ = 0;
    std::optional<std::size_t> focused_;
};

}  // namespace

std::unique_ptr<Operation> focus(widget::Id id) {
    return std::make_unique<FocusWhere>(
        [id = std::move(id)](std::size_t, const widget::Id* at) { return at && *at == id; });
}

std::unique_ptr<Operation> focus_next() { return std::make_unique<Step>(true); }
std::unique_ptr<Operation> focus_previous() { return std::make_unique<Step>(false); }

std::unique_ptr<Operation> unfocus() {
    return std::make_unique<FocusWhere>([](std::size_t, const widget::Id*) { return false; });
}

}  // namespace ui::operation
