// The built program against a service that misbehaves while its windows are
// open: a service answering errors and garbage, an access token that expires
// while several conversation windows poll at once, a session that the
// service ends. Driven and looked at as a user would, on the test's X
// display at scale 1 (window pixels are logical pixels), the windows side by
// side so that every screenshot shows a whole window.

#include "program.hpp"

#include <boost/json/parse.hpp>

#include <set>

namespace {

using namespace program_test;
using fake_service::Fault;

const std::string alice = "did:plc:alice";

// The Buddy List's list, inside the tab's sunken frame, left of the scroll bar.
const QRect buddy_rows{15, 58, 133, 340};
// Its rows' first letters, left of the groups' counts, whose parentheses may
// reach down to the next row.
const QRect buddy_names{15, 58, 45, 340};
// A chat window's log, and its editor (the text typed, not the frame).
const QRect log_box{8, 34, 270, 138};
const QRect editor_box{10, 205, 265, 50};
constexpr int editor_x = 150, editor_y = 230;
// Where the chat windows go, right of the Buddy List.
constexpr int chat_left = 190, chat_step = 310;

constexpr QRgb selection_yellow = 0xFFFF00;

// The lowest row of an image that holds text: a dark grey pixel (the
// selection's dark blue dots are not text).
int ink_bottom(const QImage& image) {
    for (int y = image.height() - 1; y >= 0; --y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            const int r = qRed(pixel), g = qGreen(pixel), b = qBlue(pixel);
            if (program_test::dark(pixel) && std::max({r, g, b}) - std::min({r, g, b}) < 60) return y;
        }
    }
    return -1;
}

// Three more accounts, each in a conversation with Alice of two messages.
struct World : Service {
    struct Partner {
        std::string did, handle, name, convo;
    };
    const std::vector<Partner> partners{
        {"did:plc:carol", "carol.test", "Carol", "convo-carol"},
        {"did:plc:dave", "dave.test", "Dave", "convo-dave"},
        {"did:plc:erin", "erin.test", "Erin", "convo-erin"},
    };

    World() {
        for (const auto& p : partners) {
            sessions.add_account({p.did, p.handle, p.handle + "-pass"});
            social.add_profile({p.did, p.handle, p.name});
            chat.add_convo({p.convo, {alice, p.did}, {}, 0});
            chat.add_message(p.convo, p.did, "Hello from " + p.name);
            chat.add_message(p.convo, alice, "Hello " + p.name);
        }
    }
    std::size_t refreshes() const { return server.count("/xrpc/com.atproto.server.refreshSession"); }
    std::size_t polls() const { return server.count("/xrpc/chat.bsky.convo.getMessages"); }
    std::size_t sends() const { return server.count("/xrpc/chat.bsky.convo.sendMessage"); }
    std::size_t chat_lists() const { return server.count("/xrpc/chat.bsky.convo.listConvos"); }
    // How many messages of a conversation say `text`.
    std::size_t said(const std::string& convo, const std::string& text) const {
        const auto c = chat.convo(convo);
        if (!c) return 0;
        return static_cast<std::size_t>(std::ranges::count(c->messages, text, &fake_service::ChatMessageEntry::text));
    }
};

struct Faults : Program {
    std::unique_ptr<Process> quev;
    std::string buddy_list;
    std::vector<int> rows;  // the Buddy List's lines, before any is selected
    int shots = 0;

    void TearDown() override {
        if (quev) {
            EXPECT_TRUE(quev->running()) << quev->err();
            // Whatever the service did, the sanitizers saw nothing.
            const std::string err = quev->err();
            EXPECT_EQ(err.find("AddressSanitizer"), std::string::npos) << err;
            EXPECT_EQ(err.find("runtime error"), std::string::npos) << err;
            EXPECT_EQ(err.find("LeakSanitizer"), std::string::npos) << err;
            quev->terminate();
        }
        Program::TearDown();
    }

    // A numbered screenshot, kept in the test's directory.
    QImage shot(const std::string& window, const std::string& name) {
        return grab(window, fmt::format("{:02}-{}", ++shots, name));
    }
    QImage look(const std::string& window) { return grab(window, "look"); }

    // Starts the program and signs on as Alice through the Sign On window;
    // the Buddy List, placed at the left edge, once it shows its rows.
    void start_signed_on(World& world) {
        quev = start({"--scale", "1"}, world.env());
        program = quev->pid();
        const auto sign_on = one_window("Sign On");
        ASSERT_TRUE(sign_on) << quev->err();
        sign_on_as_alice(world, *sign_on);
        const auto list = one_window("Buddy List");
        ASSERT_TRUE(list) << quev->err();
        buddy_list = *list;
        place(buddy_list, 0, 0);
        // Lists (closed), Feeds, Mutuals, Chats, the three conversations, Buddies, Offline.
        ASSERT_TRUE(eventually([&] {
            rows = text_lines(look(buddy_list), buddy_names);
            return rows.size() == 9;
        })) << rows.size()
            << " lines; " << quev->err();
        shot(buddy_list, "buddy-list");
    }

    void sign_on_as_alice(World& world, const std::string& sign_on) {
        const auto before = world.sign_ons();
        type(sign_on, "alice.test");
        key(sign_on, "Tab");
        type(sign_on, "app-pass-1234");
        key(sign_on, "Return");
        ASSERT_TRUE(eventually([&] { return world.sign_ons() == before + 1; })) << quev->err();
    }

    std::set<std::string> chat_windows() {
        const auto ids = lines(output_of(
            {"xdotool", "search", "--all", "--onlyvisible", "--pid", std::to_string(program), "--name", "'s Chat$"},
            dir));
        return {ids.begin(), ids.end()};
    }

    // Double-clicks the `index`-th conversation of the Buddy List; the chat
    // window that opens, placed in the `index`-th place right of the list.
    std::string open_chat(std::size_t index) {
        const auto before = chat_windows();
        click(buddy_list, 50, rows.at(4 + index), 2);  // below Lists, Feeds, Mutuals and Chats
        std::string opened;
        EXPECT_TRUE(eventually([&] {
            for (const auto& id : chat_windows()) {
                if (!before.contains(id)) opened = id;
            }
            return !opened.empty();
        })) << quev->err();
        if (opened.empty()) return {};
        place(opened, chat_left + static_cast<int>(index) * chat_step, 0);
        return opened;
    }

    // The conversation whose window this is, known by the window's title.
    const World::Partner& partner_of(const World& world, const std::string& window) {
        const auto title = output_of({"xdotool", "getwindowname", window}, dir);
        for (const auto& p : world.partners) {
            if (title.starts_with(p.name + "'s Chat")) return p;
        }
        throw std::runtime_error("no conversation has the window title " + title);
    }
    // Some of the selection's yellow on the Buddy List's line at `y`.
    bool selected_at(int y) {
        return pixels_of(look(buddy_list), {buddy_rows.left(), y - 4, buddy_rows.width(), 9}, selection_yellow) > 0;
    }

    // The rows of a chat window's log, counted by their authors' names: blue,
    // or red for the user's own; the messages are black.
    std::size_t log_lines(const std::string& window) {
        const auto author = [](QRgb pixel) {
            const int r = qRed(pixel), g = qGreen(pixel), b = qBlue(pixel);
            return std::max({r, g, b}) - std::min({r, g, b}) > 160;
        };
        return text_lines(look(window), log_box, author, 8).size();
    }
    // Text in the editor: more dark pixels than its cursor's.
    bool editor_empty(const std::string& window) {
        const QImage image = look(window);
        int dark = 0;
        for (int y = editor_box.top(); y <= editor_box.bottom(); ++y) {
            for (int x = editor_box.left(); x <= editor_box.right(); ++x) dark += program_test::dark(image.pixel(x, y));
        }
        return dark < 30;
    }

    // The text of the session file's refresh token.
    std::string stored_refresh_token() {
        const auto text = read_file(dir / "config" / "quevdesk" / "config.json");
        boost::system::error_code ec;
        const auto json = boost::json::parse(text, ec);
        if (ec || !json.is_object()) return {};
        const auto* session = json.get_object().if_contains("session");
        if (session == nullptr || !session->is_object()) return {};
        const auto* token = session->get_object().if_contains("refreshJwt");
        return token != nullptr && token->is_string() ? std::string(token->get_string()) : std::string();
    }
};

#define NEEDS_DISPLAY() \
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display (scripts/run-tests.sh gives one)"

// Errors and garbage for every call while a Buddy List and two conversation
// windows are open: the windows keep answering clicks and keys and redraw, a
// message that cannot be sent stays in the editor, and once the service
// answers again, the next good answers show in the windows.
TEST_F(Faults, WindowsStayUsableThroughErrorsAndGarbageThenShowTheNextGoodAnswers) {
    NEEDS_DISPLAY();
    ASSERT_TRUE(test_support::use_secret_service(test_support::SecretService::Unlocked));
    const DisplayLock display;
    World world;
    ASSERT_NO_FATAL_FAILURE(start_signed_on(world));

    const std::string first = open_chat(0);
    ASSERT_FALSE(first.empty());
    const auto& first_convo = partner_of(world, first).convo;
    ASSERT_TRUE(eventually([&] { return log_lines(first) == 2; })) << log_lines(first) << " lines; " << quev->err();
    shot(first, "chat-before");

    // What the user writes in the first window while the service fails.
    click(first, editor_x, editor_y);
    type(first, "Still here");
    ASSERT_TRUE(eventually([&] { return !editor_empty(first); }));

    std::string second;
    for (const Fault fault : {Fault::ServerError, Fault::Garbage}) {
        const std::string name = fault == Fault::ServerError ? "errors" : "garbage";
        SCOPED_TRACE(name);
        world.server.set_fault(fault);
        // Two rounds of polls meet the fault.
        const auto polls = world.polls();
        ASSERT_TRUE(eventually([&] { return world.polls() >= polls + 2; })) << quev->err();

        // The Buddy List answers: in the first round a double-click opens the
        // second conversation, whose fetches fail; a line pressed is selected.
        if (second.empty()) {
            second = open_chat(1);
            ASSERT_FALSE(second.empty());
        }
        const int line = rows[fault == Fault::ServerError ? 7 : 8];  // "Buddies", "Offline"
        click(buddy_list, 50, line);
        EXPECT_TRUE(eventually([&] { return selected_at(line); }));
        shot(buddy_list, name + "-buddy-list");

        // Enter sends; the service fails it; the text stays for another try.
        const auto sends = world.sends();
        key(first, "Return");
        ASSERT_TRUE(eventually([&] { return world.sends() == sends + 1; })) << quev->err();
        const auto polled = world.polls();
        ASSERT_TRUE(eventually([&] { return world.polls() >= polled + 2; })) << quev->err();
        EXPECT_EQ(world.sends(), sends + 1);
        EXPECT_FALSE(editor_empty(first));
        EXPECT_EQ(log_lines(first), 2u);
        EXPECT_EQ(log_lines(second), 0u);
        shot(first, name + "-chat");
        shot(second, name + "-chat-opened");
        EXPECT_TRUE(quev->running()) << quev->err();
    }
    EXPECT_EQ(world.said(first_convo, "Still here"), 0u);
    // The Buddy List's own 30-second poll of the conversations met the fault
    // too: it keeps the rows it has.
    const QImage list_before = look(buddy_list).copy(buddy_rows);
    const auto chat_lists = world.chat_lists();
    ASSERT_TRUE(eventually([&] { return world.chat_lists() > chat_lists; })) << quev->err();
    const auto polls = world.polls();  // the answer has been read by the next round
    ASSERT_TRUE(eventually([&] { return world.polls() > polls; })) << quev->err();
    EXPECT_EQ(look(buddy_list).copy(buddy_rows), list_before);
    // Meanwhile a new conversation started on the service.
    world.sessions.add_account({"did:plc:frank", "frank.test", "frank-pass"});
    world.social.add_profile({"did:plc:frank", "frank.test", "Frank"});
    world.chat.add_convo({"convo-frank", {alice, "did:plc:frank"}, {}, 0});
    ASSERT_TRUE(world.chat.add_message("convo-frank", "did:plc:frank", "Hi Alice"));

    // The service is well again: the second window's next poll fills it, a
    // new message reaches it, and the kept text is sent with Enter, once.
    world.server.set_fault(Fault::None);
    const auto& second_partner = partner_of(world, second);
    EXPECT_TRUE(eventually([&] { return log_lines(second) == 2; })) << log_lines(second) << " lines; " << quev->err();
    ASSERT_TRUE(world.chat.add_message(second_partner.convo, second_partner.did, "Are you back?"));
    EXPECT_TRUE(eventually([&] { return log_lines(second) == 3; })) << log_lines(second) << " lines; " << quev->err();
    key(first, "Return");
    EXPECT_TRUE(eventually([&] { return world.said(first_convo, "Still here") == 1; })) << quev->err();
    EXPECT_TRUE(eventually([&] { return log_lines(first) == 3 && editor_empty(first); }))
        << log_lines(first) << " lines; " << quev->err();
    shot(first, "chat-after");
    shot(second, "chat-opened-after");
    EXPECT_EQ(world.said(first_convo, "Still here"), 1u);
    EXPECT_EQ(world.refreshes(), 0u);
    // The Buddy List's next poll brings the new conversation: one more line.
    const int bottom = ink_bottom(list_before);
    EXPECT_TRUE(eventually([&] { return ink_bottom(look(buddy_list).copy(buddy_rows)) >= bottom + 10; }))
        << ink_bottom(look(buddy_list).copy(buddy_rows)) << " " << bottom << "; " << quev->err();
    shot(buddy_list, "buddy-list-after");
}

// The access token expires while three conversation windows poll every
// three seconds (and the service is slow to refresh): every window's call
// meets the expired token, one refresh reaches the service, its tokens are
// kept in the session file, and the windows go on showing new messages.
TEST_F(Faults, AnAccessTokenExpiringUnderThreePollingWindowsIsRefreshedOnce) {
    NEEDS_DISPLAY();
    ASSERT_TRUE(test_support::use_secret_service(test_support::SecretService::Unlocked));
    const DisplayLock display;
    World world;
    ASSERT_NO_FATAL_FAILURE(start_signed_on(world));

    std::vector<std::string> chats;
    for (std::size_t i = 0; i < 3; ++i) {
        chats.push_back(open_chat(i));
        ASSERT_FALSE(chats.back().empty());
    }
    for (const auto& window : chats) {
        ASSERT_TRUE(eventually([&] { return log_lines(window) == 2; }))
            << log_lines(window) << " lines; " << quev->err();
    }
    const std::string stored = stored_refresh_token();
    ASSERT_FALSE(stored.empty());

    world.sessions.set_refresh_delay(1500ms);
    world.sessions.expire_access_tokens();
    const auto expired = world.sessions.expired_answers();
    ASSERT_TRUE(eventually([&] { return world.refreshes() >= 1; })) << quev->err();
    // The windows' polls of that round all met the expired token.
    EXPECT_TRUE(eventually([&] { return world.sessions.expired_answers() >= expired + 3; }))
        << world.sessions.expired_answers() - expired << "; " << quev->err();

    for (const auto& p : world.partners) ASSERT_TRUE(world.chat.add_message(p.convo, p.did, "Still there?"));
    for (const auto& window : chats) {
        EXPECT_TRUE(eventually([&] { return log_lines(window) == 3; }))
            << log_lines(window) << " lines; " << quev->err();
    }
    for (std::size_t i = 0; i < chats.size(); ++i) shot(chats[i], fmt::format("chat-{}-after-refresh", i));
    EXPECT_EQ(world.refreshes(), 1u);
    EXPECT_EQ(world.sign_ons(), 1u);
    // The calls that met the expired token were made again: none failed.
    EXPECT_EQ(quev->err().find("ExpiredToken"), std::string::npos) << quev->err();
    const std::string kept = stored_refresh_token();
    EXPECT_NE(kept, stored);
    EXPECT_FALSE(kept.empty());
}

// The service ends the session (the app password revoked): the next refresh
// is refused, the program ends the session as a log-out does, every window
// closes and the Sign On window returns, and signing on again works.
TEST_F(Faults, ASessionTheServiceEndedClosesTheWindowsAndBringsBackSignOn) {
    NEEDS_DISPLAY();
    ASSERT_TRUE(test_support::use_secret_service(test_support::SecretService::Unlocked));
    const DisplayLock display;
    World world;
    ASSERT_NO_FATAL_FAILURE(start_signed_on(world));
    for (std::size_t i = 0; i < 2; ++i) ASSERT_FALSE(open_chat(i).empty());
    ASSERT_EQ(chat_windows().size(), 2u);
    const auto session_file = dir / "config" / "quevdesk" / "config.json";
    ASSERT_TRUE(fs::exists(session_file));

    world.sessions.revoke(alice);
    const auto sign_on = one_window("Sign On");
    ASSERT_TRUE(sign_on) << quev->err();
    EXPECT_TRUE(eventually([&] { return chat_windows().empty() && windows("Buddy List").empty(); })) << quev->err();
    shot(*sign_on, "sign-on-again");
    EXPECT_EQ(world.refreshes(), 1u);
    EXPECT_FALSE(fs::exists(session_file));
    EXPECT_NE(quev->err().find("the service ended the session"), std::string::npos) << quev->err();

    // A 3-second round later, nothing has tried the dead session's refresh again.
    std::this_thread::sleep_for(3500ms);
    EXPECT_EQ(world.refreshes(), 1u);

    // The user signs on again.
    ASSERT_NO_FATAL_FAILURE(sign_on_as_alice(world, *sign_on));
    const auto list = one_window("Buddy List");
    ASSERT_TRUE(list) << quev->err();
    EXPECT_TRUE(eventually([&] { return windows("Sign On").empty(); })) << quev->err();
    EXPECT_TRUE(chat_windows().empty());
    EXPECT_TRUE(fs::exists(session_file));
}

}  // namespace
