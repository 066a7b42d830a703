/*
 * Builds operations that scroll the widget with a given id: each factory packs its offset into a
 * lambda, and the visitor runs that lambda on every scrollable whose id matches.
 */
#include <ui/operations/scrollable.hpp>

#include <functional>

namespace ui::operation {

namespace {

class OnScrollable final : public Operation {
public:
    OnScrollable(widget::Id id, std::function<void(Scrollable&)> act) : id_(std::move(id)), act_(std::move(act)) {}

    void scrollable(Scrollable& state, const widget::Id* id, const Rectangle&, const Rectangle&, Vector) override {
        // Scrollables without an id arrive as null, so that test comes first.
        if (id && *id == id_) act_(state);
    }

private:
    widget::Id id_;
    std::function<void(Scrollable&)> act_;
};

}  // namespace

std::unique_ptr<Operation> snap_to(widget::Id id, RelativeOffset offset) {
    return std::make_unique<OnScrollable>(std::move(id), [offset](Scrollable& s) { s.snap_to(offset); });
}

std::unique_ptr<Operation> scroll_to(widget::Id id, AbsoluteOffset offset) {
    return std::make_unique<OnScrollable>(std::move(id), [offset](Scrollable& s) { s.scroll_to(offset); });
}

}  // namespace ui::operation
