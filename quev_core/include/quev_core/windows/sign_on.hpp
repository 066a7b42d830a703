#pragma once
// The Sign On window: screen name, password, the link to the page where app
// passwords are made, and the Sign On button. After a successful sign-on it
// stores what was typed in the keychain and closes itself.

#include <quev_core/desktop/keychain.hpp>
#include <quev_core/windows/sign_on_message.hpp>
#include <quev_core/windows/window.hpp>

#include <quev_client/settings.hpp>

#include <ui/widgets/canvas.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace quev_core::sign_on {

// Both long enough to send: a screen name of more than 3 bytes and a password
// of more than 8 (UTF-8 bytes, not characters).
bool passes_length_test(std::string_view screen_name, std::string_view password);

// The address of the page where app passwords are made, on the web host
// `web_url`.
std::string app_passwords_url(std::string_view web_url);

class Window final : public FocusTrackingWindow {
public:
    // `keychain` is where a successful sign-on stores the credentials;
    // `web_url` the web host of the app-password page (an error is logged
    // when the link is clicked).
    Window(ui::Theme theme, std::string title, desktop::Keychain keychain = desktop::Keychain(),
           quev_client::Setting web_url = quev_client::Settings{}.web_url);

    Task on_open(ui::window::Id id) override;
    float scale_factor() const override { return scale_factor_; }
    ui::Theme theme() const override { return theme_; }
    std::string title() const override { return title_; }
    Task update(AppMessage message) override;
    Element view(ui::window::Id id) const override;

    // Asks the URL opener for the app-password page and waits for it; always
    // yields `None` (a failure is logged).
    Task open_app_passwords() const;

    const std::optional<ui::window::Id>& id() const { return id_; }
    const std::string& screen_name() const { return screen_name_; }
    const std::string& password() const { return password_; }

private:
    std::optional<AppMessage> submit() const;
    Task save_credentials() const;

    std::optional<ui::window::Id> id_;
    ui::Theme theme_;
    std::string title_;
    std::string screen_name_;
    std::string password_;
    float scale_factor_ = 1.0f;
    desktop::Keychain keychain_;
    quev_client::Setting web_url_;
};

// The logo on its blue box.
struct SignOnLogo final : ui::canvas::Program {
    void draw(ui::canvas::Frame& frame, const ui::Theme& theme, const ui::Rectangle& bounds,
              ui::mouse::Cursor cursor) const override;
};

// The Sign On button's face: a green "@" and the label.
struct SignOnBanner final : ui::canvas::Program {
    float width = 30;
    float height = 32;
    void draw(ui::canvas::Frame& frame, const ui::Theme& theme, const ui::Rectangle& bounds,
              ui::mouse::Cursor cursor) const override;
};

}  // namespace quev_core::sign_on
