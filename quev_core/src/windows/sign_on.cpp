/*
 * Runs the sign-on window: it collects a screen name and a password, passes them to the client
 * when they are long enough, and stores them in the keychain after the sign-on succeeds. The
 * widgets built by view() only send messages; update() turns these into changed fields or tasks,
 * and the next view reads the fields again through submit(). On success, saving and closing start
 * side by side. on_open() must have stored the window's id by then, or no close is sent. Two
 * canvas drawings supply the logo and the face of the sign-on button.
 */
#include <quev_core/windows/sign_on.hpp>

#include <quev_core/desktop/url_opener.hpp>

#include <quev_client/async/blocking.hpp>

#include <quev_win9x/button.hpp>
#include <quev_win9x/rule.hpp>
#include <quev_win9x/text_input.hpp>
#include <quev_win9x/title_bar.hpp>
#include <quev_win9x/window_border.hpp>

#include <logging/log.hpp>

#include <ui/widgets.hpp>

#include <boost/asio/awaitable.hpp>

#include <utility>

namespace quev_core::sign_on {

namespace {

namespace am = quev_core::message;
namespace sm = quev_core::sign_on::message;

constexpr std::string_view log_target = "quev_core::windows::sign_on";
// The screen name and the password are stored as two entries under these fixed names, whoever
// signs on. Renaming one would leave what is already stored under the old name.
constexpr std::string_view username_account = "__username__";
constexpr std::string_view password_account = "__password__";

using ui::Alignment;
using ui::Color;
using ui::Length;
using ui::Padding;
using ui::text::LineHeight;

// This and password_changed are handed to the text inputs, which call them with the new text;
// update() then stores it in the field.
AppMessage screen_name_changed(std::string text) { return am::SignOn{sm::ScreenNameChanged{std::move(text)}}; }
AppMessage password_changed(std::string text) { return am::SignOn{sm::PasswordChanged{std::move(text)}}; }
// The link in the text already carries a complete message, so a click passes it on unchanged.
AppMessage link_message(AppMessage link) { return link; }

ui::ContainerStyle panel_style(const ui::Theme&) { return {std::nullopt, Color::hex(0xC0C0C0), {}, false}; }
ui::ContainerStyle blue_panel_style(const ui::Theme&) { return {std::nullopt, Color::hex(0x0860A8), {}, false}; }

ui::Font font(std::string name, ui::text::Weight weight = ui::text::Weight::Normal,
              ui::text::Style style = ui::text::Style::Normal, ui::text::Stretch stretch = ui::text::Stretch::Normal) {
    ui::Font f = ui::Font::with_name(std::move(name));
    f.weight = weight;
    f.style = style;
    f.stretch = stretch;
    return f;
}

// line_height is a multiple of the text size, not pixels: 1.2 at size 96 gives lines of about 115.
ui::canvas::Text canvas_text(std::string content, ui::Font f, float size, float line_height, Color color,
                             ui::Point at) {
    ui::canvas::Text t;
    t.content = std::move(content);
    t.font = std::move(f);
    t.size = size;
    t.line_height = LineHeight::relative(line_height);
    t.color = color;
    t.position = at;
    return t;
}

// Without a colour the text keeps the widget's default. The fixed width does not depend on the
// wording of the label.
Element label(std::string text, ui::Font f, std::optional<Color> color) {
    auto t = ui::Text<AppMessage>(std::move(text))
                 .font(std::move(f))
                 .size(10)
                 .line_height(LineHeight::relative(1.3f))
                 .align_y(Alignment::Center);
    if (color) t = std::move(t).color(*color);
    return ui::container<AppMessage>(std::move(t)).width(Length::fixed(78)).padding(Padding{2, 0, 0, 0});
}

}  // namespace

// At least 4 bytes of name and 9 of password: "abcd" with nine letters passes, "abc" does not.
// size() counts bytes, so a letter outside ASCII counts as more than one in UTF-8. The same test
// decides whether to submit, to sign on and to save.
bool passes_length_test(std::string_view screen_name, std::string_view password) {
    return screen_name.size() > 3 && password.size() > 8;
}

// Drops every slash at the end first, so that both "web" and "web//" give
// "web/settings/app-passwords" with a single slash between. Only the view is shortened; the
// caller's string is untouched.
std::string app_passwords_url(std::string_view web_url) {
    while (web_url.ends_with('/')) web_url.remove_suffix(1);
    return std::string(web_url) + "/settings/app-passwords";
}

// web_url may hold an error instead of an address. It is kept as it is and looked at only when the
// link is clicked, so a bad setting does not stop the window from opening.
Window::Window(ui::Theme theme, std::string title, desktop::Keychain keychain, quev_client::Setting web_url)
    : FocusTrackingWindow(false),
      theme_(std::move(theme)),
      title_(std::move(title)),
      keychain_(std::move(keychain)),
      web_url_(std::move(web_url)) {}

// The id is kept for update(), which needs it to close the window after a successful sign-on.
Task Window::on_open(ui::window::Id id) {
    id_ = id;
    return Task::none();
}

// Gives the message that submits the current fields, or nothing while they are too short. It holds
// copies, so it stands for the fields as they were when the view was built.
std::optional<AppMessage> Window::submit() const {
    if (!passes_length_test(screen_name_, password_)) return std::nullopt;
    return AppMessage(am::SignOn{sm::Submit{screen_name_, password_}});
}

// Works on a copy of the setting, so the task does not reach back into the window. A setting in
// error and a failed opening are both only logged, and either way the task ends with the no-op
// message.
Task Window::open_app_passwords() const {
    return Task::perform(
        [web_url = web_url_]() -> boost::asio::awaitable<void> {
            if (!web_url) {
                logging::error(log_target, "{}", web_url.error().message);
                co_return;
            }
            auto opened = co_await desktop::open_url(app_passwords_url(*web_url));
            if (!opened) logging::error(log_target, "{:?}", opened.error());
        },
        [] { return AppMessage(am::None{}); });
}

// The keychain may wait on a prompt or a slow service, so the writes run on
// the pool for blocking work, bounded by the keychain's timeout, while the
// window closes and the tasks go on.
Task Window::save_credentials() const {
    // The keychain and both values are copied into the task, because the window may be gone before
    // the writes finish.
    return Task::perform(
        [keychain = keychain_, username = screen_name_, password = password_]() -> boost::asio::awaitable<void> {
            const auto [username_saved, password_saved] = co_await quev_client::spawn_blocking([&] {
                // Both writes are tried even if one fails. They are arguments of one call, so C++
                // leaves their order open; nothing may count on the name being written first.
                return std::pair(keychain.set_password(username_account, username),
                                 keychain.set_password(password_account, password));
            });
            // Each failure is logged by itself and goes no further: the user is signed on by now,
            // and the window is closing.
            if (!username_saved) logging::error(log_target, "failed to save username: {:?}", username_saved.error());
            if (!password_saved) logging::error(log_target, "failed to save password: {:?}", password_saved.error());
        },
        [] { return AppMessage(am::None{}); });
}

// Handles two kinds of message, the window's own SignOn messages and the client's news; others do
// nothing. The message is taken by value, so the typed text can be moved out of it.
Task Window::update(AppMessage msg) {
    if (auto* sign_on = std::get_if<am::SignOn>(&msg.variant())) {
        auto& m = sign_on->message;
        if (auto* changed = std::get_if<sm::ScreenNameChanged>(&m)) {
            screen_name_ = std::move(changed->text);
        } else if (auto* changed = std::get_if<sm::PasswordChanged>(&m)) {
            password_ = std::move(changed->text);
        } else if (std::holds_alternative<sm::ClickedAppPasswordLink>(m)) {
            return open_app_passwords();
        } else if (auto* submitted = std::get_if<sm::Submit>(&m)) {
            // The fields take the values from the message, because save_credentials() reads the
            // fields and not the message.
            screen_name_ = submitted->username;
            password_ = submitted->password;
            // Tested again here, since this branch takes a Submit whatever its contents. One that
            // is too short still replaces the fields but starts no sign-on.
            if (passes_length_test(screen_name_, password_)) {
                return Task::done(action(quev_client::bluesky::action::SignOn{screen_name_, password_}));
            }
        }
        return Task::none();
    }
    if (auto* c = std::get_if<am::Client>(&msg.variant())) {
        // Only a success matters here. After other client messages, a failed sign-on among them,
        // the window stays open with its fields as they were, ready for another try.
        if (!std::holds_alternative<quev_client::bluesky::message::SignOnSuccess>(*c->message)) return Task::none();
        // After a resumed session the fields are empty and nothing is stored.
        Task save = passes_length_test(screen_name_, password_) ? save_credentials() : Task::none();
        // Without an id there is no window to address, so the close becomes an empty task.
        Task close = id_ ? Task::done(window_message(*id_, window::message::Close{})) : Task::none();
        // A batch does not order its tasks, so the close need not wait for the keychain.
        return Task::batch(std::move(save), std::move(close));
    }
    return Task::none();
}

// Builds the window from the current fields. The submit message is worked out once and shared by
// both inputs and the button, so all three agree on whether the input is long enough.
Element Window::view(ui::window::Id id) const {
    const std::optional<AppMessage> on_submit = submit();

    Element logo =
        ui::Row<AppMessage>()
            .padding(Padding{7, 0, 0, 0})
            .push(
                ui::container<AppMessage>(
                    ui::container<AppMessage>(
                        ui::Column<AppMessage>().push(
                            ui::Canvas<AppMessage>(SignOnLogo{}).width(Length::fixed(190)).height(Length::fixed(150))))
                        .width(Length::fixed(190))
                        .height(Length::fixed(150))
                        .style(blue_panel_style))
                    .width(Length::fill())
                    .align_x(Alignment::Center));

    // A grey line directly above a white one, each one pixel high, looks like a groove cut into
    // the panel. The container's height of 2 is the sum of the two.
    Element separator =
        ui::container<AppMessage>(
            ui::container<AppMessage>(
                ui::Column<AppMessage>()
                    .push(ui::Rule<AppMessage>::horizontal(1).style(quev_win9x::rule_style(Color::hex(0x808080))))
                    .push(ui::Rule<AppMessage>::horizontal(1).style(quev_win9x::rule_style(Color::hex(0xFFFFFF)))))
                .width(Length::fill())
                .height(Length::fixed(2)))
            .width(Length::fill())
            .padding(Padding{6, 0, 6, 0});

    using Span = ui::RichText<AppMessage>::Span;
    // Sets the font and size on each piece, so the link and the words around it look alike except
    // for the link's colour and underline.
    auto span = [](std::string text) {
        Span s = ui::span<AppMessage>(std::move(text));
        s.font = ui::Font::with_name("WineTahoma");
        s.size = 9;
        return s;
    };
    Span link = span("App-Specific Password");
    link.color = Color::hex(0x0000FF);
    link.underline = true;
    // The click takes the same way as the other input: the message goes to update(), which starts
    // open_app_passwords().
    link.link = AppMessage(am::SignOn{sm::ClickedAppPasswordLink{}});
    std::vector<Span> spans;
    spans.push_back(span("Use an "));
    spans.push_back(std::move(link));
    spans.push_back(span("."));
    Element link_line = ui::container<AppMessage>(ui::RichText<AppMessage>(std::move(spans))
                                                      .line_height(LineHeight::relative(1.3f))
                                                      .align_x(Alignment::Center)
                                                      .width(Length::shrink())
                                                      .height(Length::shrink())
                                                      .on_link_click(link_message));

    // The screen name and its label form one group and the password with its link line another, so
    // the form's spacing of 4 falls between the groups and not inside them.
    Element screen_name_group =
        ui::Column<AppMessage>()
            .push(label(
                "ScreenName",
                font("WineTahomaBold", ui::text::Weight::Bold, ui::text::Style::Italic, ui::text::Stretch::Condensed),
                Color::hex(0x333366)))
            .push(quev_win9x::text_input<AppMessage>("sign-on-screen-name", "<Screen Name>", screen_name_,
                                                     screen_name_changed, on_submit, false));
    // Shares on_submit with the screen name's input, so submitting from either field sends the
    // same message.
    Element password_group = ui::Column<AppMessage>()
                                 .push(label("Password", font("WineTahoma"), std::nullopt))
                                 .push(quev_win9x::text_input<AppMessage>("sign-on-password", "", password_,
                                                                          password_changed, on_submit, true))
                                 .push(std::move(link_line));
    Element form = ui::container<AppMessage>(
        ui::Column<AppMessage>().spacing(4).push(std::move(screen_name_group)).push(std::move(password_group)));

    // Never disabled: released with too-short input it sends the App's no-op.
    Element banner = ui::container<AppMessage>(
                         ui::Canvas<AppMessage>(SignOnBanner{}).width(Length::fixed(30)).height(Length::fixed(32)))
                         .padding(Padding{1, 4, 4, 3});
    // Borders and padding are cleared, so the drawn banner alone makes up the button's face.
    Element button = quev_win9x::Button<AppMessage>(std::move(banner))
                         .borders(quev_win9x::Borders{})
                         .width(Length::shrink())
                         .height(Length::shrink())
                         .padding(0)
                         .on_release(on_submit.value_or(AppMessage(am::None{})));
    // The filling space before the button pushes it to the right edge.
    Element button_row = ui::Row<AppMessage>()
                             .padding(Padding{6, 0, 0, 0})
                             .push(ui::Space<AppMessage>::horizontal(Length::fill()))
                             .push(std::move(button));

    Element content = ui::Column<AppMessage>()
                          .padding(Padding{0, 7, 0, 7})
                          .push(std::move(logo))
                          .push(std::move(separator))
                          .push(std::move(form))
                          .push(std::move(button_row));
    // The outer container fills the window and paints the grey, so the colour also covers the area
    // below the content.
    Element body = ui::container<AppMessage>(
                       ui::container<AppMessage>(std::move(content)).width(Length::fill()).align_x(Alignment::Center))
                       .width(Length::fill())
                       .height(Length::fill())
                       .style(panel_style);

    return quev_win9x::WindowBorder<AppMessage>(
               ui::Column<AppMessage>()
                   .push(quev_win9x::title_bar<AppMessage>("Sign On", window_message(id, window::message::Drag{}),
                                                           window_message(id, window::message::Close{}), focused_))
                   .push(std::move(body)))
        .width(Length::fill())
        .height(Length::fill())
        .padding(4)
        .on_resize([id](ui::window::Direction d) { return resize_message(id, d); });
}

// Later calls paint over earlier ones, so the order matters: the icon lies at the back and the
// words come last. All positions are fixed for the 190 by 150 canvas that view() makes.
void SignOnLogo::draw(ui::canvas::Frame& frame, const ui::Theme&, const ui::Rectangle&, ui::mouse::Cursor) const {
    const ui::Font icons = ui::Font::with_name("Material Icons");
    const ui::Font at = ui::Font::with_name("Routed Gothic Half Italic").italic();
    const ui::Font bold = ui::Font::with_name("WineTahomaBold").bold();
    frame.fill_text(canvas_text("\xEE\x83\x8B", icons, 112, 1.2f, Color::hex(0x0A75C2), {82, 16}));  // U+E0CB
    // A black copy 6 pixels to the right of and below the yellow one, drawn first so that it shows
    // as its shadow.
    frame.fill_text(canvas_text("@", at, 96, 1.2f, Color::hex(0x000000), {12, 40}));
    frame.fill_text(canvas_text("@", at, 96, 1.2f, Color::hex(0xFFFF00), {6, 34}));
    frame.fill_text(canvas_text("AT", bold, 17, 1.2f, Color::hex(0xFFFFFF), {127, 45}));
    frame.fill_text(canvas_text("Talvo", bold.italic(), 12, 1.2f, Color::hex(0xFFFFFF), {105, 66}));
}

// Draws the button's face: the "@" near the top and the caption placed from the bottom edge.
void SignOnBanner::draw(ui::canvas::Frame& frame, const ui::Theme&, const ui::Rectangle&, ui::mouse::Cursor) const {
    const float h = frame.size().height;
    // A black dash, 5 pixels wide and 1 high, on the lowest row; with the canvas height of 32 that
    // is y = 31.
    frame.fill_rectangle({0, h - 1}, {5, 1}, Color::hex(0x000000));
    const ui::Font at = ui::Font::with_name("Routed Gothic Half Italic").italic();
    // A light green "@" with a one-pixel black outline.
    for (float dx = -1; dx <= 1; ++dx) {
        for (float dy = -1; dy <= 1; ++dy) {
            // Nine black copies, with x from 3 to 5 and y from -1 to 1, spread one pixel to every
            // side of the place where the green one goes.
            frame.fill_text(canvas_text("@", at, 22, 1.2f, Color::hex(0x000000), {4 + dx, dy}));
        }
    }
    frame.fill_text(canvas_text("@", at, 22, 1.2f, Color::hex(0x000000), {4, 0}));
    // Has to come after the black copies, which would otherwise cover it; what still shows of them
    // around it is the outline.
    frame.fill_text(canvas_text("@", at, 22, 1.2f, Color::hex(0x90FC90), {4, 0}));
    const ui::Font sans = ui::Font::with_name("Microsoft Sans Serif");
    // The white copy lies one pixel to the right of and below the black one and is drawn first,
    // which gives the caption a light edge. At a height of 32 the two start at y = 24 and y = 23.
    frame.fill_text(canvas_text("Sign On", sans, 8, 1.0f, Color::hex(0xFFFFFF), {1, h - 8}));
    frame.fill_text(canvas_text("Sign On", sans, 8, 1.0f, Color::hex(0x000000), {0, h - 9}));
}

}  // namespace quev_core::sign_on
