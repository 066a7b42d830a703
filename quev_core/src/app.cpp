/*
 * Runs the whole program as one message loop: it owns the open windows in a registry by id, routes
 * each message to one window, to all of them or to its own handlers, and returns tasks for the
 * work that follows. Client results pass through on_client, which opens and closes windows as the
 * session changes and lets the remaining results through to the windows. A window enters the
 * registry when its opening is requested and leaves it only when its Closed message arrives. An
 * empty registry at that moment ends the program, so code that replaces windows opens the new one
 * before closing the old.
 */
#include <quev_core/app.hpp>

#include <quev_core/chat/helpers.hpp>
#include <quev_core/embedded.hpp>
#include <quev_core/failure.hpp>
#include <quev_core/theme.hpp>
#include <quev_core/windows/buddy_list.hpp>
#include <quev_core/windows/chat.hpp>
#include <quev_core/windows/dialogs.hpp>
#include <quev_core/windows/sign_on.hpp>

#include <quev_client/client.hpp>
#include <quev_client/session_stream.hpp>

#include <logging/log.hpp>

#include <ui/widgets.hpp>

#include <QImage>

#include <algorithm>

namespace quev_core {

namespace {

namespace am = quev_core::message;
namespace bm = quev_client::bluesky::message;
constexpr std::string_view log_target = "quev_core::app";

constexpr std::string_view restricted_text =
    "Bluesky thinks your country or region has a law preventing you from using certain features.";
constexpr std::string_view blocked_text =
    "Bluesky thinks your country or region has a law preventing you from doing this.";

// The embedded icon, decoded anew for every window; none when it does not decode.
std::optional<ui::window::Icon> window_icon() {
    const auto png = embedded::icon_png();
    QImage image;
    if (!image.loadFromData(reinterpret_cast<const uchar*>(png.data()), static_cast<int>(png.size()))) {
        return std::nullopt;
    }
    // The fixed format gives four bytes per pixel in the order red, green, blue, alpha, whatever
    // the PNG itself used.
    image = image.convertToFormat(QImage::Format_RGBA8888);
    const auto width = static_cast<std::uint32_t>(image.width());
    const auto height = static_cast<std::uint32_t>(image.height());
    std::vector<std::uint8_t> rgba;
    rgba.reserve(std::size_t{width} * height * 4);
    // Copied row by row through constScanLine, so the result is tightly packed and does not depend
    // on the image's row stride. An icon of 16 by 16 pixels gives 16 * 16 * 4 = 1024 bytes.
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = image.constScanLine(y);
        rgba.insert(rgba.end(), line, line + std::size_t{width} * 4);
    }
    auto icon = ui::window::Icon::from_rgba(std::move(rgba), width, height);
    if (!icon) return std::nullopt;
    return std::move(*icon);
}

// Appended to a title by open_chat without any separator, so each suffix brings its own space or
// apostrophe: "Ann" becomes "Ann's Chat", "News" becomes "News Feed".
std::string_view chat_suffix(const chat::ChatKind& kind) {
    switch (kind.tag) {
        case chat::ChatKind::Tag::Chat: return "'s Chat";
        case chat::ChatKind::Tag::Feed: return " Feed";
        case chat::ChatKind::Tag::List: return " List";
    }
    // Reached only by a tag outside the three enumerators.
    return {};
}

// A chat that lists no members passes for any account, since nothing in it speaks against the
// account.
bool has_member(const quev_client::bluesky::Chat& chat, const std::string& account) {
    return chat.members.empty() ||
           std::any_of(chat.members.begin(), chat.members.end(), [&](const auto& m) { return m.id == account; });
}

}  // namespace

std::unique_ptr<Window> new_sign_on_window(quev_client::Setting web_url) {
    return std::make_unique<sign_on::Window>(classic_2000(), "Sign On", desktop::Keychain(), std::move(web_url));
}

// The cell is made once and never replaced, because chat windows hold the same pointer; a reset
// has to change its contents.
App::App() : buddies_(std::make_shared<SharedBuddies>()) {}
App::App(App&&) noexcept = default;
App& App::operator=(App&&) noexcept = default;
App::~App() = default;

std::pair<App, Task> App::new_with_config_id(std::uint8_t config_id) {
    App app;
    // The settings are read once, here. Without them (a malformed service
    // URL) the client reads them again only to report why it cannot start.
    auto settings = quev_client::Settings::from_environment();
    // Kept even when it is an error, so the Sign On window can still open; it gets the error in
    // place of the address.
    if (settings) app.web_url_ = settings->web_url;
    else app.web_url_ = std::unexpected(settings.error());
    Task open = app.open_sign_on();
    // The client starts only once the Sign On window exists, so nothing it
    // says can reach a window that is not there yet.
    Task client = Task::run(
        [config_id, settings = std::move(settings)] {
            // Runs inside the task, so the failed settings are reported through the client's
            // messages like other client results.
            if (!settings) return quev_client::Client::connect_old(config_id);
            quev_client::StreamOptions options;
            options.settings = *settings;
            return quev_client::Client::connect_old(config_id, std::move(options));
        },
        [](quev_client::bluesky::Message m) { return quev_core::client(std::move(m)); });
    return {std::move(app), std::move(open).then(std::move(client))};
}

// The id is known as soon as the opening is requested. That lets the window be registered at once,
// while the returned task does the opening, announces Opened and then runs the window's on_open
// task. The caller must return or chain that task, or the registered window never appears.
std::pair<ui::window::Id, Task> App::open_window_adv(std::unique_ptr<Window> window, float width, float height) {
    ui::window::Settings settings;
    settings.size = {width, height};
    // The opening size is also the smallest: a window opened at 210 by 335 can grow but not shrink
    // below that.
    settings.min_size = ui::Size{width, height};
    settings.position = ui::window::Position::platform_default();
    settings.visible = true;
    settings.resizable = true;
    // Without the system's frame, moving and resizing come from the window's own content as Drag
    // and DragResize messages, handled in on_window.
    settings.decorations = false;
    settings.transparent = false;
    settings.level = ui::window::Level::Normal;
    settings.exit_on_close_request = true;
    settings.icon = window_icon();
    auto [id, opening] = ui::window::open(std::move(settings));
    Task task =
        std::move(opening).map([](ui::window::Id opened) { return window_message(opened, window::message::Opened{}); });
    // on_open is called here, before the move into the registry below leaves the pointer empty.
    task = std::move(task).then(window->on_open(id));
    windows_.insert_or_assign(id, std::move(window));
    return {id, std::move(task)};
}

Task App::open_sign_on() { return open_window_adv(new_sign_on_window(web_url_), 210, 335).second; }

Task App::restricted_alert() {
    return open_window_adv(
               std::make_unique<alert::Window>(classic_2000(), "Alert: Restricted", std::string(restricted_text)), 213,
               89)
        .second;
}

// Each of the two alert kinds has one slot holding the id of its alert on the screen.
Task App::failure_alert(failure::Alert alert, std::string text) {
    std::optional<ui::window::Id>& slot = alert == failure::Alert::SignOn ? sign_on_alert_ : new_chat_alert_;
    auto [id, open] = open_window_adv(
        std::make_unique<alert::Window>(classic_2000(), std::string(failure::alert_title(alert)), std::move(text)), 213,
        89);
    // The newest failure stands in for an earlier one still on the screen.
    Task close_earlier = slot ? ui::window::close<Message>(*slot) : Task::none();
    // Set before the earlier alert reports Closed. With alert 5 in the slot and 8 opening, the
    // slot holds 8 when 5 closes, so on_window finds no match and leaves it alone.
    slot = id;
    return std::move(open).then(std::move(close_earlier));
}

// Brings the shared buddy state up to date first, then hands the message to the windows, so a chat
// window that reads the state while updating sees the change.
Task App::update_children(const Message& message) {
    if (const auto* c = std::get_if<am::Client>(&message.variant())) {
        if (const auto* added = std::get_if<bm::BuddyAdded>(&*c->message)) {
            // The revision grows only when the set really changes: a buddy reported twice is
            // inserted once and counted once.
            if (buddies_->buddies.insert(added->buddy.user.id).second) ++buddies_->revision;
            if (added->buddy.mutual) buddies_->mutuals.insert(added->buddy.user.id);
        } else if (const auto* blocked = std::get_if<bm::UserBlocked>(&*c->message)) {
            // Blocking someone who was not a buddy erases nothing and leaves the revision as it
            // was.
            if (buddies_->buddies.erase(blocked->did) > 0) ++buddies_->revision;
        }
    }
    std::vector<Task> tasks;
    tasks.reserve(windows_.size());
    // Each window gets its own copy; a client result's copies share one payload.
    for (auto& [id, window] : windows_) tasks.push_back(window->update(message));
    return Task::batch(std::move(tasks));
}

// The single entry point for messages. `v` refers into `message`, so a branch that moves from
// either must return without using them again.
Task App::update(Message message) {
    logging::trace(log_target, "App::Update: {}", message);
    auto& v = message.variant();
    if (auto* a = std::get_if<am::Action>(&v)) {
        // The sender comes with the client's Ready result. An action sent before that, or after
        // the channel has closed, is logged and dropped, not queued.
        if (!sender_) {
            logging::error(log_target, "uninitialized app");
        } else if (!sender_->send(std::move(a->action))) {
            logging::error(log_target, "channel closed");
        }
        return Task::none();
    }
    if (std::holds_alternative<am::BuddyList>(v) || std::holds_alternative<am::Chat>(v) ||
        std::holds_alternative<am::NewChat>(v) || std::holds_alternative<am::SignOn>(v)) {
        return update_children(message);
    }
    if (std::holds_alternative<am::Client>(v)) return on_client(std::move(message));
    if (auto* close = std::get_if<am::CloseChat>(&v)) {
        auto it = chat_windows_.find(close->kind);
        if (it == chat_windows_.end()) return Task::none();
        // Goes back through update as a Close request, so a chat closed this way takes the same
        // path as one closed by its own button.
        return Task::done(window_message(it->second, window::message::Close{}));
    }
    if (auto* confirm = std::get_if<am::Confirm>(&v)) {
        // Only the dialog that was answered gets this; an answer for a dialog already gone is
        // ignored.
        auto it = windows_.find(confirm->id);
        if (it == windows_.end()) return Task::none();
        return it->second->update(std::move(message));
    }
    if (auto* key = std::get_if<am::Key>(&v)) {
        if (key->key.is(ui::keyboard::Named::Tab)) return ui::widget::focus_next<Message>();
        return update_children(message);
    }
    if (auto* open = std::get_if<am::OpenChat>(&v)) return open_chat(std::move(*open));
    if (auto* ask = std::get_if<am::OpenConfirm>(&v)) {
        std::optional<Message> on_cancel;
        // The cancel message is optional and also held indirectly, as on_confirm is: the first
        // star opens the optional, the second its holder.
        if (ask->on_cancel) on_cancel = std::move(**ask->on_cancel);
        auto window = std::make_unique<confirm::Window>(classic_2000(), std::move(ask->title), std::move(ask->text),
                                                        std::move(*ask->on_confirm), std::move(on_cancel));
        return open_window_adv(std::move(window), 250, 89).second;
    }
    if (auto* w = std::get_if<am::Window>(&v)) return on_window(w->id, std::move(w->message));
    if (auto* e = std::get_if<am::WindowEvent>(&v)) {
        // Events can name a window that has left the registry, so an unknown id is ignored. Of the
        // known windows' events only gaining and losing focus matter here.
        auto it = windows_.find(e->id);
        if (it == windows_.end()) return Task::none();
        if (std::holds_alternative<ui::window::Focused>(e->event)) return it->second->on_focus();
        if (std::holds_alternative<ui::window::Unfocused>(e->event)) return it->second->on_unfocus();
        return Task::none();
    }
    return Task::none();
}

// Decides per result whether the windows see it: the branches that return without update_children
// keep it from them.
Task App::on_client(Message message) {
    const auto& result = *std::get<am::Client>(message.variant()).message;
    if (const auto* ready = std::get_if<bm::Ready>(&result)) {
        // Must be stored before the returned message is handled, since the region request goes
        // back through update and needs the sender there.
        sender_ = ready->sender;
        return Task::done(action(quev_client::bluesky::action::GetRegionFeatures{}));
    }
    if (auto* success = std::get_if<bm::SignOnSuccess>(&result)) {
        // A different account starts from an empty buddy state.
        if (account_id_ != success->account_id) {
            const auto revision = buddies_->revision;
            *buddies_ = SharedBuddies{};
            // The counter moves on instead of restarting. If it went from 7 back to 0, seven new
            // buddies would bring it to 7 again, and whoever remembered the old 7 would miss the
            // change.
            buddies_->revision = revision + 1;
        }
        account_id_ = success->account_id;
        // An alert of an earlier failed attempt has nothing more to say.
        Task close_alert = sign_on_alert_ ? ui::window::close<Message>(*sign_on_alert_) : Task::none();
        Task open =
            open_window_adv(std::make_unique<buddy_list::Window>(classic_2000(), "Buddy List", success->account_id),
                            180, 450)
                .second;
        // The Buddy List is registered by now, so it receives this result along with the Sign On
        // window. That also keeps the registry filled when the Sign On window closes itself.
        return Task::batch(std::move(open).then(update_children(message)), std::move(close_alert));
    }
    if (auto* sign_on_failure = std::get_if<bm::SignOnFailure>(&result)) {
        logging::warn(log_target, "failure! {:?}", sign_on_failure->error);
        // Told above the Sign On window, which keeps what was typed.
        failure::Notice notice = failure::of_sign_on(sign_on_failure->error);
        return failure_alert(*notice.alert, std::move(notice.text));
    }
    if (auto* failed = std::get_if<bm::ActionFailed>(&result)) {
        failure::Notice notice = failure::of(*failed);
        // A failure without an alert of its own is left to the windows, where the chat window that
        // sent the action can show it.
        if (!notice.alert) return update_children(message);
        Task alert = failure_alert(*notice.alert, std::move(notice.text));
        return Task::batch(std::move(alert), update_children(message));
    }
    if (std::holds_alternative<bm::LoggedOut>(result)) {
        std::vector<Task> closes;
        closes.reserve(windows_.size());
        // Collected before open_sign_on runs, so the new window is not among those to close.
        for (const auto& [id, window] : windows_) closes.push_back(ui::window::close<Message>(id));
        // The new window is registered before any close, so the program never
        // sees an empty registry here.
        return open_sign_on().then(Task::batch(std::move(closes)));
    }
    if (auto* new_chat = std::get_if<bm::NewChat>(&result)) {
        if (restricted_) return restricted_alert();
        if (!account_id_) {
            logging::error(log_target, "uninitialized app");
            return Task::none();
        }
        if (!has_member(new_chat->chat, *account_id_)) return Task::none();  // an earlier account's
        std::string title = chat::title_for_chat(*account_id_, new_chat->chat.members);
        Task children = update_children(message);
        // Opening goes through an OpenChat message, so a conversation that already has a window
        // draws attention to it instead of getting a second one. The windows' own tasks follow
        // after it.
        return Task::done(am::OpenChat{*account_id_, chat::ChatKind::chat(new_chat->chat.id), std::move(title)})
            .then(std::move(children));
    }
    if (auto* region = std::get_if<bm::RegionFeatures>(&result)) {
        using quev_client::region_features::Restriction;
        if (region->restrictions == Restriction::Restricted) {
            // Remembered for later: from now on open_chat and the NewChat branch answer a
            // conversation with the alert.
            restricted_ = true;
            Task alert = restricted_alert();
            std::vector<Task> closes;
            for (const auto& [kind, id] : chat_windows_) closes.push_back(ui::window::close<Message>(id));
            return std::move(alert).then(Task::batch(std::move(closes)));
        }
        if (region->restrictions == Restriction::Blocked) {
            auto [alert_id, alert] = open_window_adv(
                std::make_unique<alert::Window>(classic_2000(), "Alert: Blocked", std::string(blocked_text)), 213, 89);
            std::vector<Task> closes;
            for (const auto& [id, window] : windows_) {
                // The alert is already in the registry at this point and has to be left out, or it
                // would close along with the rest.
                if (id != alert_id) closes.push_back(ui::window::close<Message>(id));
            }
            return std::move(alert).then(Task::batch(std::move(closes)));
        }
        return Task::none();
    }
    // Results of tasks that an earlier account started may still arrive after
    // a log-out; those that name their account are kept from the next one.
    if (auto* added = std::get_if<bm::BuddyAdded>(&result)) {
        // With nobody signed on yet the comparison fails as well, so the buddy is dropped.
        if (account_id_ != added->buddy.list.account) return Task::none();
    } else if (auto* updated = std::get_if<bm::ChatUpdated>(&result)) {
        if (!account_id_ || !has_member(updated->chat, *account_id_)) return Task::none();
    }
    return update_children(message);
}

// Keeps at most one window per conversation, feed or list, with chat_windows_ mapping each kind to
// its window's id.
Task App::open_chat(am::OpenChat open) {
    // Only conversations are refused; feeds and lists still open under the restriction.
    if (restricted_ && open.kind.is_chat()) return restricted_alert();
    if (auto it = chat_windows_.find(open.kind); it != chat_windows_.end()) {
        return ui::window::request_user_attention<Message>(it->second, ui::window::UserAttention::Informational);
    }
    std::string title = open.title + std::string(chat_suffix(open.kind));
    auto window = std::make_unique<chat::Window>(open.kind, std::move(open.account_id), std::move(title),
                                                 classic_2000(), buddies_);
    auto [id, task] = open_window_adv(std::move(window), 300, 300);
    // The kind is moved only here, after the window has taken its copy and the suffix has been
    // chosen. The entry must equal the window's chat_kind(), which on_window uses to remove it.
    chat_windows_.insert_or_assign(std::move(open.kind), id);
    return std::move(task);
}

Task App::on_window(ui::window::Id id, window::Message message) {
    namespace wm = window::message;
    if (std::holds_alternative<wm::Close>(message)) return ui::window::close<Message>(id);
    if (std::holds_alternative<wm::Closed>(message)) {
        auto it = windows_.find(id);
        if (it == windows_.end()) logging::fatal("window missing!");
        // Taken out of the registry but kept alive to the end of this branch, because its kind,
        // its on_close and its type are still needed below.
        std::unique_ptr<Window> window = std::move(it->second);
        windows_.erase(it);
        if (auto kind = window->chat_kind()) {
            if (chat_windows_.erase(*kind) == 0) logging::fatal("chat missing!");
        }
        // A slot must not outlive its alert, or a later failure or sign-on would ask to close a
        // window that no longer exists.
        for (auto* alert : {&sign_on_alert_, &new_chat_alert_}) {
            if (*alert == id) alert->reset();
        }
        Task closing = window->on_close();
        // Tested after the erase, so it is true exactly when the last window has gone.
        if (windows_.empty()) return ui::exit<Message>();
        // The alert of a failed sign-on belongs to the Sign On window: it goes with it.
        if (sign_on_alert_ && dynamic_cast<const sign_on::Window*>(window.get())) {
            closing = Task::batch(std::move(closing), ui::window::close<Message>(*sign_on_alert_));
        }
        return closing;
    }
    if (std::holds_alternative<wm::Drag>(message)) return ui::window::drag<Message>(id);
    if (auto* resize = std::get_if<wm::DragResize>(&message)) {
        return ui::window::drag_resize<Message>(id, resize->direction);
    }
    auto it = windows_.find(id);
    if (it == windows_.end()) return Task::none();
    if (std::holds_alternative<wm::Opened>(message)) {
        // The window handles Opened first; then the focus moves to a widget in it, so the keyboard
        // works without a click.
        return it->second->update(window_message(id, std::move(message))).then(ui::widget::focus_next<Message>(id));
    }
    return it->second->update(window_message(id, std::move(message)));
}

Element App::view(ui::window::Id id) const {
    auto it = windows_.find(id);
    // An id without a registered window gets an empty element here, and an empty title and the
    // standard theme below, so drawing never depends on the registry holding it.
    if (it == windows_.end()) return ui::Space<Message>::horizontal();
    return ui::container<Message>(it->second->view(id)).width(ui::Length::fill()).height(ui::Length::fill());
}

std::string App::title(ui::window::Id id) const {
    auto it = windows_.find(id);
    return it == windows_.end() ? std::string() : it->second->title();
}

ui::Theme App::theme(ui::window::Id id) const {
    auto it = windows_.find(id);
    return it == windows_.end() ? classic_2000() : it->second->theme();
}

// The three sources of outside messages: window events, closed windows and the keyboard.
ui::Subscription<Message> App::subscription() const {
    return ui::Subscription<Message>::batch(
        ui::window::events([](ui::window::Id id, const ui::Event& e) { return Message(am::WindowEvent{id, e}); }),
        ui::window::close_events([](ui::window::Id id) { return window_message(id, window::message::Closed{}); }),
        ui::keyboard::on_key_press([](const ui::keyboard::Key& key, ui::keyboard::Modifiers) -> std::optional<Message> {
            // Filtered at the source, so ordinary typing does not send a message through update
            // for each key.
            if (!key.is(ui::keyboard::Named::Tab)) return std::nullopt;
            return Message(am::Key{key});
        }));
}

// Binds the App's methods to the UI loop. `boot` makes the App and its first task, and the one
// `scale` is used for every window.
ui::Daemon<App, Message> daemon(std::function<std::pair<App, Task>()> boot, float scale) {
    return ui::daemon(
               std::move(boot), [](App& app, Message m) { return app.update(std::move(m)); },
               [](const App& app, ui::window::Id id) { return app.view(id); })
        .subscription([](const App& app) { return app.subscription(); })
        .title([](const App& app, ui::window::Id id) { return app.title(id); })
        .scale_factor([scale](const App&, ui::window::Id) { return scale; })
        .theme([](const App& app, ui::window::Id id) { return app.theme(id); });
}

}  // namespace quev_core
