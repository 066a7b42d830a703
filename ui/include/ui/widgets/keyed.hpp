#pragma once
// Gives the state below one element an identity. The state tree matches
// widgets by position, so where a view reorders its items (a list sorted
// anew on every frame) the item that moves into a place would inherit the
// state of the one that was there: half of a double click, a hover, a held
// button. Under a key, that state lives only while the same key stays at
// the same place; a different key starts the content's state afresh.

#include <ui/widget.hpp>
#include <ui/widgets/wrapper.hpp>

#include <string>
#include <utility>

namespace ui {

struct KeyedState {
    std::string key;
};

template <class Message>
class Keyed final : public Wrapper<Message> {
public:
    Keyed(std::string key, Element<Message> content) : Wrapper<Message>(std::move(content)), key_(std::move(key)) {}

    widget::Tag tag() const override { return widget::Tag::of<KeyedState>(); }
    widget::State state() const override { return widget::State::make<KeyedState>(key_); }
    void diff(widget::Tree& tree) const override {
        if (tree.state.get<KeyedState>().key == key_) {
            Wrapper<Message>::diff(tree);
        } else {
            tree = widget::Tree(static_cast<const Widget<Message>&>(*this));
        }
    }

private:
    std::string key_;
};

template <class Message>
Keyed<Message> keyed(std::string key, Element<Message> content) {
    return Keyed<Message>(std::move(key), std::move(content));
}

}  // namespace ui
