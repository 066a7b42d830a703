// The Buddy List against the local network: the window asks the real client
// what it asks at opening, takes every result as the App hands it over, and
// shows the groups and counts the network holds.

#include "../quev_client_integration/network_fixture.hpp"
#include "../quev_core/buddy_list_fixtures.hpp"

#include <quev_core/theme.hpp>
#include <quev_core/windows/buddy_list.hpp>

#include <ui/testing.hpp>

#include <boost/json.hpp>

#include <algorithm>
#include <cstdlib>

namespace quev_client::network {
namespace {

namespace bj = boost::json;
namespace action = bluesky::action;
using AppMessage = quev_core::Message;

using NetworkBuddyList = NetworkTest;

TEST_F(NetworkBuddyList, ShowsTheFollowsFeedsAndListsTheNetworkHolds) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ui::testing::load_fonts();
    const Person me = new_person(), bee = new_person(), cee = new_person(), dee = new_person(), fan = new_person();
    set_display_name(bee, "Bee");
    set_display_name(dee, "Dee");
    for (const Person* p : {&bee, &cee, &dee}) follow(me, *p);
    follow(bee, me);
    follow(dee, me);
    follow(fan, me);  // a follower only: no buddy
    post(bee, "hi from bee");
    post(cee, "hi from cee");  // Dee writes nothing: offline
    const Written cats = write(me, "app.bsky.feed.generator",
                               bj::object{{"$type", "app.bsky.feed.generator"},
                                          {"did", me.did()},
                                          {"displayName", "Cats"},
                                          {"createdAt", Datetime::now().to_record_string()}});
    const Written friends = write(me, "app.bsky.graph.list",
                                  bj::object{{"$type", "app.bsky.graph.list"},
                                             {"purpose", "app.bsky.graph.defs#curatelist"},
                                             {"name", "Friends"},
                                             {"createdAt", Datetime::now().to_record_string()}});
    auto put = net_test::run(me.agent->procedure(
        "app.bsky.actor.putPreferences",
        bj::object{{"preferences",
                    bj::array{bj::object{
                        {"$type", "app.bsky.actor.defs#savedFeedsPrefV2"},
                        {"items", bj::array{bj::object{
                                      {"id", "f"}, {"type", "feed"}, {"value", cats.uri()}, {"pinned", true}}}}}}}}));
    ASSERT_TRUE(put) << devnet::error_of(put);
    devnet::catch_up();
    const Client client = signed_on(me);

    quev_core::buddy_list::Window window(quev_core::classic_2000(), "Buddy List", me.did());
    const auto id = ui::window::Id::unique();
    // What the window asks for at once, lists included; then the saved
    // feeds, which no window asks for, so that every group shows.
    std::vector<bluesky::Action> actions;
    for (auto& m : buddy_list_test::run(window.on_open(id))) {
        actions.push_back(std::get<quev_core::message::Action>(m).action);
    }
    ASSERT_EQ(actions.size(), 5u);
    actions.push_back(action::GetFeeds{.all = true});
    for (auto& a : actions) {
        for (auto& result : update(client, std::move(a))) (void)window.update(quev_core::client(std::move(result)));
    }

    ui::testing::Harness<AppMessage> h({180, 450}, [&] { return window.view(id); }, 1, window.theme());
    auto drawn = h.texts();
    std::stable_sort(drawn.begin(), drawn.end(), [](const auto& a, const auto& b) { return a.bounds.y < b.bounds.y; });
    std::vector<std::string> lines;
    for (const auto& t : drawn) lines.push_back(t.text);
    // The chat service does not run here: no conversations.
    const std::vector<std::string> expected = {
        "Buddy List",   "Online",
        "Lists (2/2)",  // collapsed: Following and Friends
        "Feeds (2/2)",  "Mutuals", "Cats", "Buddies (2/3)", "Bee", cee.handle(), "Offline (1/3)",
        "\xEE\xA1\xB9",  // the log-out button's glyph, in the bottom bar
    };
    EXPECT_EQ(lines, expected);

    // Opened, the lists show, newest first: the built-in entry sorts ahead.
    (void)window.update(quev_core::message::BuddyList{quev_core::buddy_list::message::ToggleList{"Lists"}});
    (void)window.update(quev_core::message::BuddyList{quev_core::buddy_list::message::ToggleList{"Offline"}});
    h.rebuild();
    lines.clear();
    drawn = h.texts();
    std::stable_sort(drawn.begin(), drawn.end(), [](const auto& a, const auto& b) { return a.bounds.y < b.bounds.y; });
    for (const auto& t : drawn) lines.push_back(t.text);
    const auto at = [&](const std::string& s) { return std::find(lines.begin(), lines.end(), s) - lines.begin(); };
    EXPECT_EQ(at("Following"), at("Lists (2/2)") + 1);
    EXPECT_EQ(at("Friends"), at("Lists (2/2)") + 2);
    EXPECT_EQ(at("Dee"), at("Offline (1/3)") + 1);
    EXPECT_EQ(window.list().groups.at("Lists").children.count(friends.uri()), 1u);
}

}  // namespace
}  // namespace quev_client::network
