#pragma once
// The whole state of the user-interface side: the open windows, which chat
// window shows what, the buddy state the chat windows share, the signed-on
// account and the way to the service client. The runtime hands every
// message to `App::update`, one at a time on the main thread.

#include <quev_core/chat/kind.hpp>
#include <quev_core/failure.hpp>
#include <quev_core/message.hpp>
#include <quev_core/shared_buddies.hpp>
#include <quev_core/windows/window.hpp>

#include <quev_client/async/channel.hpp>
#include <quev_client/bluesky/action.hpp>
#include <quev_client/settings.hpp>

#include <ui/runtime.hpp>
#include <ui/subscription.hpp>
#include <ui/task.hpp>
#include <ui/theme.hpp>
#include <ui/window.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

namespace quev_core {

class App {
public:
    // The empty App: no account, no windows, not ready, not restricted.
    App();
    App(App&&) noexcept;
    App& operator=(App&&) noexcept;
    ~App();

    // The boot: the empty App with the Sign On window requested, and a task
    // that opens it and only then starts the service client for the session
    // file `config_id`, whose results arrive as `Message::Client`.
    static std::pair<App, Task> new_with_config_id(std::uint8_t config_id);

    Task update(Message message);
    Element view(ui::window::Id id) const;
    std::string title(ui::window::Id id) const;
    ui::Theme theme(ui::window::Id id) const;
    ui::Subscription<Message> subscription() const;

    // Gives a copy of `message` to every window; the batch of their tasks.
    Task update_children(const Message& message);
    // Opens one more "Alert: Restricted" window; its open task.
    Task restricted_alert();
    // Registers `window` under a fresh id at once and calls its `on_open`;
    // the task opens it (at `width` x `height` logical pixels), yields
    // `Window(id, Opened)` once it exists, then runs the window's own task.
    std::pair<ui::window::Id, Task> open_window_adv(std::unique_ptr<Window> window, float width, float height);

    // Read-only views for the tests and the runtime's helpers.
    const std::optional<std::string>& account_id() const { return account_id_; }
    const std::unordered_map<chat::ChatKind, ui::window::Id>& chat_windows() const { return chat_windows_; }
    const std::unordered_map<ui::window::Id, std::unique_ptr<Window>>& windows() const { return windows_; }
    const SharedBuddiesCell& buddies() const { return buddies_; }
    bool restricted() const { return restricted_; }
    bool ready() const { return sender_.has_value(); }

private:
    Task on_client(Message message);
    Task on_window(ui::window::Id id, window::Message message);
    Task open_chat(message::OpenChat open);
    Task open_sign_on();
    // Opens `alert` telling of a failure and keeps its id; one still open
    // from an earlier failure of the same kind closes.
    Task failure_alert(failure::Alert alert, std::string text);

    std::optional<std::string> account_id_;
    std::unordered_map<chat::ChatKind, ui::window::Id> chat_windows_;
    SharedBuddiesCell buddies_;
    std::unordered_map<ui::window::Id, std::unique_ptr<Window>> windows_;
    std::optional<quev_client::Sender<quev_client::bluesky::Action>> sender_;
    bool restricted_ = false;
    std::optional<ui::window::Id> sign_on_alert_;                     // telling of a failed sign-on
    std::optional<ui::window::Id> new_chat_alert_;                    // telling of a conversation that did not open
    quev_client::Setting web_url_ = quev_client::Settings{}.web_url;  // of the Sign On windows
};

// The runtime's wiring of an App: update, view, subscription, title, every
// window at `scale`, theme. `boot` makes the first App and task.
ui::Daemon<App, Message> daemon(std::function<std::pair<App, Task>()> boot, float scale);

// The Sign On window as the App opens it at start and after log-out; its link
// leads to the app-password page on `web_url`.
std::unique_ptr<Window> new_sign_on_window(quev_client::Setting web_url = quev_client::Settings{}.web_url);

}  // namespace quev_core
