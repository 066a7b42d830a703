#pragma once
// Subscriptions: the events an application listens to outside its widgets.
// The runtime asks for the application's subscription after every update and
// feeds it every event of every window, with the window's id and whether a
// widget captured the event.

#include <ui/event.hpp>
#include <ui/window.hpp>

#include <functional>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

namespace ui {

template <class Message>
class Subscription {
public:
    // Turns an event into a message, or ignores it.
    using Recipe = std::function<std::optional<Message>(window::Id, const Event&, event::Status)>;

    Subscription() = default;
    static Subscription none() { return {}; }
    static Subscription from(Recipe recipe) {
        Subscription s;
        s.recipes_.push_back(std::move(recipe));
        return s;
    }

    static Subscription batch(std::vector<Subscription> subscriptions) {
        Subscription s;
        for (auto& sub : subscriptions) {
            for (auto& r : sub.recipes_) s.recipes_.push_back(std::move(r));
        }
        return s;
    }
    template <class... More>
        requires(std::same_as<std::remove_cvref_t<More>, Subscription> && ...)
    static Subscription batch(Subscription first, More&&... more) {
        std::vector<Subscription> all;
        all.push_back(std::move(first));
        (all.push_back(std::forward<More>(more)), ...);
        return batch(std::move(all));
    }

    template <class F>
    auto map(F f) && -> Subscription<std::invoke_result_t<F, Message>> {
        using To = std::invoke_result_t<F, Message>;
        Subscription<To> out;
        for (auto& r : recipes_) {
            out.recipes_.push_back(
                [r = std::move(r), f](window::Id id, const Event& e, event::Status s) -> std::optional<To> {
                    if (auto m = r(id, e, s)) return f(std::move(*m));
                    return std::nullopt;
                });
        }
        return out;
    }

    // Appends what the event means to every recipe.
    void dispatch(window::Id id, const Event& event, event::Status status, std::vector<Message>& out) const {
        for (const auto& r : recipes_) {
            if (auto m = r(id, event, status)) out.push_back(std::move(*m));
        }
    }
    bool empty() const { return recipes_.empty(); }

private:
    template <class>
    friend class Subscription;
    std::vector<Recipe> recipes_;
};

namespace window {

// Whether an event is about the window itself (opened, moved, focused ...),
// not input and not the runtime's redraw requests.
inline bool is_window_event(const Event& e) {
    return std::visit(
        [](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            return std::is_same_v<T, Opened> || std::is_same_v<T, Closed> || std::is_same_v<T, Moved> ||
                   std::is_same_v<T, Resized> || std::is_same_v<T, CloseRequested> || std::is_same_v<T, Focused> ||
                   std::is_same_v<T, Unfocused> || std::is_same_v<T, Rescaled>;
        },
        e);
}

// Every window event of every window: `f(id, event)` makes the message.
template <class F>
auto events(F f) {
    using Message = std::invoke_result_t<F, Id, const Event&>;
    return Subscription<Message>::from(
        [f = std::move(f)](Id id, const Event& e, event::Status) -> std::optional<Message> {
            if (!is_window_event(e)) return std::nullopt;
            return f(id, e);
        });
}

// Every window that closed: `f(id)` makes the message.
template <class F>
auto close_events(F f) {
    using Message = std::invoke_result_t<F, Id>;
    return Subscription<Message>::from(
        [f = std::move(f)](Id id, const Event& e, event::Status) -> std::optional<Message> {
            if (!std::holds_alternative<Closed>(e)) return std::nullopt;
            return f(id);
        });
}

}  // namespace window

namespace keyboard {

// Key presses that no widget captured: `f(key, modifiers)` returns a message
// or nothing.
template <class F>
auto on_key_press(F f) {
    using Result = std::invoke_result_t<F, const Key&, Modifiers>;
    using Message = typename Result::value_type;
    return Subscription<Message>::from(
        [f = std::move(f)](window::Id, const Event& e, event::Status s) -> std::optional<Message> {
            const auto* press = std::get_if<KeyPressed>(&e);
            if (press == nullptr || s == event::Status::Captured) return std::nullopt;
            return f(press->key, press->modifiers);
        });
}

}  // namespace keyboard

}  // namespace ui
