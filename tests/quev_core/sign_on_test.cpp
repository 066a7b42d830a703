// The Sign On window inside the App on the headless backend: what Enter and
// the button send, what a successful sign-on stores in the (real) keychain,
// the masked trace, the link, and a few pixels the look fixes.

#include "app_support.hpp"
#include "desktop_support.hpp"

#include <quev_core/desktop/keychain.hpp>
#include <quev_core/theme.hpp>

#include <logging/log.hpp>
#include <logging/sinks.hpp>

#include <gtest/gtest.h>

#include <QImage>

namespace {

using namespace app_test;
namespace act = quev_client::bluesky::action;
namespace sm = quev_core::sign_on::message;
using Actions = std::vector<quev_client::bluesky::Action>;

// Where the button's "Sign On" label is drawn (the title bar's is higher up).
ui::Rectangle button_label(Runtime& rt, ui::window::Id id) {
    // Drawing comes first, so that the renderer's list of texts belongs to the window as it is
    // now.
    rt.screenshot(id);
    for (const auto& t : rt.runtime().find(id)->renderer.drawn_texts()) {
        if (t.text == "Sign On" && t.bounds.y > 200) return t.bounds;
    }
    // Stops the test with a reason instead of letting it click at a made-up position.
    throw std::runtime_error("no button label");
}

TEST(SignOn, LengthTestCountsBytes) {
    struct Case {
        const char* screen_name;
        const char* password;
        bool sends;
    };
    // The cases lie on both sides of each limit: 3 and 4 bytes of screen name, 8 and 9 of
    // password. The last two would give another result if characters were counted instead:
    // "\xC3\xA9\xC3\xA9" is only two characters but passes.
    const Case cases[] = {
        {"abc", "123456789", false},
        {"abcd", "12345678", false},
        {"abcd", "123456789", true},
        {"\xC3\xA9\xC3\xA9", "123456789", true},  // two two-byte characters: 4 bytes
        {"\xC3\xA9"
         "a",
         "123456789", false},  // 3 bytes
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.screen_name + std::string("/") + c.password);
        EXPECT_EQ(quev_core::sign_on::passes_length_test(c.screen_name, c.password), c.sends);
        // Each case gets a window of its own, so the fields start empty. The rule is checked
        // twice, by calling the function directly and by typing into the window.
        Harness h;
        auto rx = h.ready();
        drain(rx);
        const auto id = h.only("Sign On");
        h.rt.type_text(id, c.screen_name);
        h.rt.key_press(id, ui::keyboard::Named::Tab);
        h.rt.type_text(id, c.password);
        h.rt.key_press(id, ui::keyboard::Named::Enter);
        h.rt.run_until_idle();
        const Actions expected = c.sends ? Actions{act::SignOn{c.screen_name, c.password}} : Actions{};
        EXPECT_EQ(drain(rx), expected);

        // The button is never disabled: too short, its release sends the no-op.
        h.log->clear();
        // The log was cleared just before, so its last entry below comes from this click and not
        // from the Enter key.
        h.rt.click(id, button_label(h.rt, id).center());
        h.rt.run_until_idle();
        EXPECT_EQ(drain(rx), expected);
        // The {:?} format quotes and escapes the name just as the logged message does, which
        // matters for the names with non-ASCII letters.
        EXPECT_EQ(h.log->back(), c.sends ? "Action(SignOn { username: " + fmt::format("{:?}", c.screen_name) +
                                               ", password: <redacted> })"
                                         : "None");
    }
}

TEST(SignOn, TraceMasksThePassword) {
    Harness h;
    auto rx = h.ready();
    drain(rx);  // the App's own GetRegionFeatures
    logging::ScopedCapture log;
    const auto id = h.only("Sign On");
    h.rt.type_text(id, "alice");
    h.rt.key_press(id, ui::keyboard::Named::Tab);
    h.rt.type_text(id, "hunter2hunter2");
    h.rt.key_press(id, ui::keyboard::Named::Enter);
    h.rt.run_until_idle();
    EXPECT_EQ(drain(rx), (Actions{act::SignOn{"alice", "hunter2hunter2"}}));
    bool saw_mask = false;
    for (const auto& r : log.sink().records()) {
        // "hunter2" is the first half of the password, so this also catches a message that carries
        // a partly typed value of seven characters or more.
        EXPECT_EQ(r.message.find("hunter2"), std::string::npos) << r.message;
        saw_mask |= r.message == "App::Update: SignOn(PasswordChanged(<redacted>))";
    }
    // Without this the loop above would also pass if nothing had been traced at all.
    EXPECT_TRUE(saw_mask);
    EXPECT_TRUE(log.sink().contains(logging::Level::Trace, "quev_core::app",
                                    "App::Update: SignOn(Submit { username: \"alice\", password: <redacted> })"));
    EXPECT_TRUE(log.sink().contains(logging::Level::Trace, "quev_core::app",
                                    "App::Update: Action(SignOn { username: \"alice\", password: <redacted> })"));
}

TEST(SignOn, SuccessStoresWhatWasTypedInTheKeychainAndCloses) {
    // Two service names, so that what the first half stores cannot be found by the second.
    const desktop_test::UniqueKeychain typed, resumed;
    {
        Harness h(1, [&] {
            return std::make_unique<quev_core::sign_on::Window>(quev_core::classic_2000(), "Sign On", typed.keychain);
        });
        const auto id = h.only("Sign On");
        // The values come in with Submit, and the keychain is read once the sign-on has succeeded
        // and the window has closed.
        h.deliver(am::SignOn{sm::Submit{"alice.test", "app-pass-1234"}});
        h.sign_on("did:plc:alice");
        EXPECT_FALSE(h.rt.is_open(id));
        EXPECT_EQ(typed.keychain.password("__username__").value(), std::optional<std::string>("alice.test"));
        EXPECT_EQ(typed.keychain.password("__password__").value(), std::optional<std::string>("app-pass-1234"));
    }
    {
        // A resumed session signs on with the fields empty: nothing is stored.
        Harness h(1, [&] {
            return std::make_unique<quev_core::sign_on::Window>(quev_core::classic_2000(), "Sign On", resumed.keychain);
        });
        const auto id = h.only("Sign On");
        // No Submit goes before this one, so the window has no name or password to store. Both
        // items must be absent, not stored as empty strings.
        h.sign_on("did:plc:alice");
        EXPECT_FALSE(h.rt.is_open(id));
        EXPECT_EQ(resumed.keychain.password("__username__").value(), std::optional<std::string>());
        EXPECT_EQ(resumed.keychain.password("__password__").value(), std::optional<std::string>());
    }
}

TEST(SignOn, OnlyTheMiddleSpanIsALink) {
    // Created before the harness, so that its script is already first on PATH when the link is
    // clicked. Status 0 stands for a browser that opened.
    const desktop_test::FakeOpener opener(0);
    Harness h(1, [] { return quev_core::new_sign_on_window("https://web.test/"); });
    const auto id = h.only("Sign On");
    // The plain spans on both sides of the link go first, while the list of calls is still empty
    // and a wrong call would show.
    for (const char* plain : {"Use an ", "."}) {
        ASSERT_TRUE(h.rt.click_text(id, plain)) << plain;
    }
    h.rt.run_until_idle();
    EXPECT_TRUE(opener.calls().empty());
    ASSERT_TRUE(h.rt.click_text(id, "App-Specific Password"));
    h.rt.run_until_idle();
    // One recorded line means one call with one argument. The base address ends in a slash, and
    // the joined address must not have two.
    EXPECT_EQ(opener.calls(), std::vector<std::string>{"https://web.test/settings/app-passwords"});
    EXPECT_NE(std::find(h.log->begin(), h.log->end(), "SignOn(ClickedAppPasswordLink)"), h.log->end());
    // A successful opening is followed by the no-op message only, and the window stays the same
    // one.
    EXPECT_EQ(h.log->back(), "None");
    EXPECT_EQ(h.only("Sign On"), id);
}

TEST(SignOn, OpenerFailureIsLoggedAndTheWindowGoesOn) {
    // The script still records its arguments but exits with 1, so the call is made and then
    // reported as failed.
    const desktop_test::FakeOpener opener(1);
    logging::ScopedCapture log;
    Harness h;
    const auto id = h.only("Sign On");
    ASSERT_TRUE(h.rt.click_text(id, "App-Specific Password"));
    h.rt.run_until_idle();
    // A harness without a window factory of its own uses the default web address.
    EXPECT_EQ(opener.calls(), std::vector<std::string>{"https://bsky.app/settings/app-passwords"});
    // Only the start of the error text is compared: its kind and the exit status.
    EXPECT_TRUE(log.sink().contains(logging::Level::Error, "quev_core::windows::sign_on", "ExitStatus(1, "));
    EXPECT_TRUE(h.rt.is_open(id));
}

TEST(SignOn, AMalformedWebAddressIsReportedWhenTheLinkIsClicked) {
    const desktop_test::FakeOpener opener(0);
    logging::ScopedCapture log;
    Harness h(1, [] {
        // The window is built from an error in place of an address. Building it must still work,
        // as the error is reported only on the click.
        return quev_core::new_sign_on_window(std::unexpected(atproto::Error::invalid("QUEV_WEB_URL: not a URL")));
    });
    const auto id = h.only("Sign On");
    ASSERT_TRUE(h.rt.click_text(id, "App-Specific Password"));
    h.rt.run_until_idle();
    EXPECT_TRUE(opener.calls().empty());
    EXPECT_TRUE(log.sink().contains(logging::Level::Error, "quev_core::windows::sign_on", "QUEV_WEB_URL: not a URL"));
    EXPECT_TRUE(h.rt.is_open(id));
}

struct Box {
    int left = 0, top = 0, right = -1, bottom = -1;  // inclusive
    // Both edges count, hence the + 1. A default box has right = -1 and therefore width 0.
    int width() const { return right - left + 1; }
    int height() const { return bottom - top + 1; }
};

Box bounds_of(const QImage& image, QRgb colour, const QRect& within) {
    // Starts inside out, so the first matching pixel sets all four edges. With no match the size
    // stays zero or less: an area 40 wide starting at 0 gives left 39, right -1 and width -39,
    // which fails every "greater than" check on it.
    Box b{within.right(), within.bottom(), within.left() - 1, within.top() - 1};
    for (int y = within.top(); y <= within.bottom(); ++y) {
        for (int x = within.left(); x <= within.right(); ++x) {
            // The mask drops the alpha byte, so only red, green and blue are compared.
            if ((image.pixel(x, y) & 0xFFFFFF) != (colour & 0xFFFFFF)) continue;
            b.left = std::min(b.left, x), b.right = std::max(b.right, x);
            b.top = std::min(b.top, y), b.bottom = std::max(b.bottom, y);
        }
    }
    return b;
}

TEST(SignOn, PixelsAtScalesOneAndTwo) {
    for (const int scale : {1, 2}) {
        SCOPED_TRACE(scale);
        Harness h(static_cast<float>(scale));
        const auto id = h.only("Sign On");
        // The window size is in physical pixels: 210 by 335 at scale 1 and 420 by 670 at scale 2.
        EXPECT_EQ(h.rt.record(id).settings.size, (ui::Size{210.0f * scale, 335.0f * scale}));
        const QImage image = h.rt.screenshot(id);
        ASSERT_EQ(image.size(), QSize(210 * scale, 335 * scale));

        // The logo's blue box, 150 high and 190 wide as far as the column
        // lets it (210 less the frame's 4 and the column's 7 on each side:
        // 188), centred under the title bar.
        const Box logo = bounds_of(image, 0x0860A8, image.rect());
        EXPECT_EQ(logo.width(), 188 * scale);
        EXPECT_EQ(logo.height(), 150 * scale);
        // The + 1 makes up for the inclusive right edge: a box from 11 to 198 has its centre at
        // 105. One logical pixel of rounding is allowed.
        EXPECT_NEAR((logo.left + logo.right + 1) / 2.0, 105.0 * scale, 1.0 * scale);

        // The etched separator 6 pixels below it: a grey line over a white one.
        const int x = 105 * scale, rule = logo.bottom + 1 + 6 * scale;
        // The background colour is checked just above the rule here and just below it at the end,
        // so a line that is too thick or shifted by one pixel fails.
        EXPECT_EQ(image.pixel(x, rule - 1) & 0xFFFFFF, 0xC0C0C0u);
        // Each of the two lines is one logical pixel high, so at scale 2 there are two grey rows
        // and then two white ones.
        for (int i = 0; i < scale; ++i) {
            EXPECT_EQ(image.pixel(x, rule + i) & 0xFFFFFF, 0x808080u);
            EXPECT_EQ(image.pixel(x, rule + scale + i) & 0xFFFFFF, 0xFFFFFFu);
        }
        EXPECT_EQ(image.pixel(x, rule + 2 * scale) & 0xFFFFFF, 0xC0C0C0u);

        // The button face: the green "@" over its label, flat until hovered.
        const ui::Rectangle label = button_label(h.rt, id);
        // The label's bounds are in logical pixels and the screenshot's in physical ones, hence
        // the factor. The square is 40 logical pixels on each side and starts 28 above the label,
        // which takes in the sign and the label.
        const QRect face(static_cast<int>((label.x - 6) * scale), static_cast<int>((label.y - 28) * scale),
                         static_cast<int>(40 * scale), static_cast<int>(40 * scale));
        const Box green = bounds_of(image, 0x90FC90, face);
        EXPECT_GT(green.width(), 4 * scale);
        EXPECT_GT(green.height(), 4 * scale);
        // Above the label: it may reach into the label's top rows, never below them.
        EXPECT_LT(green.top, static_cast<int>(label.y * scale));
        EXPECT_LT(green.bottom, static_cast<int>((label.y + label.height) * scale));
        // Has to be measured before the cursor moves onto the button, as it is the flat state that
        // the hovered one is compared with.
        const Box white_before = bounds_of(image, 0xFFFFFF, face);
        h.rt.move_cursor(id, label.center());
        const QImage hovered = h.rt.screenshot(id);
        const Box white_after = bounds_of(hovered, 0xFFFFFF, face);
        EXPECT_GT(white_after.width(), white_before.width());  // the raised bevel's light edge
    }
}

}  // namespace
