#include "ink.hpp"
#include "script_app.hpp"

#include <ui/backend/qt/run.hpp>
#include <ui/testing.hpp>
#include <ui/widgets/text_editor.hpp>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QWindow>

#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <thread>

namespace {

using script::App;
using script::Element;
using script::Msg;
using script::Task;
using Strings = std::vector<std::string>;
using ui::window::Id;

// A title bar that asks to be dragged, and a body with a red box.
Element framed(const App& a, Id id) {
    const auto n = std::find(a.windows.begin(), a.windows.end(), id) - a.windows.begin();
    auto bar = ui::Container<Msg>(Element(ui::Text<Msg>(fmt::format("Window {}", n)).color(ui::Color::white())))
                   .width(ui::Length::fill())
                   .style(ui::background(ui::Color::hex(0x000080)));
    auto box = ui::Container<Msg>(Element(ui::Space<Msg>(ui::Length::fixed(40), ui::Length::fixed(20))))
                   .style(ui::background(ui::Color::hex(0xFF0000)));
    return Element(ui::Column<Msg>()
                       .push(Element(ui::MouseArea<Msg>(Element(std::move(bar))).on_press(fmt::format("drag {}", n))))
                       .push(Element(ui::Container<Msg>(Element(std::move(box))).padding(10))));
}

auto two_windows() {
    App app;
    app.view = framed;
    app.subscription = [](const App&) { return ui::window::close_events([](Id id) { return script::closed(id); }); };
    app.react = [](App& a, const Msg& m) -> Task {
        for (std::size_t i = 0; i < a.windows.size(); ++i) {
            if (m == fmt::format("drag {}", i)) return ui::window::drag<Msg>(a.windows[i]);
        }
        if (m.starts_with("closed") &&
            std::count_if(a.log.begin(), a.log.end(), [](const Msg& l) { return l.starts_with("closed"); }) == 2) {
            return ui::exit<Msg>();
        }
        return {};
    };
    return script::daemon(std::move(app), [](App& a) {
        std::vector<Task> opens;
        for (int i = 0; i < 2; ++i) {
            auto s = script::sized(120, 80);
            s.position = ui::window::Position::specific({50.0f + 200 * i, 60});
            opens.push_back(script::open(a, s));
        }
        return Task::batch(std::move(opens));
    });
}

// Processes Qt events until `done` holds; false after a generous limit.
template <class F>
bool process_until(F done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

bool same_pixels(QImage a, QImage b) {
    return a.size() == b.size() && a.convertToFormat(QImage::Format_RGB32) == b.convertToFormat(QImage::Format_RGB32);
}

void send_mouse(QWindow* w, QEvent::Type type, QPointF local, Qt::MouseButtons held) {
    const Qt::MouseButton b = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, local, w->mapToGlobal(local), b, held, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}

// Real windows need a real display: the X server the test run provides.
bool on_x11 = false;
bool use_x11() {
    if (QCoreApplication::instance() == nullptr && std::getenv("DISPLAY") != nullptr) {
        qputenv("QT_QPA_PLATFORM", "xcb");
        on_x11 = true;
    }
    return ui::qt::check_display().has_value();
}

TEST(QtWindow, TwoFramelessWindowsDrawMoveByDragAndClose) {
    if (!use_x11()) GTEST_SKIP() << "no display";
    ui::testing::load_fonts();
    auto created = ui::qt::Application<App, Msg>::create(two_windows());
    ASSERT_TRUE(created.has_value()) << fmt::format("{}", created.error());
    auto& app = **created;
    if (on_x11) {
        EXPECT_EQ(QGuiApplication::platformName(), "xcb");
    }
    app.boot();
    auto& rt = app.runtime();
    const auto ids = rt.windows();
    ASSERT_EQ(ids.size(), 2u);
    ASSERT_TRUE(process_until([&] { return rt.state().log.size() == 2; }));  // both opened

    // The same view drawn in memory.
    script::Runtime headless(two_windows());
    ASSERT_TRUE(headless.run_until_idle());
    const QImage expected = headless.screenshot(headless.windows().at(0));
    ASSERT_EQ(expected.size(), QSize(120, 80));

    QWindow* first = app.platform().native(ids[0]);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->flags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(app.platform().native(ids[1])->flags().testFlag(Qt::FramelessWindowHint));
    QScreen* screen = first->screen();
    EXPECT_TRUE(process_until([&] { return same_pixels(screen->grabWindow(first->winId()).toImage(), expected); }))
        << "the window never showed the headless rendering";

    // Drag by the title bar: no window manager here, so the window moves itself.
    const QPoint before = first->position();
    send_mouse(first, QEvent::MouseButtonPress, {10, 5}, Qt::LeftButton);
    EXPECT_EQ(rt.state().log.back(), "drag 0");
    send_mouse(first, QEvent::MouseMove, {40, 25}, Qt::LeftButton);
    send_mouse(first, QEvent::MouseButtonRelease, {40, 25}, Qt::NoButton);
    const QPoint after = before + QPoint(30, 20);
    EXPECT_EQ(first->position(), after);
    // On the X screen itself, the window's pixels are at the new place.
    EXPECT_TRUE(process_until([&] {
        return same_pixels(screen->grabWindow(0, after.x(), after.y(), 120, 80).toImage(), expected);
    })) << "the X server never showed the window at its new place";

    // Closing both: the second close ends the application.
    first->close();
    EXPECT_TRUE(process_until([&] { return app.platform().native(ids[0]) == nullptr; }));
    EXPECT_FALSE(rt.exited());
    app.platform().native(ids[1])->close();
    EXPECT_TRUE(process_until([&] { return rt.exited(); }));
    EXPECT_EQ(std::count_if(rt.state().log.begin(), rt.state().log.end(),
                            [](const Msg& m) { return m.starts_with("closed"); }),
              2);
    EXPECT_TRUE(rt.windows().empty());
}

// A line of text over a red box and a box whose colour each "tick" message
// turns: a tick changes that box alone.
Element ticks(const App& a, Id) {
    const auto n = std::count(a.log.begin(), a.log.end(), Msg("tick"));
    const auto box = [](ui::Color c) {
        auto inner = ui::Container<Msg>(Element(ui::Space<Msg>(ui::Length::fixed(40), ui::Length::fixed(20))))
                         .style(ui::background(c));
        return Element(ui::Container<Msg>(Element(std::move(inner))).padding(10));
    };
    return Element(ui::Column<Msg>()
                       .push(Element(ui::Text<Msg>("Ticks").color(ui::Color::black())))
                       .push(Element(ui::Row<Msg>()
                                         .push(box(ui::Color::hex(0xFF0000)))
                                         .push(box(ui::Color::hex(n % 2 ? 0x008000 : 0x000080))))));
}

auto ticking(float width, float height) {
    App app;
    app.view = ticks;
    return script::daemon(std::move(app), [width, height](App& a) {
        auto s = script::sized(width, height);
        s.position = ui::window::Position::specific({300, 300});
        return script::open(a, s);
    });
}

// The same view drawn in memory, after `messages`.
QImage drawn_in_memory(QSize size, const std::vector<Msg>& messages) {
    script::Runtime headless(ticking(size.width(), size.height()));
    EXPECT_TRUE(headless.run_until_idle());
    for (const auto& m : messages) headless.runtime().queue(m);
    EXPECT_TRUE(headless.run_until_idle());
    return headless.screenshot(headless.windows().at(0));
}

// Fills `r` of the X window with `rgb` on the X server itself, past Qt and
// its backing store: it stays until Qt sends those pixels again.
void scribble(WId window, QRect r, std::uint32_t rgb) {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c) != 0) {
        xcb_disconnect(c);
        FAIL() << "no connection to the X server";
    }
    const auto drawable = static_cast<xcb_drawable_t>(window);
    const xcb_gcontext_t gc = xcb_generate_id(c);
    xcb_create_gc(c, gc, drawable, XCB_GC_FOREGROUND, &rgb);
    const xcb_rectangle_t rect{static_cast<std::int16_t>(r.x()), static_cast<std::int16_t>(r.y()),
                               static_cast<std::uint16_t>(r.width()), static_cast<std::uint16_t>(r.height())};
    xcb_poly_fill_rectangle(c, drawable, gc, 1, &rect);
    xcb_free_gc(c, gc);
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));  // drawn when answered
    xcb_disconnect(c);
}

QImage with_rect(QImage image, QRect r, std::uint32_t rgb) {
    image = image.convertToFormat(QImage::Format_RGB32);
    QPainter(&image).fillRect(r, QColor::fromRgb(rgb));
    return image;
}

TEST(QtWindow, PaintsOnlyWhatChangedAndTheWholeFrameWhenExposedOrResized) {
    if (!use_x11()) GTEST_SKIP() << "no display";
    ui::testing::load_fonts();
    auto created = ui::qt::Application<App, Msg>::create(ticking(160, 80));
    ASSERT_TRUE(created.has_value()) << fmt::format("{}", created.error());
    auto& app = **created;
    app.boot();
    auto& rt = app.runtime();
    ASSERT_TRUE(process_until([&] { return rt.state().log.size() == 1; }));
    const Id id = rt.windows().at(0);
    QWindow* window = app.platform().native(id);
    ASSERT_NE(window, nullptr);
    QScreen* screen = window->screen();
    const auto shows = [&](const QImage& expected) {
        return process_until([&] { return same_pixels(screen->grabWindow(window->winId()).toImage(), expected); });
    };
    ASSERT_TRUE(shows(drawn_in_memory({160, 80}, {}))) << "the first frame";

    // Pixels that a frame sent whole would cover: over the text and the red
    // box, left of the box that changes.
    const QRect marked(0, 0, 60, 40);
    constexpr std::uint32_t magenta = 0xFF00FF;
    scribble(window->winId(), marked, magenta);
    ASSERT_TRUE(shows(with_rect(drawn_in_memory({160, 80}, {}), marked, magenta)));
    // A change sends the changed box alone, painted right.
    rt.queue("tick");
    const QImage ticked = drawn_in_memory({160, 80}, {"tick"});
    EXPECT_TRUE(shows(with_rect(ticked, marked, magenta))) << "after a change";
    // A turn that changes nothing sends nothing.
    rt.queue("nothing");
    EXPECT_TRUE(process_until([&] { return rt.state().log.back() == "nothing"; }));
    QCoreApplication::processEvents(QEventLoop::AllEvents, 200);
    EXPECT_TRUE(same_pixels(screen->grabWindow(window->winId()).toImage(), with_rect(ticked, marked, magenta)));

    // Shown again, the window paints its whole frame as it stands.
    window->hide();
    EXPECT_TRUE(process_until([&] { return !window->isExposed(); }));
    window->show();
    EXPECT_TRUE(shows(ticked)) << "after an expose";

    // Resized, it paints the frame at its new size before one was asked for.
    window->resize(200, 100);
    EXPECT_TRUE(shows(drawn_in_memory({200, 100}, {"tick"}))) << "after a resize";

    window->close();
    EXPECT_TRUE(process_until([&] { return rt.windows().empty(); }));
}

TEST(QtWindow, RunWithoutADisplayReturnsAnError) {
    if (QCoreApplication::instance() != nullptr) GTEST_SKIP() << "a GUI application is already up";
    const std::string display = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
    const std::string platform = std::getenv("QT_QPA_PLATFORM") ? std::getenv("QT_QPA_PLATFORM") : "";
    setenv("DISPLAY", ":9999", 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    const auto r = ui::qt::run(two_windows());
    setenv("DISPLAY", display.c_str(), 1);
    setenv("QT_QPA_PLATFORM", platform.c_str(), 1);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().kind(), "GraphicsCreationFailed");
    EXPECT_TRUE(fmt::format("{:?}", r.error()).starts_with("GraphicsCreationFailed(\"cannot open the X display"))
        << fmt::format("{}", r.error());
    EXPECT_EQ(QCoreApplication::instance(), nullptr);
}

TEST(QtWindow, OnlyTheWindowTheWindowSystemActivatedShowsItsCaret) {
    if (!use_x11()) GTEST_SKIP() << "no display";
    ui::testing::load_fonts();
    App app;
    app.view = script::caret_field;
    auto created = ui::qt::Application<App, Msg>::create(script::daemon(std::move(app), [](App& a) {
        std::vector<Task> opens;
        for (int i = 0; i < 2; ++i) {
            auto s = script::sized(200, 30);
            s.position = ui::window::Position::specific({50.0f, 200.0f + 100 * i});
            opens.push_back(script::open(a, s));
        }
        return Task::batch(std::move(opens));
    }));
    ASSERT_TRUE(created.has_value()) << fmt::format("{}", created.error());
    auto& qt_app = **created;
    qt_app.boot();
    auto& rt = qt_app.runtime();
    const auto ids = rt.windows();
    ASSERT_EQ(ids.size(), 2u);
    ASSERT_TRUE(process_until([&] { return rt.state().log.size() == 2; }));
    std::vector<QWindow*> windows;
    for (auto id : ids) windows.push_back(qt_app.platform().native(id));
    QScreen* screen = windows[0]->screen();
    const auto on_screen = [&](int i) { return screen->grabWindow(windows[i]->winId()).toImage(); };
    // The fields take the focus within their windows.
    for (auto* w : windows) {
        send_mouse(w, QEvent::MouseButtonPress, {100, 15}, Qt::LeftButton);
        send_mouse(w, QEvent::MouseButtonRelease, {100, 15}, Qt::NoButton);
    }
    // No window manager here: no window is active until one is asked to be.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
    for (int i = 0; i < 2; ++i) {
        EXPECT_FALSE(rt.find(ids[i])->focused) << i;
        EXPECT_FALSE(script::caret_shown(on_screen(i))) << i;
    }
    for (int active = 0; active < 2; ++active) {
        windows[active]->requestActivate();
        const int other = 1 - active;
        EXPECT_TRUE(process_until([&] { return rt.find(ids[active])->focused && !rt.find(ids[other])->focused; }));
        // It blinks: shown, and hidden again, on the X screen itself.
        EXPECT_TRUE(process_until([&] { return script::caret_shown(on_screen(active)); })) << active;
        EXPECT_TRUE(process_until([&] { return !script::caret_shown(on_screen(active)); })) << active;
        EXPECT_FALSE(script::caret_shown(on_screen(other))) << active;
    }
    for (auto* w : windows) w->close();
    EXPECT_TRUE(process_until([&] { return rt.windows().empty(); }));
}

// Typed on the keyboard through the X server, Japanese, Korean, Chinese and an
// emoji reach the editor exactly and show as glyphs, not as empty boxes.
TEST(QtWindow, TextTypedInEveryScriptShowsInTheEditor) {
    if (!use_x11()) GTEST_SKIP() << "no display";
    ASSERT_EQ(std::system("command -v xdotool xmodmap >/dev/null"), 0)
        << "xdotool types the text, on keys xmodmap binds";
    ui::testing::load_fonts();
    const std::string typed = "日本語 한국어 中文 👋";
    const ui::Font font = ui::Font::with_name("WineTahoma");
    constexpr float size = 12, width = 300;
    const auto line_height = ui::text::LineHeight::absolute(20);

    // The editor's actions wait here until the message that names them arrives.
    auto content = std::make_shared<ui::text_editor::Content>();
    auto pending = std::make_shared<std::vector<ui::text_editor::Action>>();
    App app;
    app.view = [=](const App&, Id) {
        return Element(ui::TextEditor<Msg>(*content)
                           .on_action([pending](ui::text_editor::Action a) {
                               pending->push_back(std::move(a));
                               return Msg("edit");
                           })
                           .font(font)
                           .size(size)
                           .line_height(line_height)
                           .padding(0)
                           .height(ui::Length::fill())
                           .style([](const ui::Theme&, ui::text_editor::Status) {
                               ui::text_editor::Style st;
                               st.value = ui::Color::black();
                               return st;
                           }));
    };
    app.react = [=](App&, const Msg& m) -> Task {
        if (m == "edit") {
            for (const auto& a : *pending) content->perform(a);
            pending->clear();
        }
        return {};
    };
    auto created = ui::qt::Application<App, Msg>::create(script::daemon(std::move(app), [&](App& a) {
        auto s = script::sized(width, 40);
        s.position = ui::window::Position::specific({50.0f, 500.0f});
        return script::open(a, s);
    }));
    ASSERT_TRUE(created.has_value()) << fmt::format("{}", created.error());
    auto& qt_app = **created;
    qt_app.boot();
    auto& rt = qt_app.runtime();
    ASSERT_TRUE(process_until([&] { return rt.state().log.size() == 1; }));
    QWindow* window = qt_app.platform().native(rt.windows().at(0));
    send_mouse(window, QEvent::MouseButtonPress, {100, 10}, Qt::LeftButton);
    send_mouse(window, QEvent::MouseButtonRelease, {100, 10}, Qt::NoButton);
    window->requestActivate();
    ASSERT_TRUE(process_until([&] { return rt.find(rt.windows().at(0))->focused; }));
    // Other tests open and focus windows on the same display meanwhile: the
    // keyboard is held here, so no key of the typing goes to them.
    ASSERT_TRUE(process_until([&] { return window->setKeyboardGrabEnabled(true); }));

    // xdotool types a character the keyboard map lacks by binding a spare key
    // to it for a moment; a program that reads the map after that moment gets
    // no text. Each character gets a key of its own for the whole test.
    std::string bind = "xmodmap";
    int code = 200;
    for (const char32_t c : QString::fromStdString(typed).toUcs4()) {
        if (c > 0x7F && bind.find(fmt::format("U{:04X}", static_cast<std::uint32_t>(c))) == std::string::npos) {
            bind += fmt::format(" -e 'keycode {} = U{:04X}'", code++, static_cast<std::uint32_t>(c));
        }
    }
    ASSERT_EQ(std::system(bind.c_str()), 0) << bind;
    int typing = -1;
    std::thread xdotool([&] { typing = std::system(("xdotool type --delay 30 -- '" + typed + "'").c_str()); });
    const bool arrived = process_until([&] { return content->text() == typed; });
    xdotool.join();
    ASSERT_EQ(typing, 0);
    ASSERT_TRUE(arrived) << "the editor holds " << content->text();

    ui::text::Text text;
    text.content = typed;
    text.font = &font;
    text.size = size;
    text.line_height = line_height;
    text.bounds = {width, ui::Size::infinity};
    const auto paragraph = ui::text::Paragraph::layout(text);
    const auto on_screen = [&] { return window->screen()->grabWindow(window->winId()).toImage(); };
    process_until([&] { return ink::missing(on_screen(), *paragraph, {0, 0}, 1).empty(); });
    EXPECT_EQ(ink::missing(on_screen(), *paragraph, {0, 0}, 1), Strings{});
    window->close();
    EXPECT_TRUE(process_until([&] { return rt.windows().empty(); }));
}

}  // namespace
