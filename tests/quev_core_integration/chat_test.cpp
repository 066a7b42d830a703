// Chat windows against the local network: the real client runs every action a
// window publishes, and every result it sends goes back into the window, as
// the App would route them.

#include "../quev_client_integration/network_fixture.hpp"
#include "../quev_core/chat_support.hpp"

#include <atproto/calls.hpp>
#include <quev_core/theme.hpp>
#include <quev_core/windows/chat.hpp>

#include <ui/testing.hpp>

#include <boost/json.hpp>

#include <gmock/gmock.h>

namespace quev_core::chat {
namespace {

using namespace chat_test;
using quev_client::network::NetworkTest;
using quev_client::network::Person;
using quev_client::network::Written;
namespace act = bluesky::action;
namespace app = quev_core::message;
namespace bj = boost::json;

// One chat window driven by a signed-on client; its view in memory at 300 x 300.
class Session {
public:
    using Runner = std::function<std::vector<bluesky::Message>(bluesky::Action)>;

    // Opens the window at once: the constructor pumps the task of on_open, so whatever the window
    // is to show must be on the network before a Session is built. The harness's view closure
    // captures this, so a Session has to stay where it was built.
    Session(Runner run, const Person& me, ChatKind kind, SharedBuddiesCell buddies)
        : run_(std::move(run)),
          kind_(kind),
          window_(kind, me.did(), "Chat", classic_2000(), std::move(buddies)),
          harness_({300, 300}, [this] { return window_.view(id_); }, 1, classic_2000()) {
        ui::testing::load_fonts();
        pump(window_.on_open(id_));
    }

    // Runs the task as the runtime would: its widget operations (the log's
    // snaps) over the window's widgets, every action it yields to the client
    // and every result back into the window, until nothing is left.
    void pump(Task task) {
        harness_.rebuild();
        auto ran = Probe::run(std::move(task), [this](ui::operation::Operation& op) { harness_.operate(op); });
        // Messages wait until the task has run out, then go to deliver, which may pump further
        // tasks. The two call each other until no message is left, so a window that answered each
        // result with a new action would not let this return.
        for (auto& m : ran.messages) deliver(std::move(m));
    }
    // Takes one of three paths. An action goes to the runner and its results into the window, a
    // confirm request is kept for the test to answer, and the rest is handed to the window as it
    // is.
    void deliver(AppMessage m) {
        if (auto* a = std::get_if<app::Action>(&m.variant())) {
            for (auto& result : run_action(a->action)) pump(window_.update(client(std::move(result))));
        } else if (auto* confirm = std::get_if<app::OpenConfirm>(&m.variant())) {
            confirms.push_back(*confirm);
        } else {
            pump(window_.update(std::move(m)));
        }
        harness_.rebuild();
    }
    std::vector<bluesky::Message> run_action(bluesky::Action a) { return run_(std::move(a)); }

    void chat(chat::Message m) { deliver(app::Chat{kind_, std::move(m)}); }
    void type_and_send(std::string_view text) {
        // Each char becomes one code point, so the text has to be plain ASCII; a UTF-8 letter of
        // two bytes would arrive as two wrong characters.
        for (const char c : text)
            chat(message::Editor{ui::text_editor::action::Edit{ui::text_editor::edit::Insert{char32_t(c)}}});
        // The letters went in as messages and gave no widget the focus. Enter is sent as a key
        // event, so the focus is set before it.
        harness_.operate(*ui::operation::focus_next());
        for (auto& m : harness_.send(ui::keyboard::KeyPressed{ui::keyboard::Named::Enter, ui::keyboard::Named::Enter}))
            deliver(std::move(m));
    }
    // Clicks the drawn text; what it publishes is delivered.
    void click_text(std::string_view text) {
        for (auto& m : harness_.click_text(text)) deliver(std::move(m));
    }
    // Turns the mouse wheel over the log as far as it goes, up or down.
    void scroll_to_top() { wheel(100000); }
    void scroll_to_bottom() { wheel(-100000); }
    void wheel(float dy) {
        // The log is found by its place in the layout: child 0 of the root, then child 1. lines()
        // takes the same path, so a change to the window's layout touches both.
        ui::Layout log(harness_.layout());
        for (const auto i : {0u, 1u}) log = log.child(i);
        // The wheel acts at the pointer, so the pointer is moved over the log first.
        for (auto& m : harness_.move_to(log.bounds().center())) deliver(std::move(m));
        for (auto& m : harness_.send(ui::mouse::WheelScrolled{ui::mouse::ScrollDelta::pixels(0, dy)}))
            deliver(std::move(m));
    }
    // Whether `text` is drawn where it can be seen.
    bool visible(std::string_view text) {
        // The first text that matches decides. Text scrolled out of sight has a visible height of
        // 0 and gives false, as does text that is not drawn at all.
        for (const auto& t : harness_.texts()) {
            if (t.text == text) return t.visible.height > 0;
        }
        return false;
    }
    // The action bar's k-th control, clicked.
    void click_action(std::size_t k) {
        ui::Layout at(harness_.layout());
        // The path leads to the row of controls, and k counts from 0. The tests below use 0 for
        // like, 1 for reply, 3 for block and 4 for report.
        for (const auto i : {0u, 2u, 0u, 0u, 0u}) at = at.child(i);
        for (auto& m : harness_.click(at.child(k).bounds().center())) deliver(std::move(m));
    }

    std::optional<RowId> row_of(const Written& post) const { return window_.log().find(post.uri()); }
    // The post must already be a row of the log: row_of gives an empty optional for one the window
    // does not hold, and it is dereferenced here.
    void select(const Written& post) { chat(message::SelectRow{*row_of(post)}); }

    // The log's lines that can be seen, top to bottom, as drawn: "author: text"
    // without the author.
    std::vector<std::string> lines() {
        ui::Layout log(harness_.layout());
        for (const auto i : {0u, 1u}) log = log.child(i);
        const ui::Rectangle area = log.bounds();
        std::vector<std::pair<float, std::string>> found;
        for (const auto& t : harness_.texts()) {
            const auto colon = t.text.find(": ");
            // A post's line has at least two runs, and its text is what follows the first ": ". In
            // "Bee: hi" the colon is at 3, so the text starts at 5. Drawn text without that shape,
            // or with no visible height, is passed over.
            if (t.runs.size() < 2 || colon == std::string::npos || t.visible.height <= 0) continue;
            if (!area.contains(t.bounds.center())) continue;
            found.emplace_back(t.bounds.y, t.text.substr(colon + 2));
        }
        // Sorts by y, the order on screen, whatever order the harness lists the texts in; equal
        // heights fall back to the text.
        std::ranges::sort(found);
        std::vector<std::string> out;
        for (auto& [y, text] : found) out.push_back(std::move(text));
        return out;
    }
    bool shows(std::string_view text) { return harness_.find_text(text).has_value(); }

    const Window& window() const { return window_; }
    std::vector<app::OpenConfirm> confirms;

private:
    Runner run_;
    ChatKind kind_;
    ui::window::Id id_ = ui::window::Id::unique();
    Window window_;
    // Stays the last member: members are built in the order of declaration, and the view closure
    // reads window_ and id_.
    ui::testing::Harness<AppMessage> harness_;
};

// Fills only the window's own idea of who is a buddy, by DID. It writes no follow record; a test
// that needs one calls follow() as well.
SharedBuddiesCell following(std::initializer_list<const Person*> people) {
    auto cell = std::make_shared<SharedBuddies>();
    for (const auto* p : people) cell->buddies.insert(p->did());
    return cell;
}

Written make_list(const Person& owner, const std::string& name, const Person& member) {
    // The list is written first because the item has to name its URI. The caller passes that same
    // URI to ChatKind::list to open the list's window.
    const Written list = NetworkTest::write(owner, "app.bsky.graph.list",
                                            bj::object{{"$type", "app.bsky.graph.list"},
                                                       {"purpose", "app.bsky.graph.defs#curatelist"},
                                                       {"name", name},
                                                       {"createdAt", quev_client::Datetime::now().to_record_string()}});
    NetworkTest::write(owner, "app.bsky.graph.listitem",
                       bj::object{{"$type", "app.bsky.graph.listitem"},
                                  {"subject", member.did()},
                                  {"list", list.uri()},
                                  {"createdAt", quev_client::Datetime::now().to_record_string()}});
    return list;
}

class ChatNetwork : public NetworkTest {
protected:
    // What the App would do with the window's actions: hand them to this client.
    Session::Runner runner(const Person& me) {
        // Signs on once, as the lambda is made, so the actions of one Session share a client. The
        // lambda also holds the fixture, so a Session must not outlive its test.
        return [this, client = signed_on(me)](bluesky::Action a) { return update(client, std::move(a)); };
    }
};

TEST_F(ChatNetwork, FollowingThreadsRepliesAndTakesPostsRepliesAndLikes) {
    const Person me = new_person(), alice = new_person(), bob = new_person();
    follow(me, alice);
    const Written root = post(alice, "who is up for a walk?");
    const Written mine = reply(me, "me, at six", root, root);
    const Written hers = reply(alice, "see you there", root, mine);
    reply(bob, "a stranger's word", root, root);  // not followed: never shown
    devnet::catch_up();
    Session s(runner(me), me, ChatKind::list("Following"), following({&alice}));

    EXPECT_EQ(s.lines(), (std::vector<std::string>{"who is up for a walk?", "me, at six", "see you there"}));
    EXPECT_TRUE(s.shows(">>"));

    // A post through the editor: sent, confirmed, fetched back.
    s.type_and_send("hello from the window");
    devnet::catch_up();
    // A Session runs no timer, so the refresh is issued by hand to fetch the sent post.
    s.pump(Task::done(action(act::FetchNewListMessages{"Following"})));
    EXPECT_THAT(s.lines(), ::testing::Contains("hello from the window"));
    EXPECT_EQ(s.window().editor().text(), "") << "emptied once the service took it";

    // A reply to Alice's last word stands under it.
    s.select(hers);
    s.click_action(1);
    ASSERT_EQ(s.window().replying_to(), s.row_of(hers));
    s.type_and_send("great");
    devnet::catch_up();
    s.pump(Task::done(action(act::FetchNewListMessages{"Following"})));
    EXPECT_EQ(s.lines().back(), "great");
    EXPECT_FALSE(s.window().replying_to());

    // Like and unlike the root.
    s.select(root);
    s.click_action(0);
    const auto liked = s.window().log().row(*s.row_of(root))->liked;
    ASSERT_TRUE(liked.has_value());
    s.click_action(0);
    EXPECT_FALSE(s.window().log().row(*s.row_of(root))->liked);
    devnet::catch_up();
    // Asks the service rather than the window, so a like removed from the row alone would be found
    // out. A missing count stands for zero.
    auto views = net_test::run(atproto::get_posts(*me.agent, {.uris = {root.uri()}}));
    ASSERT_TRUE(views && views->posts.size() == 1);
    EXPECT_EQ(views->posts[0].like_count.value_or(0), 0) << "the like record is gone";
}

TEST_F(ChatNetwork, BlockingAnAuthorRemovesTheirRowsAndReportsReachTheModerators) {
    const Person me = new_person(), alice = new_person(), carol = new_person();
    follow(me, alice);
    follow(me, carol);
    const Written spam = post(carol, "buy my stuff");
    post(alice, "nice weather");
    devnet::catch_up();
    Session s(runner(me), me, ChatKind::list("Following"), following({&alice, &carol}));
    ASSERT_EQ(s.lines(), (std::vector<std::string>{"buy my stuff", "nice weather"}));

    // The report comes before the block, as blocking takes Carol's rows away and the post could
    // then not be selected.
    s.select(spam);
    s.click_action(4);
    ASSERT_EQ(s.confirms.size(), 1u);
    EXPECT_EQ(s.confirms[0].title, "Report " + carol.handle() + "?");
    s.deliver(*s.confirms[0].on_confirm);
    devnet::catch_up();
    const auto events = devnet::moderation_admin_query("tools.ozone.moderation.queryEvents?subject=" + spam.uri());
    std::size_t reports = 0;
    for (const auto& event : events.at("events").as_array()) {
        if (event.at("event").at("$type") == "tools.ozone.moderation.defs#modEventReport") {
            ++reports;
            EXPECT_EQ(event.at("event").at("reportType"), bj::value("com.atproto.moderation.defs#reasonOther"));
            EXPECT_EQ(event.at("createdBy"), bj::value(me.did()));
        }
    }
    EXPECT_EQ(reports, 1u) << events;

    s.select(spam);
    s.click_action(3);
    ASSERT_EQ(s.confirms.size(), 2u);
    EXPECT_EQ(s.confirms[1].text, "Block " + carol.handle() + "? This can only be undone on Bluesky's website.");
    s.deliver(*s.confirms[1].on_confirm);
    EXPECT_EQ(s.lines(), (std::vector<std::string>{"nice weather"}));
    EXPECT_TRUE(s.shows("Nothing selected"));

    // The block is the service's too: the next fetch does not bring the rows back.
    devnet::catch_up();
    s.pump(Task::done(action(act::FetchNewListMessages{"Following"})));
    EXPECT_EQ(s.lines(), (std::vector<std::string>{"nice weather"}));
}

TEST_F(ChatNetwork, LoadMorePagesAListToItsEnd) {
    const Person me = new_person(), alice = new_person();
    const Written list = make_list(me, "Walkers", alice);
    constexpr int posts = 57;  // more than one page of the service's 50
    for (int i = 0; i < posts; ++i) post(alice, fmt::format("step {}", i));
    devnet::catch_up();
    Session s(runner(me), me, ChatKind::list(list.uri()), following({&alice}));

    const auto first_page = s.window().log().row_count();
    EXPECT_LT(first_page, std::size_t(posts));
    EXPECT_EQ(s.lines().back(), fmt::format("step {}", posts - 1)) << "the log follows the newest post";
    EXPECT_FALSE(s.visible("Load more.")) << "the link is at the top";
    s.scroll_to_top();
    ASSERT_TRUE(s.visible("Load more."));
    // With a first page of 50 rows this is 57 - 50 = 7, so the top line reads "step 7".
    EXPECT_EQ(s.lines().front(), fmt::format("step {}", posts - first_page)) << "the newest page, oldest on top";

    // The limit of 5 clicks makes a link that never goes away fail the next check instead of
    // looping for ever.
    for (int clicks = 0; s.visible("Load more.") && clicks < 5; ++clicks) s.click_text("Load more.");
    EXPECT_FALSE(s.shows("Load more.")) << "the last page has no cursor";
    EXPECT_EQ(s.window().log().row_count(), std::size_t(posts));
    EXPECT_EQ(s.lines().front(), "step 0") << "the view stays at the top while older pages arrive";
    s.scroll_to_bottom();
    EXPECT_EQ(s.lines().back(), fmt::format("step {}", posts - 1));

    // The 30-second refresh brings the newest page's cursor again: nothing
    // older is left to load, so the link stays away.
    s.pump(Task::done(action(act::FetchNewListMessages{list.uri()})));
    s.scroll_to_top();
    EXPECT_EQ(s.lines().front(), "step 0");
    EXPECT_FALSE(s.shows("Load more."));
}

TEST_F(ChatNetwork, MutualsFeedOffersNoOlderPageOnceItHoldsTheOldest) {
    const Person me = new_person(), alice = new_person();
    follow(me, alice);
    follow(alice, me);
    post(alice, "mutual words");
    devnet::catch_up();
    Session s(runner(me), me, ChatKind::feed("Mutuals"), following({&alice}));
    EXPECT_EQ(s.lines(), (std::vector<std::string>{"mutual words"}));
    EXPECT_FALSE(s.shows("Load more.")) << "opening pages to the end";

    // Written after the window opened, so it can only come in with the refresh, which must add it
    // below without bringing the link back.
    post(alice, "more mutual words");
    devnet::catch_up();
    s.pump(Task::done(action(act::FetchNewFeedMessages{"Mutuals"})));
    EXPECT_EQ(s.lines(), (std::vector<std::string>{"mutual words", "more mutual words"}));
    EXPECT_FALSE(s.shows("Load more.")) << "a refresh offers no older page";
}

}  // namespace
}  // namespace quev_core::chat
