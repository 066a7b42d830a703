#pragma once
// An application as the runtime runs it: a state, the functions that boot,
// update and view it, and the optional ones (subscription, title, theme and
// scale factor per window).

#include <ui/runtime/settings.hpp>
#include <ui/subscription.hpp>
#include <ui/task.hpp>
#include <ui/theme.hpp>
#include <ui/widget.hpp>
#include <ui/window.hpp>

#include <functional>
#include <string>
#include <type_traits>
#include <utility>

namespace ui {

template <class State, class Message>
struct Daemon {
    std::function<std::pair<State, Task<Message>>()> boot;
    std::function<Task<Message>(State&, Message)> update;
    std::function<Element<Message>(const State&, window::Id)> view;
    std::function<Subscription<Message>(const State&)> subscription_fn;
    std::function<std::string(const State&, window::Id)> title_fn;
    std::function<Theme(const State&, window::Id)> theme_fn;
    std::function<float(const State&, window::Id)> scale_factor_fn;
    Settings settings_value;

    Daemon subscription(std::function<Subscription<Message>(const State&)> f) && {
        subscription_fn = std::move(f);
        return std::move(*this);
    }
    Daemon title(std::function<std::string(const State&, window::Id)> f) && {
        title_fn = std::move(f);
        return std::move(*this);
    }
    Daemon theme(std::function<Theme(const State&, window::Id)> f) && {
        theme_fn = std::move(f);
        return std::move(*this);
    }
    Daemon scale_factor(std::function<float(const State&, window::Id)> f) && {
        scale_factor_fn = std::move(f);
        return std::move(*this);
    }
    Daemon settings(Settings s) && {
        settings_value = std::move(s);
        return std::move(*this);
    }
};

// `boot()` returns the first state and task; `update(state, message)` a
// task; `view(state, id)` an element.
template <class Boot, class Update, class View>
auto daemon(Boot boot, Update update, View view) {
    using Pair = std::invoke_result_t<Boot&>;
    using State = typename Pair::first_type;
    using Message = typename Pair::second_type::message_type;
    Daemon<State, Message> d;
    d.boot = std::move(boot);
    d.update = std::move(update);
    d.view = std::move(view);
    return d;
}

}  // namespace ui
