/*
 * Drives the buddy list window through a headless UI runtime and checks what it draws, publishes
 * and stores. A small host stands in for the application: its update step logs a message and then
 * passes it to the window, so the log holds what a test delivered as well as what the widgets
 * published. Tests build on a fixture that boots the window, feeds it messages and clears the log
 * after each delivery, so what is taken afterwards comes from the pointer. Two clocks are set by
 * hand, one for double clicks and one for who counts as online. Drawing is checked through the
 * texts the renderer reports and through screenshot pixels.
 */
#include "buddy_list_fixtures.hpp"

#include <quev_core/theme.hpp>
#include <quev_core/windows/buddy_list.hpp>

#include <quev_win9x/icons.hpp>

#include <ui/backend/headless/runtime.hpp>
#include <ui/testing.hpp>
#include <ui/time.hpp>
#include <ui/widgets/text.hpp>

#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

namespace {

using namespace buddy_list_test;
namespace am = quev_core::message;
namespace bm = quev_core::buddy_list::message;
using quev_core::chat::ChatKind;

// The App's part, reduced: every message goes to the window, and is logged.
struct Host {
    std::unique_ptr<quev_core::buddy_list::Window> window;
    ui::window::Id id = ui::window::Id::unique();  // replaced at boot
    std::vector<AppMessage> log;
};

auto host_daemon(FixedClock& clock) {
    // The boot lambda keeps a reference to clock, so the clock must outlive the runtime built from
    // this daemon.
    return ui::daemon(
               [&clock] {
                   Host h;
                   h.window = std::make_unique<quev_core::buddy_list::Window>(quev_core::classic_2000(), "Buddy List",
                                                                              "did:plc:me", clock.fn());
                   ui::window::Settings settings;
                   settings.size = {180, 450};
                   settings.decorations = false;
                   auto [id, open] = ui::window::open(settings);
                   h.id = id;
                   // The result of opening is mapped to None because the host has no use for it;
                   // the window's own start-up messages come from on_open, chained behind the
                   // opening. The task is built while h still owns the window. Moving h afterwards
                   // moves just the pointer, so the window itself stays at the same address.
                   auto task = std::move(open)
                                   .map([](ui::window::Id) { return AppMessage(am::None{}); })
                                   .then(h.window->on_open(id));
                   return std::pair<Host, ui::Task<AppMessage>>(std::move(h), std::move(task));
               },
               [](Host& h, AppMessage m) {
                   // Logged as a copy first, since the next line moves m away.
                   h.log.push_back(m);
                   return h.window->update(std::move(m));
               },
               [](const Host& h, ui::window::Id id) { return h.window->view(id); })
        .title([](const Host& h, ui::window::Id) { return h.window->title(); })
        .theme([](const Host& h, ui::window::Id) { return h.window->theme(); })
        .scale_factor([](const Host& h, ui::window::Id) { return h.window->scale_factor(); });
}

using Runtime = ui::headless::Runtime<Host, AppMessage>;

// The member order matters: rt is built from clock, so clock has to be declared before it, which
// also makes it outlive rt on destruction. A test moves time and clock separately: time decides
// whether two presses make a double click, clock decides how old a buddy's last post is.
struct Fixture {
    // The body runs after the members are constructed, so the fonts arrive after rt exists but
    // before a test first runs or draws it.
    Fixture() { ui::testing::load_fonts(); }
    ui::time::ManualClock time;  // double clicks
    FixedClock clock;            // online
    Runtime rt{host_daemon(clock), ui::headless::Options{1, 2}};
    ui::window::Id id() { return rt.state().id; }
    const quev_core::buddy_list::List& list() { return rt.state().window->list(); }

    // Lets the start-up messages settle and forgets them, so a test begins with an empty log. A
    // test about those messages must call run_until_idle itself instead. A failed ASSERT here
    // leaves this helper alone; the calling test goes on.
    void boot() {
        ASSERT_TRUE(rt.run_until_idle());
        rt.state().log.clear();
    }
    // Hands the window a message, as the App would; it is not logged.
    void deliver(AppMessage m) {
        rt.deliver(std::move(m));
        ASSERT_TRUE(rt.run_until_idle());
        // Clears the whole log, so presses made before a delivery are lost unless take was called
        // first.
        rt.state().log.clear();
    }
    // Messages that reached the App since the last call (or delivery).
    std::vector<AppMessage> take() { return std::exchange(rt.state().log, {}); }

    std::vector<ui::DrawnText> texts() {
        // The screenshot is taken for its side effect: it makes the renderer draw the present
        // state, and drawn_texts then reports that frame. Texts clipped away entirely, such as
        // rows scrolled out of view, have no visible area and are dropped below.
        rt.screenshot(id());
        auto* w = rt.runtime().find(id());
        auto out = w->renderer.drawn_texts();
        std::erase_if(out, [](const ui::DrawnText& t) { return t.visible.width <= 0 || t.visible.height <= 0; });
        return out;
    }
    // The drawn texts that start with `prefix`, top to bottom.
    std::vector<std::string> lines() {
        auto t = texts();
        // Sorting by the upper edge gives reading order from top to bottom; being stable, it
        // leaves texts at the same height in the order they were drawn.
        std::stable_sort(t.begin(), t.end(), [](const auto& a, const auto& b) { return a.bounds.y < b.bounds.y; });
        std::vector<std::string> out;
        for (const auto& d : t) out.push_back(d.text);
        return out;
    }
    ui::Rectangle where(std::string_view text) {
        // A missing text is recorded as a failure but yields an empty rectangle at the origin, so
        // the test runs on and later checks may fail as a consequence. ASSERT can't be used here
        // because the function returns a value.
        auto r = rt.find_text(id(), text);
        EXPECT_TRUE(r) << "not drawn: " << text;
        return r.value_or(ui::Rectangle{});
    }
    // One full click. The cursor is moved first because press and release carry no position. Two
    // calls at one point without enough time advanced between them count as a double click, so
    // tests that want separate clicks must advance the fixture's time.
    void press_at(ui::Point p) {
        rt.move_cursor(id(), p);
        rt.press(id());
        rt.release(id());
        ASSERT_TRUE(rt.run_until_idle());
    }
};

// The log-out button's glyph, the lowest text in the window.
const std::string exit_glyph = [] {
    // Encodes the icon's code point as three UTF-8 bytes: the top 4 bits go after 0xE0, then two
    // groups of 6 bits after 0x80. This form is right only for code points from 0x800 to 0xFFFF.
    // For example 0xE000 gives EE 80 80.
    const char32_t c = *quev_win9x::icon_code_point(quev_win9x::icon::EXIT_TO_APP);
    std::string out;
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
    return out;
}();

std::vector<bsky::User> with_me(std::vector<bsky::User> others) {
    others.insert(others.begin(), user("did:plc:me", "me.test"));
    return others;
}

// Three online buddies (two mutual) and 37 never seen active, five
// conversations, a feed and a list.
void fill(Fixture& f) {
    f.deliver(buddy_added(user("did:plc:zoe", "zoe.test", "Zoe"), true));
    f.deliver(buddy_added(user("did:plc:amy", "amy.test", "amy"), true));
    f.deliver(buddy_added(user("did:plc:bob", "bob.test", "Bob"), false));
    for (int i = 0; i < 37; ++i) {
        f.deliver(buddy_added(user(fmt::format("did:plc:off{:02}", i), fmt::format("off{:02}.test", i))));
    }
    // Posts 30 seconds old put these three online; the other 37 have no post at all and so count
    // as offline. That is where the 3/40 and 37/40 in the headers come from.
    for (const char* did : {"did:plc:zoe", "did:plc:amy", "did:plc:bob"}) f.deliver(post(did, seconds_ago(30)));
    for (int i = 0; i < 5; ++i) {
        f.deliver(chat_updated(fmt::format("c{}", i),
                               with_me({user(fmt::format("did:plc:p{}", i), fmt::format("pal{}.test", i))}),
                               seconds_ago(1000 * (i + 1)), i == 2 ? 1 : 0));
    }
    f.deliver(new_feed("Mutuals", "Mutuals", seconds_ago(10)));
    f.deliver(new_list("at://did:plc:me/app.bsky.graph.list/1", "Friends", seconds_ago(10)));
}

TEST(BuddyListWindow, OnOpenAsksForLabelersBuddiesChatsFeedsAndListsInOrder) {
    Fixture f;
    // Run directly instead of through boot, which would throw away the very messages this test
    // looks at.
    ASSERT_TRUE(f.rt.run_until_idle());
    std::vector<AppMessage> actions;
    for (const auto& m : f.rt.state().log) {
        // Other kinds of message can reach the log during start-up, so just the actions are kept,
        // in their order of arrival.
        if (std::holds_alternative<am::Action>(m)) actions.push_back(m);
    }
    const std::vector<AppMessage> expected = {
        quev_core::action(bsky::action::GetLabelers{}), quev_core::action(bsky::action::RefreshBuddies{}),
        quev_core::action(bsky::action::GetChats{}), quev_core::action(bsky::action::GetFeeds{false}),
        quev_core::action(bsky::action::GetLists{})};
    EXPECT_EQ(actions, expected);
    EXPECT_EQ(f.rt.title(f.id()), "Buddy List");
    EXPECT_EQ(f.rt.size(f.id()), (ui::Size{180, 450}));
    // Nothing yet: the tab alone, and the bottom bar's log-out button.
    EXPECT_EQ(f.lines(), (std::vector<std::string>{"Buddy List", "Online", exit_glyph}));
}

TEST(BuddyListWindow, GroupsInOrderWithTheirCountsAndRowsSorted) {
    Fixture f;
    f.boot();
    fill(f);
    const std::vector<std::string> expected = {
        "Buddy List",
        "Online",
        "Lists (1/1)",
        "Feeds (1/1)",
        "Mutuals",
        "Chats (5/5)",
        "pal0.test",
        "pal1.test",
        "pal2.test",
        "pal3.test",
        "pal4.test",
        // Mutuals first, each part alphabetical, lower case or not.
        "Buddies (3/40)",
        "amy",
        "Zoe",
        "Bob",
        "Offline (37/40)",  // collapsed
        exit_glyph,
    };
    // The names are chosen to tell the sort rules apart: a plain byte comparison would put "Zoe"
    // before "amy", and ignoring mutuality would put "Bob" before "Zoe".
    EXPECT_EQ(f.lines(), expected);

    // A collapsed group keeps its counts.
    const ui::Rectangle chats = f.where("Chats (5/5)");
    f.press_at({chats.x - 7, chats.center().y});  // the chevron
    auto lines = f.lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Chats (5/5)"), lines.end());
    EXPECT_EQ(std::find(lines.begin(), lines.end(), "pal0.test"), lines.end());
    EXPECT_FALSE(f.list().groups.at("Chats").expanded);

    // Time passes: two buddies go offline, and offline rows show newest first.
    f.deliver(post("did:plc:zoe", seconds_ago(0)));
    f.deliver(post("did:plc:amy", seconds_ago(20)));
    f.clock.time =
        Datetime(std::chrono::sys_time<std::chrono::nanoseconds>(now.utc_seconds() + std::chrono::seconds(880)));
    // Expands "Offline", which starts collapsed, so that its rows can be read.
    f.deliver(bl(bm::ToggleList{"Offline"}));
    lines = f.lines();
    const auto buddies = std::find(lines.begin(), lines.end(), "Buddies (1/40)");
    // Guards the reads up to buddies + 4. It also covers a header that was not found, where the
    // distance is 0.
    ASSERT_GE(lines.end() - buddies, 5);
    EXPECT_EQ(*(buddies + 1), "Zoe");
    EXPECT_EQ(*(buddies + 2), "Offline (39/40)");
    EXPECT_EQ(*(buddies + 3), "amy");  // seen 900 s ago
    EXPECT_EQ(*(buddies + 4), "Bob");  // 910 s ago; the never seen come last
}

// Ink of a text as drawn: a mask of the pixels darker than the background.
QImage ink(const QImage& image, QRect r) {
    // Reducing each pixel to one of two values leaves the shape of the glyphs and drops their
    // shade, so black and grey text can both be compared with a reference. Mid grey (0x80) is
    // below the threshold of 200 and counts as ink. So would the yellow of a selected row, with a
    // lightness near 127, so rows compared this way must not be selected.
    QImage out(r.size(), QImage::Format_Grayscale8);
    for (int y = 0; y < r.height(); ++y) {
        for (int x = 0; x < r.width(); ++x) {
            const QColor c = image.pixelColor(r.x() + x, r.y() + y);
            out.setPixel(x, y, c.lightness() < 200 ? 0 : 255);
        }
    }
    return out;
}

int differing(const QImage& a, const QImage& b) {
    // Images of different size can't be compared pixel by pixel; the largest int makes them fail
    // any upper bound.
    if (a.size() != b.size()) return std::numeric_limits<int>::max();
    int n = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) n += a.pixelColor(x, y) != b.pixelColor(x, y);
    }
    return n;
}

// Turns logical units into device pixels. The size is rounded up independently of the position, so
// a text of the same width and height gets a rectangle of the same size wherever it stands, which
// differing needs. For example, a width of 20.3 at scale 1 gives 21 pixels at any x.
QRect device(ui::Rectangle r, float scale) {
    return QRect(static_cast<int>(std::floor(r.x * scale)), static_cast<int>(std::floor(r.y * scale)),
                 static_cast<int>(std::ceil(r.width * scale)), static_cast<int>(std::ceil(r.height * scale)));
}

// The text drawn alone in `font`, its ink at the same scale.
QImage reference_ink(const std::string& text, ui::Font font, ui::Color colour, float scale) {
    auto view = [&] {
        // Size 9 and a relative line height of 1 have to agree with how the list draws its rows;
        // otherwise the two rectangles differ in size and the comparison fails outright.
        return ui::Element<std::string>(ui::Text<std::string>(text).font(font).color(colour).size(9).line_height(
            ui::text::LineHeight::relative(1.0f)));
    };
    ui::testing::Harness<std::string> h({200, 40}, view, scale);
    const QImage image = h.render();
    const auto drawn = h.texts();
    return ink(image, device(drawn.at(0).bounds, scale));
}

TEST(BuddyListWindow, BuddiesAreDrawnInTheirFontAndColour) {
    Fixture f;
    f.boot();
    f.deliver(buddy_added(user("did:plc:m", "m.test", "Mia Mutual"), true));
    f.deliver(buddy_added(user("did:plc:n", "n.test", "Ned Nomutual"), false));
    f.deliver(buddy_added(user("did:plc:o", "o.test", "Olga Offline"), true));
    f.deliver(buddy_added(user("did:plc:e", "empty.test", ""), true));
    f.deliver(post("did:plc:m", seconds_ago(1)));
    f.deliver(post("did:plc:n", seconds_ago(1)));
    f.deliver(post("did:plc:e", seconds_ago(1)));
    // Olga has no post and so sits in "Offline", which must be expanded before her row is drawn.
    f.deliver(bl(bm::ToggleList{"Offline"}));

    const ui::Font tahoma = ui::Font::with_name("WineTahoma");
    const ui::Font sans_italic = ui::Font{}.italic();
    struct Case {
        const char* text;
        ui::Font font;
        // A font the row must not be using. Comparing against it shows that the test can tell the
        // fonts apart, as a tolerance alone might accept either.
        ui::Font other;
        QColor colour;
    };
    const Case cases[] = {
        {"Mia Mutual", tahoma, sans_italic, QColor(0, 0, 0)},
        {"Ned Nomutual", sans_italic, tahoma, QColor(0, 0, 0)},
        {"Olga Offline", sans_italic, ui::Font{}, QColor(0x80, 0x80, 0x80)},
        {"empty.test", tahoma, sans_italic, QColor(0, 0, 0)},  // an empty display name shows the handle
    };
    const QImage shot = f.rt.screenshot(f.id());
    // Must equal the scale passed to the fixture's runtime, because the reference is rendered with
    // it.
    const float scale = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const QRect r = device(f.where(c.text), scale);
        const QImage drawn = ink(shot, r);
        // QColor::rgb() sets the top byte to full alpha, so it is masked off to leave the plain
        // RRGGBB value.
        const ui::Color colour = ui::Color::hex(static_cast<std::uint32_t>(c.colour.rgb() & 0xFFFFFF));
        const int same = differing(drawn, reference_ink(c.text, c.font, colour, scale));
        const int other = differing(drawn, reference_ink(c.text, c.other, colour, scale));
        EXPECT_LT(same, other);
        // Allows 2 percent of the pixels to differ: a rectangle of 50 by 9 has 450 pixels, so up
        // to 9 may.
        EXPECT_LE(same, r.width() * r.height() / 50);
        // The darkest pixel is the text's colour (smoothed thin strokes may
        // not cover one pixel whole).
        QColor darkest(255, 255, 255);
        // QRect's bottom() and right() are the last row and column inside the rectangle, hence the
        // inclusive bounds.
        for (int y = r.top(); y <= r.bottom(); ++y) {
            for (int x = r.left(); x <= r.right(); ++x) {
                const QColor p = shot.pixelColor(x, y);
                if (p.lightness() < darkest.lightness()) darkest = p;
            }
        }
        // A tolerance of 32 still separates the two colours: grey 128 accepts 96 to 160, which
        // black is far from.
        EXPECT_NEAR(darkest.red(), c.colour.red(), 32);
        EXPECT_NEAR(darkest.green(), c.colour.green(), 32);
        EXPECT_NEAR(darkest.blue(), c.colour.blue(), 32);
    }
}

TEST(BuddyListWindow, PressingABuddySelectsItInTheGroupWhereItIsShown) {
    Fixture f;
    f.boot();
    f.deliver(buddy_added(user("did:plc:a", "a.test", "Ann"), true));
    f.deliver(bl(bm::ToggleList{"Offline"}));

    // Offline: its row in "Offline".
    f.press_at(f.where("Ann").center());
    EXPECT_EQ(f.take(), std::vector<AppMessage>{bl(bm::SelectChildRow{"Offline", "did:plc:a"})});
    EXPECT_TRUE(f.list().groups.at("Offline").children.at("did:plc:a").selected());
    const QImage shot = f.rt.screenshot(f.id());
    const ui::Rectangle r = f.where("Ann");
    // One pixel left of the text and one below its top edge is still inside the row but clear of
    // the glyphs, so it shows the selection's background.
    EXPECT_EQ(shot.pixelColor(static_cast<int>(r.x) - 1, static_cast<int>(r.y) + 1), QColor(0xFF, 0xFF, 0x00));

    // Online: its row in "Buddies".
    f.deliver(post("did:plc:a", seconds_ago(1)));
    // A second passes so that this press isn't taken as the second half of a double click.
    f.time.advance(std::chrono::seconds(1));
    f.press_at(f.where("Ann").center());
    EXPECT_EQ(f.take(), std::vector<AppMessage>{bl(bm::SelectChildRow{"Buddies", "did:plc:a"})});
    EXPECT_TRUE(f.list().groups.at("Buddies").children.at("did:plc:a").selected());
    // The buddy has an entry in both groups, whichever one shows it, and the selected state
    // belongs to the entry. Selecting it in one group must therefore clear it in the other.
    EXPECT_FALSE(f.list().groups.at("Offline").children.at("did:plc:a").selected());

    // Beside a short line (the list is as wide as its widest, a header),
    // nothing takes the press but the list: it clears.
    f.time.advance(std::chrono::seconds(1));
    const ui::Rectangle header = f.where("Buddies (1/1)");
    const ui::Rectangle ann = f.where("Ann");
    // Makes sure the next press, 8 to the right of "Ann", still falls within the width of the
    // list, which the header sets.
    ASSERT_GT(header.x + header.width, ann.x + ann.width + 10);
    f.press_at({ann.x + ann.width + 8, ann.center().y});
    // The largest size_t serves as a row index that matches no row, which is how a press on the
    // list's empty space clears the selection.
    EXPECT_EQ(f.take(), std::vector<AppMessage>{bl(bm::SelectRow{std::numeric_limits<std::size_t>::max()})});
    EXPECT_FALSE(f.list().selected);

    // Right of the widest line and below the last, a press is outside the
    // list: the selection stays.
    f.deliver(bl(bm::SelectChildRow{"Buddies", "did:plc:a"}));
    for (const ui::Point p : {ui::Point{header.x + header.width + 20, ann.center().y}, ui::Point{ann.x, 300}}) {
        f.time.advance(std::chrono::seconds(1));
        f.press_at(p);
        EXPECT_TRUE(f.take().empty());
        EXPECT_TRUE(f.list().selected);
    }
}

TEST(BuddyListWindow, DoubleClicksSelectThenOpen) {
    Fixture f;
    f.boot();
    fill(f);
    struct Case {
        const char* text;
        // What the second click publishes: the selection once more, then the opening or toggling.
        // The first click publishes just the first of these, so a double click gives three
        // messages in total.
        std::vector<AppMessage> published;
    };
    const Case cases[] = {
        {"amy",
         {bl(bm::SelectChildRow{"Buddies", "did:plc:amy"}), quev_core::action(bsky::action::NewChat{{"did:plc:amy"}})}},
        {"pal2.test",
         {bl(bm::SelectChildRow{"Chats", "c2"}), am::OpenChat{"did:plc:me", ChatKind::chat("c2"), "pal2.test"}}},
        {"Mutuals",
         {bl(bm::SelectChildRow{"Feeds", "Mutuals"}),
          am::OpenChat{"did:plc:me", ChatKind::feed("Mutuals"), "Mutuals"}}},
        {"Friends",
         {bl(bm::SelectChildRow{"Lists", "at://did:plc:me/app.bsky.graph.list/1"}),
          am::OpenChat{"did:plc:me", ChatKind::list("at://did:plc:me/app.bsky.graph.list/1"), "Friends"}}},
        // No header names a list of the service: each toggles its group.
        {"Buddies (3/40)", {bl(bm::SelectListRow{"Buddies"}), bl(bm::ToggleList{"Buddies"})}},
        {"Chats (5/5)", {bl(bm::SelectListRow{"Chats"}), bl(bm::ToggleList{"Chats"})}},
    };
    // "Lists" starts collapsed, so "Friends" has no row to click until the group is toggled.
    f.deliver(bl(bm::ToggleList{"Lists"}));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Two seconds separate the cases, so the last click of one can't pair with the first of
        // the next; the 100 milliseconds further down keep the two clicks of one case together.
        f.time.advance(std::chrono::seconds(2));
        // Looked up afresh for each case, since a double click on a header collapses its group and
        // may shift the rows below. The header cases stand last because collapsing "Buddies" would
        // hide "amy".
        const ui::Point p = f.where(c.text).center();
        f.press_at(p);
        f.time.advance(std::chrono::milliseconds(100));
        f.press_at(p);
        auto got = f.take();
        ASSERT_EQ(got.size(), 3u);
        EXPECT_EQ(got[0], c.published[0]);  // the first click
        EXPECT_EQ(std::vector<AppMessage>(got.begin() + 1, got.end()), c.published);
    }
}

TEST(BuddyListWindow, ADoubleClickOpensOnlyTheRowUnderBothClicks) {
    Fixture f;
    f.boot();
    for (const auto& [did, name] : {std::pair{"did:plc:a", "Ann"}, {"did:plc:b", "Bob"}, {"did:plc:c", "Cat"}}) {
        f.deliver(buddy_added(user(did, std::string(name) + ".test", name), true));
        f.deliver(post(did, seconds_ago(10)));
    }
    const ui::Point bob = f.where("Bob").center();
    f.press_at(bob);
    // Between the clicks a buddy comes online and sorts first: Ann moves
    // under the pointer, Bob below it.
    f.deliver(buddy_added(user("did:plc:aa", "aaron.test", "Aaron"), true));
    f.deliver(post("did:plc:aa", seconds_ago(1)));
    // The top of Bob's row is now lower than the point pressed before, so a second press there
    // can't hit Bob.
    ASSERT_GT(f.where("Bob").y, bob.y);
    f.take();
    f.time.advance(std::chrono::milliseconds(100));
    f.press_at(bob);
    // Ann is selected but no chat is opened, although both presses came at one point within 100
    // milliseconds. A double click is tied to the row, not to the place alone.
    EXPECT_EQ(f.take(), (std::vector<AppMessage>{bl(bm::SelectChildRow{"Buddies", "did:plc:a"})}));

    // Two clicks on the row now there do open it.
    f.time.advance(std::chrono::milliseconds(100));
    f.press_at(bob);
    EXPECT_EQ(f.take(), (std::vector<AppMessage>{bl(bm::SelectChildRow{"Buddies", "did:plc:a"}),
                                                 quev_core::action(bsky::action::NewChat{{"did:plc:a"}})}));
}

TEST(BuddyListWindow, ScrollArrowsBarAndWheel) {
    Fixture f;
    f.boot();
    fill(f);
    f.deliver(bl(bm::ToggleList{"Offline"}));  // tall enough to scroll
    // The offset is a fraction, 0 at the top and 1 at the foot. An arrow message moves it by 0.05
    // and the result is held in that range: three ups from 0.05 end at exactly 0, and thirty
    // downs, 1.5 in sum, end at exactly 1.
    const auto y = [&] { return f.rt.state().window->offset().y; };

    f.deliver(bl(bm::ScrollButtonDown{}));
    EXPECT_NEAR(y(), 0.05f, 1e-4);
    f.deliver(bl(bm::ScrollButtonDown{}));
    EXPECT_NEAR(y(), 0.10f, 1e-4);
    f.deliver(bl(bm::ScrollButtonUp{}));
    EXPECT_NEAR(y(), 0.05f, 1e-4);
    for (int i = 0; i < 3; ++i) f.deliver(bl(bm::ScrollButtonUp{}));
    EXPECT_EQ(y(), 0.0f);
    for (int i = 0; i < 30; ++i) f.deliver(bl(bm::ScrollButtonDown{}));
    EXPECT_EQ(y(), 1.0f);

    struct Case {
        float bar;
        float offset;
    };
    // The bar runs the other way from the list: the offset is 1 minus the bar's value, then
    // clamped. So 0.3 gives 0.7, 1.5 gives -0.5 and ends at 0, and -1 gives 2 and ends at 1.
    for (const auto c : {Case{0.3f, 0.7f}, Case{1.0f, 0.0f}, Case{0.0f, 1.0f}, Case{1.5f, 0.0f}, Case{-1.0f, 1.0f}}) {
        SCOPED_TRACE(c.bar);
        f.deliver(bl(bm::VerticalScrolled{c.bar}));
        EXPECT_NEAR(y(), c.offset, 1e-4);
    }

    // The wheel over the list, then the real down arrow at the column's foot.
    f.deliver(bl(bm::VerticalScrolled{1.0f}));
    f.rt.move_cursor(f.id(), f.where("Buddies (3/40)").center());
    f.rt.scroll(f.id(), ui::mouse::ScrollDelta::lines(0, -3));
    ASSERT_TRUE(f.rt.run_until_idle());
    EXPECT_GT(y(), 0.0f);
    const float wheeled = y();
    f.take();
    // The arrow has no text to look up, so its place is worked out from the window's size of 180
    // by 450, going inwards from the right and bottom edges. It comes to (158, 409) and has to
    // follow a change in the layout there.
    f.press_at({180 - 4 - 3 - 5 - 2 - 8, 450 - 4 - 19 - 3 - 5 - 2 - 8});
    // Searched for instead of compared with the whole log, so other messages from the same press
    // don't matter.
    EXPECT_NE(std::find(f.rt.state().log.begin(), f.rt.state().log.end(), bl(bm::ScrollButtonDown{})),
              f.rt.state().log.end());
    EXPECT_NEAR(y(), wheeled + 0.05f, 1e-4);
}

TEST(BuddyListWindow, AListOfThousandsScrollsFromItsFirstLineToItsLast) {
    Fixture f;
    f.boot();
    // 3,000 buddies seen active long ago, newest first in "Offline".
    auto& window = *f.rt.state().window;
    // These thousands of messages go straight to the window and their tasks are dropped, which
    // avoids settling the runtime after each one. They bypass the host's log too. The delivery of
    // ToggleList afterwards brings the runtime up to date.
    for (int i = 0; i < 3000; ++i) {
        const auto did = fmt::format("did:plc:b{:04}", i);
        (void)window.update(buddy_added(user(did, fmt::format("b{:04}.test", i))));
        (void)window.update(post(did, seconds_ago(3600 + i)));
    }
    (void)window.update(post("did:plc:b1500", seconds_ago(5)));  // one online
    f.deliver(bl(bm::ToggleList{"Offline"}));
    auto lines = f.lines();
    const std::vector<std::string> top(lines.begin(), lines.begin() + 6);
    EXPECT_EQ(top, (std::vector<std::string>{"Buddy List", "Online", "Buddies (1/3000)", "b1500.test",
                                             "Offline (2999/3000)", "b0000.test"}));

    f.deliver(bl(bm::VerticalScrolled{0.0f}));  // the foot
    lines = f.lines();
    ASSERT_GE(lines.size(), 3u);
    // The last line is the log-out glyph in the bottom bar, so the last row of the list is the one
    // before it.
    EXPECT_EQ(lines[lines.size() - 2], "b2999.test");
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "b0000.test"), 0);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "b1500.test"), 0);

    // The rows shown there answer the pointer as any row does.
    f.press_at(f.where("b2998.test").center());
    EXPECT_EQ(f.list().selected,
              std::optional<quev_core::buddy_list::Message>(bm::SelectChildRow{"Offline", "did:plc:b2998"}));
}

TEST(BuddyListWindow, ReleasingTheLogOutButtonAnywhereAsksToLogOut) {
    Fixture f;
    f.boot();
    // The button sits at the right end of the bottom bar.
    const ui::Point button{180 - 4 - 1 - 8, 450 - 4 - 1 - 9};
    f.rt.move_cursor(f.id(), button);
    f.rt.press(f.id());
    EXPECT_TRUE(f.take().empty());
    // The pointer leaves the button while it is held, and the release over the list must still
    // count.
    f.rt.move_cursor(f.id(), {40, 200});
    f.rt.release(f.id());
    ASSERT_TRUE(f.rt.run_until_idle());
    // The log-out action itself is not published here. It travels inside the confirmation message,
    // to be used once the user agrees.
    const AppMessage confirm = am::OpenConfirm{
        "Log out?", "Log out?", quev_core::Box<AppMessage>(quev_core::action(bsky::action::LogOut{})), std::nullopt};
    EXPECT_EQ(f.take(), std::vector<AppMessage>{confirm});
}

}  // namespace

namespace {

TEST(BuddyListWindow, DrawsCrispAtScaleTwo) {
    ui::testing::load_fonts();
    FixedClock clock;
    ui::time::ManualClock time;
    // The fixture fixes its scale at 1, so this test builds its own runtime with a scale of 2. The
    // clocks are declared first for the same reason as there: they must outlive rt.
    Runtime rt{host_daemon(clock), ui::headless::Options{2, 2}};
    ASSERT_TRUE(rt.run_until_idle());
    const auto id = rt.state().id;
    const auto deliver = [&](AppMessage m) {
        rt.deliver(std::move(m));
        ASSERT_TRUE(rt.run_until_idle());
    };
    deliver(buddy_added(user("did:plc:n", "nightowl.test", "Night Owl"), true));
    deliver(buddy_added(user("did:plc:b", "bob.test", "bob"), false));
    deliver(buddy_added(user("did:plc:g", "gus.test", "Gone Gus"), true));
    deliver(post("did:plc:n", seconds_ago(5)));
    deliver(post("did:plc:b", seconds_ago(5)));
    deliver(chat_updated("c1", {user("did:plc:me", "me.test"), user("did:plc:n", "nightowl.test", "Night Owl")},
                         seconds_ago(60), 2));
    deliver(
        chat_updated("c2", {user("did:plc:me", "me.test"), user("did:plc:b", "bob.test", "bob")}, seconds_ago(600)));
    deliver(new_feed("Mutuals", "Mutuals", seconds_ago(1)));
    deliver(bl(bm::ToggleList{"Offline"}));
    // bob is both a buddy and the other member of chat c2; the row selected is the one under
    // "Chats".
    deliver(bl(bm::SelectChildRow{"Chats", "c2"}));

    const QImage shot = rt.screenshot(id);
    // The window's 180 by 450 logical units, doubled.
    EXPECT_EQ(shot.size(), QSize(360, 900));
    // Saving is optional and its result is ignored, so an unset variable or an unwritable
    // directory doesn't affect the test.
    if (const char* dir = std::getenv("QUEV_SCREENSHOTS")) shot.save(QString(dir) + "/buddy_list.png");
    // The selection's yellow fills whole device pixels around the row's text.
    const ui::Rectangle r = *rt.find_text(id, "bob");
    int yellow = 0;
    // Text bounds are in logical units, so they are doubled to index the screenshot. The margin of
    // 4 device pixels takes in the row's background around the text.
    for (int y = static_cast<int>(r.y * 2) - 4; y < static_cast<int>((r.y + r.height) * 2) + 4; ++y) {
        for (int x = static_cast<int>(r.x * 2) - 4; x < static_cast<int>((r.x + r.width) * 2); ++x) {
            // Requires the exact colour, so pixels blended at an edge or under a glyph are not
            // counted.
            yellow += shot.pixelColor(x, y) == QColor(0xFF, 0xFF, 0x00);
        }
    }
    EXPECT_GT(yellow, 50);
}

}  // namespace
