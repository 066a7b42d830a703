/*
 * Runs small scripted applications in a runtime and checks how it handles windows, subscriptions,
 * scale factors, window requests and widget operations. A test sets hooks on an App such as view,
 * react and subscription, and passes it to script::daemon with a boot function that returns the
 * tasks opening its windows. run_until_idle must come first, since windows are only usable once
 * those tasks have run. After that the test drives the runtime with calls such as request_close,
 * key_press or deliver, whose effects are checked as soon as they return. Results are read from
 * the application's message log, the runtime's records, or a log that the test's own widgets write
 * to.
 */
#include "script_app.hpp"

#include <ui/testing.hpp>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>

namespace {

using script::App;
using script::Element;
using script::Msg;
using script::Task;
using Strings = std::vector<std::string>;
using ui::window::Id;
namespace kb = ui::keyboard;

// Looks for one whole entry, whatever its position or number, for tests where other messages may
// be logged as well.
bool contains(const Strings& log, const std::string& m) { return std::find(log.begin(), log.end(), m) != log.end(); }

TEST(Runtime, OpenKnowsTheIdAtOnceAndYieldsOnceTheWindowExists) {
    struct Seen {
        bool open = false;
        std::string title;
        int views = 0;
    };
    // Shared because `react` moves into the runtime along with the App; the test keeps its own
    // handle to read what was seen.
    auto seen = std::make_shared<Seen>();
    script::Runtime* rt = nullptr;
    App app;
    // `rt` is captured by reference and still null here. It is set once the runtime is
    // constructed, before run_until_idle delivers the message that makes this lambda use it.
    app.react = [&rt, seen](App& a, const Msg& m) {
        if (m == script::opened(a.windows.at(0))) {
            seen->open = rt->is_open(a.windows[0]);
            seen->title = rt->title(a.windows[0]);
            // Records how many views had been built when the message arrived, so a view made
            // afterwards can't satisfy the check below.
            seen->views = a.views;
        }
        return Task::none();
    };
    std::optional<Id> id_in_boot;
    script::Runtime runtime(script::daemon(std::move(app), [&](App& a) {
        auto task = script::open(a, script::sized(60, 40));
        // script::open has already stored the id, although its task has not run yet; at() would
        // throw otherwise.
        id_in_boot = a.windows.at(0);
        return task;
    }));
    rt = &runtime;
    ASSERT_TRUE(id_in_boot.has_value());
    EXPECT_TRUE(runtime.state().log.empty());  // the message waits for a later turn
    ASSERT_TRUE(runtime.run_until_idle());
    const Id id = *id_in_boot;
    // Equality rather than contains: the window must be announced exactly once, with nothing else
    // logged.
    EXPECT_EQ(runtime.state().log, Strings{script::opened(id)});
    EXPECT_TRUE(seen->open);
    EXPECT_EQ(seen->title, fmt::format("window {}", id.value()));
    EXPECT_GE(seen->views, 1);  // its view answered before the message
    EXPECT_EQ(runtime.windows(), std::vector<Id>{id});
    EXPECT_EQ(runtime.size(id), (ui::Size{60, 40}));
}

// Two windows; a closed event is reported, and the last one's close exits.
struct ClosingApp {
    // Opens two windows and waits until both exist. `close_on_request` decides whether a close
    // request closes a window or is merely reported as a message.
    explicit ClosingApp(bool close_on_request = true) {
        App app;
        app.subscription = [](const App&) {
            // Two separate sources: close_events reports a window that has gone, while events also
            // delivers the request that comes before, which is all that arrives when the window
            // stays open.
            return ui::Subscription<Msg>::batch(ui::window::close_events([](Id id) { return script::closed(id); }),
                                                ui::window::events([](Id id, const ui::Event& e) -> Msg {
                                                    return std::holds_alternative<ui::window::CloseRequested>(e)
                                                               ? fmt::format("close requested {}", id.value())
                                                               : "";
                                                }));
        };
        app.react = [](App& a, const Msg& m) {
            for (auto id : a.windows) {
                if (m == script::closed(id)) {
                    // Erasing invalidates the loop's iterators, so the function has to return
                    // straight after it. With two windows the first close leaves one and yields no
                    // task; the second leaves none and asks to exit.
                    std::erase(a.windows, id);
                    return a.windows.empty() ? ui::exit<Msg>() : Task::none();
                }
            }
            return Task::none();
        };
        rt = std::make_unique<script::Runtime>(script::daemon(std::move(app), [close_on_request](App& a) {
            auto s = script::sized(50, 50);
            s.exit_on_close_request = close_on_request;
            return Task::batch(script::open(a, s), script::open(a, s));
        }));
        // An EXPECT, because the ASSERT macros return from the function and can't be used in a
        // constructor. Tests that need both windows check the size of `ids` themselves.
        EXPECT_TRUE(rt->run_until_idle());
        // A copy taken while both windows are open, so tests can still name a window after it has
        // closed.
        ids = rt->windows();
    }
    std::unique_ptr<script::Runtime> rt;
    std::vector<Id> ids;
};

TEST(Runtime, ClosingTheLastWindowEndsThroughTheExitRequest) {
    ClosingApp f;
    ASSERT_EQ(f.ids.size(), 2u);
    // Closing one of two windows must be reported without ending the application, since react asks
    // to exit only when its list is empty.
    f.rt->request_close(f.ids[0]);
    EXPECT_FALSE(f.rt->is_open(f.ids[0]));
    EXPECT_TRUE(contains(f.rt->state().log, script::closed(f.ids[0])));
    EXPECT_FALSE(f.rt->exited());
    EXPECT_EQ(f.rt->windows(), std::vector<Id>{f.ids[1]});

    f.rt->request_close(f.ids[1]);
    EXPECT_TRUE(contains(f.rt->state().log, script::closed(f.ids[1])));
    EXPECT_TRUE(f.rt->exited());
    EXPECT_TRUE(f.rt->windows().empty());
}

TEST(Runtime, WindowKeptOpenOnCloseRequestReportsTheRequest) {
    // With exit_on_close_request off, the request turns into a message and the window stays, so no
    // closed message may follow.
    ClosingApp f(false);
    f.rt->request_close(f.ids[0]);
    EXPECT_TRUE(f.rt->is_open(f.ids[0]));
    EXPECT_TRUE(contains(f.rt->state().log, fmt::format("close requested {}", f.ids[0].value())));
    EXPECT_FALSE(contains(f.rt->state().log, script::closed(f.ids[0])));
}

// Captures presses of the key "x", and nothing else.
class KeyCatcher final : public ui::Widget<Msg> {
public:
    ui::Sizing size() const override { return {ui::Length::fill(), ui::Length::fill()}; }
    ui::Node layout(ui::widget::Tree&, ui::Renderer&, const ui::Limits& l) override { return ui::Node(l.max()); }
    void draw(const ui::widget::Tree&, ui::Renderer&, const ui::Theme&, const ui::Style&, ui::Layout, ui::mouse::Cursor,
              const ui::Rectangle&) const override {}
    ui::event::Status update(ui::widget::Tree&, const ui::Event& e, ui::Layout, ui::mouse::Cursor, ui::Renderer&,
                             ui::Clipboard&, ui::Shell<Msg>& shell, const ui::Rectangle&) override {
        auto* k = std::get_if<kb::KeyPressed>(&e);
        // A null `k` means some other kind of event, so it has to be tested before the key is
        // read.
        if (k == nullptr || k->key != kb::Key("x")) return ui::event::Status::Ignored;
        shell.publish("caught x");
        // This status is what keeps the key from the key press subscriptions. With Ignored, "x"
        // would also be logged as "key x".
        return ui::event::Status::Captured;
    }
};

TEST(Runtime, KeyPressSubscriptionSeesOnlyUncapturedKeysItAccepts) {
    App app;
    app.view = [](const App&, Id) { return Element(KeyCatcher()); };
    app.subscription = [](const App&) {
        return ui::Subscription<Msg>::batch(
            // As the application does: the named key Tab, whatever the modifiers.
            kb::on_key_press([](const kb::Key& k, kb::Modifiers) -> std::optional<Msg> {
                if (k.is(kb::Named::Tab)) return "tab";
                return std::nullopt;
            }),
            kb::on_key_press([](const kb::Key& k, kb::Modifiers m) -> std::optional<Msg> {
                // character() is null for named keys, so Tab and Enter produce nothing here. Only
                // Control is put in the text; Shift would leave it unchanged.
                if (auto* c = k.character()) return fmt::format("key {}{}", m.control ? "ctrl+" : "", *c);
                return std::nullopt;
            }));
    };
    script::Runtime rt(script::daemon(std::move(app), [](App& a) { return script::open(a, script::sized(40, 40)); }));
    ASSERT_TRUE(rt.run_until_idle());
    const Id id = rt.windows().at(0);

    struct Case {
        kb::Key key;
        kb::Modifiers modifiers;
        Strings expected;
    };
    // Both subscriptions are offered every uncaptured key, yet each case expects at most one
    // message: the first accepts only Tab, the second only characters. Enter is refused by both
    // and logs nothing.
    const Case cases[] = {
        {kb::Named::Tab, {}, {"tab"}},
        {kb::Named::Tab, {.shift = true}, {"tab"}},
        {kb::Named::Tab, {.shift = true, .control = true}, {"tab"}},
        {kb::Named::Enter, {}, {}},
        {"a", {}, {"key a"}},
        {"a", {.control = true}, {"key ctrl+a"}},
        {"x", {}, {"caught x"}},  // captured by the widget: no subscription sees it
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.expected));
        // Drops the opened message and the previous case's entries, so the comparison covers this
        // key alone.
        rt.state().log.clear();
        rt.key_press(id, c.key, c.modifiers);
        EXPECT_EQ(rt.state().log, c.expected);
    }
}

// A red box of 20x10 at (10, 10) in a window of 40x30.
Element red_box(const App&, Id) {
    // The inner container shrinks to the 20x10 space and carries the colour; the outer one fills
    // the window and moves it in by 10. Red therefore runs from 10 up to 30 across and from 10 up
    // to 20 down.
    return ui::Container<Msg>(
               Element(ui::Container<Msg>(Element(ui::Space<Msg>(ui::Length::fixed(20), ui::Length::fixed(10))))
                           .style(ui::background(ui::Color::hex(0xFF0000)))))
        .padding(10)
        .width(ui::Length::fill())
        .height(ui::Length::fill());
}

TEST(Runtime, ScaleFactorSizesTheOpeningWindowAndItsDrawing) {
    struct Case {
        float platform;
        float app;
    };
    // The application's factor enlarges the window requested from the platform, and both factors
    // multiply into the drawing. For {1.5, 2} the request is 80x60, the drawing scale is 3 and the
    // screenshot is 120x90, while layout still sees 40x30.
    for (const auto c : {Case{1, 1}, Case{1, 2}, Case{1.5f, 2}}) {
        SCOPED_TRACE(testing::Message() << "platform " << c.platform << " application " << c.app);
        App app;
        app.view = red_box;
        auto settings = script::sized(40, 30);
        settings.min_size = ui::Size{40, 30};
        script::Runtime rt(script::daemon(
                               std::move(app), [&](App& a) { return script::open(a, settings); }, c.app),
                           {.platform_scale_factor = c.platform});
        ASSERT_TRUE(rt.run_until_idle());
        const Id id = rt.windows().at(0);
        EXPECT_EQ(rt.record(id).settings.size, (ui::Size{40 * c.app, 30 * c.app}));
        EXPECT_EQ(rt.record(id).settings.min_size, (ui::Size{40 * c.app, 30 * c.app}));
        EXPECT_EQ(rt.size(id), (ui::Size{40, 30}));  // layout stays in logical pixels
        const float k = c.platform * c.app;
        const QImage img = rt.screenshot(id);
        EXPECT_EQ(img.size(), QSize(std::lround(40 * k), std::lround(30 * k)));
        // Takes a logical point and truncates it to the device pixel that contains it.
        auto at = [&](float x, float y) {
            return ui::testing::pixel(img, static_cast<int>(x * k), static_cast<int>(y * k));
        };
        // The samples sit just within and just beyond the edges. At scale 3, 10.2 falls in column
        // 30, the first red one, and 29.8 in column 89, the last; 9.5 and 30.5 fall in columns 28
        // and 91, both outside.
        EXPECT_EQ(at(10.2f, 10.2f), 0xFFFF0000u);
        EXPECT_EQ(at(29.8f, 19.8f), 0xFFFF0000u);
        EXPECT_NE(at(9.5f, 9.5f), 0xFFFF0000u);
        EXPECT_NE(at(30.5f, 15), 0xFFFF0000u);
    }
}

TEST(Runtime, WindowRequestsReachThePlatformForTheirWindow) {
    App app;
    app.view = [](const App&, Id) {
        return Element(ui::MouseArea<Msg>(Element(ui::Text<Msg>("Move"))).on_press("drag"));
    };
    app.react = [](App& a, const Msg& m) -> Task {
        // Boot opens both windows before any message arrives, so the second id is always there.
        // Every request is aimed at it, and the first window serves as the control.
        const Id id = a.windows.at(1);
        if (m == "drag") return ui::window::drag<Msg>(id);
        // Waits for the second window's own opened message, so the requests are made once that
        // window exists.
        if (m == script::opened(id)) {
            return Task::batch(ui::window::drag_resize<Msg>(id, ui::window::Direction::West),
                               ui::window::set_level<Msg>(id, ui::window::Level::AlwaysOnTop),
                               ui::window::request_user_attention<Msg>(id, ui::window::UserAttention::Informational));
        }
        return {};
    };
    // Comes before the runtime, which has to lay out "Move" for click_text to find it.
    ui::testing::load_fonts();
    script::Runtime rt(script::daemon(std::move(app), [](App& a) {
        return Task::batch(script::open(a, script::sized(80, 40)), script::open(a, script::sized(80, 40)));
    }));
    ASSERT_TRUE(rt.run_until_idle());
    // Relies on the runtime listing windows in the order they were opened, so ids[1] is the window
    // that react calls windows.at(1).
    const auto ids = rt.windows();
    ASSERT_EQ(ids.size(), 2u);
    // The press makes the MouseArea publish "drag", and react answers with the drag request
    // counted below.
    ASSERT_TRUE(rt.click_text(ids[1], "Move"));
    EXPECT_EQ(rt.record(ids[1]).drags, 1);
    EXPECT_EQ(rt.record(ids[1]).drag_resizes, std::vector{ui::window::Direction::West});
    EXPECT_EQ(rt.level(ids[1]), ui::window::Level::AlwaysOnTop);
    EXPECT_EQ(rt.attention_requests(ids[1]),
              std::vector<std::optional<ui::window::UserAttention>>{ui::window::UserAttention::Informational});
    // The other window saw none of it.
    EXPECT_EQ(rt.record(ids[0]).drags, 0);
    EXPECT_TRUE(rt.record(ids[0]).drag_resizes.empty());
    EXPECT_EQ(rt.level(ids[0]), ui::window::Level::Normal);
    EXPECT_TRUE(rt.attention_requests(ids[0]).empty());
}

// A focusable widget that keeps, by name, whether it holds the focus.
struct FocusLog {
    // Lives in the test rather than in the widget tree, so focus can be read from outside. The
    // states and widgets hold plain pointers to it, so it must outlive the runtime; the test
    // declares it first.
    std::map<std::string, bool> focused;
    // Returns every holder, so two widgets focused at once show up as a failure.
    std::set<std::string> holders() const {
        std::set<std::string> out;
        for (const auto& [name, f] : focused) {
            if (f) out.insert(name);
        }
        return out;
    }
};
struct FocusState final : ui::operation::Focusable {
    FocusState(std::string n, FocusLog* l) : name(std::move(n)), log(l) {}
    // operator[] adds an unknown name as false, so a widget that was never focused counts as
    // unfocused. It compiles in a const method because only the pointer is const here, not the
    // log.
    bool is_focused() const override { return log->focused[name]; }
    void focus() override { log->focused[name] = true; }
    void unfocus() override { log->focused[name] = false; }
    std::string name;
    FocusLog* log;
};
class Focusable final : public ui::Widget<Msg> {
public:
    Focusable(std::string name, FocusLog* log) : name_(std::move(name)), log_(log) {}
    ui::Sizing size() const override { return {ui::Length::fixed(5), ui::Length::fixed(5)}; }
    ui::Node layout(ui::widget::Tree&, ui::Renderer&, const ui::Limits& l) override {
        return ui::Node(l.resolve(ui::Length::fixed(5), ui::Length::fixed(5), {}));
    }
    void draw(const ui::widget::Tree&, ui::Renderer&, const ui::Theme&, const ui::Style&, ui::Layout, ui::mouse::Cursor,
              const ui::Rectangle&) const override {}
    ui::widget::Tag tag() const override { return ui::widget::Tag::of<FocusState>(); }
    // view builds new Focusable objects on each call, so the widget keeps no focus itself; the
    // state made here refers to the shared log by name.
    ui::widget::State state() const override { return ui::widget::State::make<FocusState>(name_, log_); }
    void operate(ui::widget::Tree& tree, ui::Layout, ui::Renderer&, ui::operation::Operation& op) override {
        // Offers the state to the running operation, which asks and changes focus through it. The
        // null takes the place where Scroller passes its id: focus_next goes by order and needs
        // none.
        op.focusable(tree.state.get<FocusState>(), nullptr);
    }

private:
    std::string name_;
    FocusLog* log_;
};

TEST(Runtime, FocusNextMovesThroughTheFocusablesOfTheTargetWindowAndWraps) {
    FocusLog log;
    App app;
    app.view = [&log](const App& a, Id id) {
        // The first window's widgets become A1 to A3 and the second's B1 to B3, so a name tells
        // which window holds the focus.
        const std::string w = id == a.windows.at(0) ? "A" : "B";
        return Element(ui::Column<Msg>()
                           .push(Element(Focusable(w + "1", &log)))
                           .push(Element(Focusable(w + "2", &log)))
                           .push(Element(Focusable(w + "3", &log))));
    };
    app.react = [](App& a, const Msg& m) -> Task {
        // With an id the operation runs in that window alone; without one it runs in each window
        // separately.
        if (m == "next") return ui::widget::focus_next<Msg>(a.windows.at(0));
        if (m == "next everywhere") return ui::widget::focus_next<Msg>();
        return {};
    };
    script::Runtime rt(script::daemon(std::move(app), [](App& a) {
        return Task::batch(script::open(a, script::sized(20, 20)), script::open(a, script::sized(20, 20)));
    }));
    ASSERT_TRUE(rt.run_until_idle());
    using Names = std::set<std::string>;
    // Nothing has focus at the start, so the first step gives it to A1. After A3 it returns to A1
    // rather than moving on to the other window.
    const Names steps[] = {{"A1"}, {"A2"}, {"A3"}, {"A1"}};  // wraps around
    for (const auto& expected : steps) {
        rt.deliver("next");
        // Comparing the whole set also shows that the previous holder lost the focus and that no B
        // widget gained it.
        EXPECT_EQ(log.holders(), expected);
    }
    // In every window: B had no focus, so its first takes it.
    rt.deliver("next everywhere");
    // The loop ended on A1, so window A moves on to A2.
    EXPECT_EQ(log.holders(), (Names{"A2", "B1"}));
}

// A scrollable with an id that logs where it was snapped.
struct SnapState final : ui::operation::Scrollable {
    explicit SnapState(std::vector<std::string>* l) : log(l) {}
    // Writes to the same log as Scroller's visits, so their relative order can be checked. The
    // offset {0, 1} is logged as "snap 0 1".
    void snap_to(ui::operation::RelativeOffset o) override { log->push_back(fmt::format("snap {} {}", o.x, o.y)); }
    // The interface requires this and scroll_by; they do nothing, as the test only snaps.
    void scroll_to(ui::operation::AbsoluteOffset) override {}
    void scroll_by(ui::operation::AbsoluteOffset, const ui::Rectangle&, const ui::Rectangle&) override {}
    std::vector<std::string>* log;
};
class Scroller final : public ui::Widget<Msg> {
public:
    // `id` is copied into id_ before it is moved into name_. Members are initialised in the order
    // they are declared, so name_ must stay declared after id_, or id_ would be built from a
    // moved-from string.
    Scroller(std::string id, std::vector<std::string>* log) : id_(id), name_(std::move(id)), log_(log) {}
    ui::Sizing size() const override { return {ui::Length::fixed(5), ui::Length::fixed(5)}; }
    ui::Node layout(ui::widget::Tree&, ui::Renderer&, const ui::Limits& l) override {
        return ui::Node(l.resolve(ui::Length::fixed(5), ui::Length::fixed(5), {}));
    }
    void draw(const ui::widget::Tree&, ui::Renderer&, const ui::Theme&, const ui::Style&, ui::Layout, ui::mouse::Cursor,
              const ui::Rectangle&) const override {}
    ui::widget::Tag tag() const override { return ui::widget::Tag::of<SnapState>(); }
    ui::widget::State state() const override { return ui::widget::State::make<SnapState>(log_); }
    void operate(ui::widget::Tree& tree, ui::Layout layout, ui::Renderer&, ui::operation::Operation& op) override {
        // Logged before the state is offered, so a snap appears right after the visit to the
        // widget that received it.
        log_->push_back("visit " + name_);
        // The address of id_ lets the operation pick out its target. The layout bounds serve for
        // both rectangles, since SnapState uses neither.
        op.scrollable(tree.state.get<SnapState>(), &id_, layout.bounds(), layout.bounds(), {});
    }

private:
    ui::widget::Id id_;
    std::string name_;
    std::vector<std::string>* log_;
};

TEST(Runtime, SnapToReachesOnlyTheScrollableWithThatId) {
    Strings log;
    App app;
    app.view = [&log](const App&, Id) {
        return Element(ui::Row<Msg>().push(Element(Scroller("log", &log))).push(Element(Scroller("other", &log))));
    };
    app.react = [](App&, const Msg& m) -> Task {
        return m == "snap" ? ui::widget::snap_to<Msg>("log", {0, 1}) : Task::none();
    };
    script::Runtime rt(script::daemon(std::move(app), [](App& a) { return script::open(a, script::sized(20, 20)); }));
    ASSERT_TRUE(rt.run_until_idle());
    // Removes any visits made while the window was opening, so only those caused by "snap" remain.
    log.clear();
    rt.deliver("snap");
    // The operation visits both widgets and does not stop at the match; the id alone decides which
    // of them is snapped.
    EXPECT_EQ(log, (Strings{"visit log", "snap 0 1", "visit other"}));
}

}  // namespace
