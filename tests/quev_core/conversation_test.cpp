// A conversation end to end: the App with its real service client against the
// fake chat service, from the Buddy List's row to the read mark, with the
// client's poll driven by hand.

#include "../quev_client/support.hpp"
#include "app_support.hpp"
#include "desktop_support.hpp"

#include <quev_core/windows/buddy_list.hpp>

#include <quev_client/client.hpp>
#include <quev_client/session_stream.hpp>

#include <atproto/agent.hpp>
#include <atproto/store.hpp>

#include <fake_service/chat.hpp>
#include <fake_service/fake_service.hpp>
#include <fake_service/region.hpp>
#include <fake_service/sessions.hpp>
#include <fake_service/social.hpp>

#include <httplib.h>

#include <boost/asio/io_context.hpp>
#include <boost/json/object.hpp>
#include <boost/json/serialize.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>

namespace {

using namespace app_test;
using quev_client::testing::ManualClock;

const std::string me = "did:plc:me000000000000000000000000";
const std::string pal = "did:plc:pal000000000000000000000000";

struct Conversation : ::testing::Test {
    fake_service::Server server;
    fake_service::Sessions sessions{server};
    fake_service::Social social{server, sessions};
    fake_service::Chat chat{server, sessions, social};
    fake_service::Region region{server, sessions};
    std::filesystem::path config = std::filesystem::temp_directory_path() / desktop_test::unique_name("quev-config");
    desktop_test::ScopedEnv home{"XDG_CONFIG_HOME", config.c_str()};
    desktop_test::ScopedEnv service{"QUEV_SERVICE_URL", server.url().c_str()};
    desktop_test::ScopedEnv region_url{"QUEV_REGION_CONFIG_URL", (server.url() + "/config").c_str()};
    desktop_test::ScopedEnv chat_service{"QUEV_CHAT_SERVICE_DID", nullptr};
    std::shared_ptr<ManualClock> poll_clock = std::make_shared<ManualClock>();
    ui::time::ManualClock click_clock;  // double clicks

    Conversation() {
        for (const auto& [did, handle] : {std::pair{me, "me.test"}, {pal, "pal.test"}}) {
            sessions.add_account({did, handle, "hunter2"});
            social.add_profile({did, handle});
        }
        // No follows: the conversation's row is the only one that names the other member.
        chat.add_convo({"c1", {me, pal}, {{"m1", pal, "are you there?", "2024-05-01T10:00:00.000Z"}}, 0, {{me, 1}}});
        save_session();
    }
    ~Conversation() override { std::filesystem::remove_all(config); }

    // A signed-on session in the session file, as an earlier run leaves it.
    void save_session() {
        boost::asio::io_context io;
        atproto::Agent agent(atproto::Config{.endpoint = server.url()});
        quev_client::testing::run(io, [&]() -> boost::asio::awaitable<void> {
            auto session = co_await agent.create_session(me, "hunter2");
            if (!session) throw std::runtime_error("sign-on failed");
        }());
        std::filesystem::create_directories(config / "quevdesk");
        if (!atproto::FileStore(config / "quevdesk" / "config.json").save(agent.config())) {
            throw std::runtime_error("the session file was not written");
        }
    }

    // The boot of the program, with the client's clock in the test's hand.
    std::function<std::pair<App, quev_core::Task>()> boot() {
        return [clock = poll_clock] {
            App app;
            quev_core::Task open = app.open_window_adv(quev_core::new_sign_on_window(), 210, 335).second;
            quev_core::Task client = quev_core::Task::run(
                [clock] {
                    return quev_client::Client::connect_old(
                        0, quev_client::StreamOptions{.clock = clock, .run_action = {}});
                },
                [](quev_client::bluesky::Message m) { return quev_core::client(std::move(m)); });
            return std::pair<App, quev_core::Task>(std::move(app), std::move(open).then(std::move(client)));
        };
    }

    // The other member writes through the service, with a session of their own.
    void pal_says(const std::string& text) {
        const auto tokens = sessions.issue(pal);
        httplib::Client http(server.url());
        const httplib::Headers headers{{"Authorization", "Bearer " + tokens.access_jwt},
                                       {"atproto-proxy", "did:web:api.bsky.chat#bsky_chat"}};
        const auto body = boost::json::serialize(
            boost::json::object{{"convoId", "c1"}, {"message", boost::json::object{{"text", text}}}});
        const auto answer = http.Post("/xrpc/chat.bsky.convo.sendMessage", headers, body, "application/json");
        ASSERT_TRUE(answer);
        ASSERT_EQ(answer->status, 200) << answer->body;
    }

    std::size_t count(std::string_view nsid) const { return server.count(fmt::format("/xrpc/{}", nsid)); }
};

TEST_F(Conversation, OpenedFromTheBuddyListSendsReceivesThroughThePollAndMarksRead) {
    auto log = std::make_shared<std::vector<std::string>>();
    ui::testing::load_fonts();
    Runtime rt(logged_daemon(boot(), log));
    const auto titled = [&](const std::string& title) -> std::optional<ui::window::Id> {
        for (const auto id : rt.windows()) {
            if (rt.title(id) == title) return id;
        }
        return std::nullopt;
    };
    // The conversation's row in the Buddy List's model, if it is there.
    const auto chat_row = [&]() -> const quev_core::buddy_list::row::Chat* {
        const auto id = titled("Buddy List");
        if (!id) return nullptr;
        const auto* w = dynamic_cast<const quev_core::buddy_list::Window*>(rt.state().windows().at(*id).get());
        if (!w) return nullptr;
        const auto group = w->list().groups.find("Chats");
        if (group == w->list().groups.end()) return nullptr;
        const auto row = group->second.children.find("c1");
        if (row == group->second.children.end()) return nullptr;
        const quev_core::buddy_list::Row::variant& any = row->second;
        return std::get_if<quev_core::buddy_list::row::Chat>(&any);
    };

    // The session file signs on: the Buddy List lists the conversation.
    ASSERT_TRUE(rt.run_until([&] { return chat_row() && rt.find_text(*titled("Buddy List"), "pal.test"); }));
    const auto buddy_list = *titled("Buddy List");
    EXPECT_EQ(chat_row()->unread, 1u);

    // A double-click on its row opens the chat window with the message so far.
    const auto row = *rt.find_text(buddy_list, "pal.test");
    rt.click(buddy_list, row.center());
    click_clock.advance(std::chrono::milliseconds(100));
    rt.click(buddy_list, row.center());
    ASSERT_TRUE(rt.run_until([&] {
        const auto id = titled("pal.test's Chat");
        return id && rt.find_text(*id, "are you there?");
    }));
    const auto window = *titled("pal.test's Chat");
    rt.focus(window);

    // Enter in the editor sends; the conversation is marked read after it.
    const auto reads = count("chat.bsky.convo.updateRead");
    rt.type_text(window, "right here");
    rt.key_press(window, ui::keyboard::Named::Enter);
    ASSERT_TRUE(rt.run_until(
        [&] { return count("chat.bsky.convo.updateRead") == reads + 1 && rt.find_text(window, "right here"); }));
    ASSERT_EQ(chat.convo("c1")->messages.back().text, "right here");
    EXPECT_EQ(chat.convo("c1")->unread_for(me), 0);
    EXPECT_EQ(chat.convo("c1")->unread_for(pal), 1);

    // The other member's reply comes with the next 3-second poll, not before.
    pal_says("good to see you");
    EXPECT_EQ(chat.convo("c1")->unread_for(me), 1);
    const auto fetches = count("chat.bsky.convo.getMessages");
    poll_clock->advance(std::chrono::seconds(2));
    rt.settle();  // the client's stream never ends: the runtime is never idle
    EXPECT_EQ(count("chat.bsky.convo.getMessages"), fetches);
    EXPECT_FALSE(rt.find_text(window, "good to see you"));
    poll_clock->advance(std::chrono::seconds(1));
    ASSERT_TRUE(rt.run_until([&] { return rt.find_text(window, "good to see you").has_value(); }));

    // The conversation update of the 30-second tick shows the unread reply; the
    // focused window marks it read, and the Buddy List follows.
    poll_clock->advance(std::chrono::seconds(27));
    ASSERT_TRUE(
        rt.run_until([&] { return count("chat.bsky.convo.updateRead") == reads + 2 && chat_row()->unread == 0; }));
    EXPECT_EQ(chat.convo("c1")->unread_for(me), 0);
    EXPECT_EQ(chat.convo("c1")->unread_for(pal), 1) << "only the reader's count is cleared";

    for (const auto id : rt.windows()) rt.request_close(id);
    EXPECT_TRUE(rt.exited());
    // The clock holds the stream's wakeup, which holds the stream: let go of it.
    poll_clock->wake_at({}, nullptr);
}

}  // namespace
