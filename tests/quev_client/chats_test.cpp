// Conversations through the chat service: listing, opening, watching,
// fetching, replying and marking read.

#include "cursed_fixture.hpp"
#include "fake_service/records.hpp"

#include <quev_client/bluesky/handlers.hpp>

namespace quev_client {
namespace {

using namespace testing;
namespace action = bluesky::action;
namespace message = bluesky::message;

// Each conversation is between the signed-on user and mutual. A negative unread count can be
// passed on purpose, to imitate a bad answer.
fake_service::Convo convo_with(std::string id, std::vector<fake_service::ChatMessageEntry> messages = {},
                               std::int64_t unread = 0) {
    return {std::move(id), {me, mutual}, std::move(messages), unread};
}

// Every entry comes from mutual and carries the same time, so the order the tests expect follows
// from the position in the list: the last entry counts as the newest.
fake_service::ChatMessageEntry entry(std::string id, std::string text, bool deleted = false) {
    return {std::move(id), mutual, std::move(text), "2024-05-01T10:00:00.000Z", deleted};
}

class ChatsTest : public ServiceTest {
protected:
    // Each test starts signed on, so a failure below is not caused by a missing session.
    ChatsTest() { sign_on(); }
};

TEST_F(ChatsTest, GetChatsListsAtMostTenPagesOfAHundred) {
    // 1500 conversations would fill 15 pages of 100. The client stops after ten, so c0999 is the
    // last one sent. The zero-padded ids keep the numbering easy to compare.
    for (int i = 0; i < 1500; ++i) chat.add_convo(convo_with(fmt::format("c{:04}", i)));
    const auto results = update(action::GetChats{});
    const auto chats = only<message::ChatUpdated>(results);
    ASSERT_EQ(chats.size(), 1000u);
    EXPECT_EQ(chats.front().chat.id, "c0000");
    EXPECT_EQ(chats.back().chat.id, "c0999");
    const auto listed = requests_to("chat.bsky.convo.listConvos");
    ASSERT_EQ(listed.size(), 10u);
    for (const auto& request : listed) {
        // Each page request needs the proxy header, not just the first, since it names the chat
        // service the call is meant for.
        EXPECT_EQ(request.header("atproto-proxy"), "did:web:api.bsky.chat#bsky_chat");
        EXPECT_EQ(request.query.find("limit")->second, "100");
        EXPECT_FALSE(request.query.contains("readState"));
        EXPECT_FALSE(request.query.contains("status"));
    }
    EXPECT_FALSE(listed.front().query.contains("cursor"));
    // The fake's cursor is an offset: after the first 100 conversations the next request carries
    // "100".
    EXPECT_EQ(listed[1].query.find("cursor")->second, "100");
}

TEST_F(ChatsTest, GetChatsStopsAfterAPageWithoutCursorAndSkipsNegativeUnreadCounts) {
    chat.add_convo(convo_with("good", {entry("m1", "hi")}, 3));
    // The client's unread count cannot hold -1, so this conversation is left out with one error
    // line while its neighbours on the same page still go through.
    chat.add_convo(convo_with("bad", {}, -1));
    chat.add_convo(convo_with("other"));
    const auto chats = only<message::ChatUpdated>(update(action::GetChats{}));
    ASSERT_EQ(chats.size(), 2u);
    EXPECT_EQ(chats[0].chat.id, "good");
    EXPECT_EQ(chats[0].chat.unread_count, 3u);
    EXPECT_EQ(chats[1].chat.id, "other");
    EXPECT_EQ(count("chat.bsky.convo.listConvos"), 1u);
    EXPECT_EQ(errors(), std::vector<std::string>{"How unread can you be?"});
}

TEST_F(ChatsTest, GetChatsRefusedByTheServiceLogsTheLoopsErrorAndSendsNothing) {
    // The calls now name a chat service other than the one the fake answers for, so the first page
    // is already refused.
    use_settings(Settings{.chat_service_did = "did:web:elsewhere.test"});
    EXPECT_TRUE(update(action::GetChats{}).empty());
    // The paging loop logs under its own target, which errors() without an argument does not
    // include.
    const auto logged = errors("quev_client::cursed");
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_TRUE(logged[0].starts_with("cursed: error ")) << logged[0];
}

TEST_F(ChatsTest, ParseIdentifiersKeepsDidsOnly) {
    // Two of the four entries are DIDs and are returned in their original order. The handle and
    // the free text each cost one error line, and neither stops the rest.
    EXPECT_EQ(bluesky::parse_identifiers({mutual, "mutual.test", "not an identifier", fan}),
              (std::vector<std::string>{mutual, fan}));
    EXPECT_EQ(errors(), std::vector<std::string>(2, "Failed to parse identifier"));
}

TEST_F(ChatsTest, NewChatWithADidAndAHandleAsksWithTheDidAlone) {
    const auto results = update(action::NewChat{{mutual, "fan.test"}});
    ASSERT_EQ(results.size(), 1u);
    const auto* opened = std::get_if<message::NewChat>(&results[0]);
    ASSERT_NE(opened, nullptr);
    ASSERT_EQ(opened->chat.members.size(), 2u);
    // The signed-on user is a member although the action did not name them.
    EXPECT_EQ(opened->chat.members[0].id, me);
    EXPECT_EQ(opened->chat.members[1].id, mutual);
    EXPECT_EQ(opened->chat.members[1].handle, "mutual.test");
    const auto asked = requests_to("chat.bsky.convo.getConvoForMembers");
    ASSERT_EQ(asked.size(), 1u);
    // Exactly one members parameter shows that the handle was dropped rather than sent along for
    // the service to reject.
    EXPECT_EQ(asked[0].query.count("members"), 1u);
    EXPECT_EQ(asked[0].query.find("members")->second, mutual);
    EXPECT_EQ(errors(), std::vector<std::string>{"Failed to parse identifier"});
}

TEST_F(ChatsTest, NewChatWithOnlyHandlesLogsTheRefusalAndSendsItBack) {
    const auto results = update(action::NewChat{{"fan.test"}});
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(std::get<message::ActionFailed>(results[0]).action, bluesky::Action(action::NewChat{{"fan.test"}}));
    // Dropping the only member does not stop the call. The request goes out with no members, and
    // the service's refusal produces the failure.
    EXPECT_EQ(count("chat.bsky.convo.getConvoForMembers"), 1u);
    const auto logged = errors();
    ASSERT_EQ(logged.size(), 2u);
    // The order follows the steps: the handle is rejected while the request is built, then the
    // call itself fails.
    EXPECT_EQ(logged[0], "Failed to parse identifier");
    EXPECT_TRUE(logged[1].starts_with("NewChat ")) << logged[1];
}

TEST_F(ChatsTest, WatchChatSendsTheChatThenOnePageWithItsCursor) {
    std::vector<fake_service::ChatMessageEntry> messages;
    // Sixty messages against a page of 50: m59 down to m10 are sent, and the cursor "50" points at
    // the ten that remain.
    for (int i = 0; i < 60; ++i) messages.push_back(entry(fmt::format("m{:02}", i), fmt::format("text {}", i)));
    chat.add_convo(convo_with("c1", messages));
    const auto results = update(action::WatchChat{"c1"});
    // One message for the chat and one for the cursor come before the 50 chat messages, so the
    // indexes below rely on that order.
    ASSERT_EQ(results.size(), 2u + 50u);
    EXPECT_EQ(std::get<message::ChatUpdated>(results[0]).chat.id, "c1");
    const auto& cursor = std::get<message::NewChatCursor>(results[1]);
    EXPECT_EQ(cursor.chat_id, "c1");
    EXPECT_EQ(cursor.cursor, std::optional<std::string>("50"));
    const auto& newest = std::get<message::NewChatMessage>(results[2]).message;
    EXPECT_EQ(newest, (bluesky::ChatMessage{"m59", "c1", "", "", at("2024-05-01T10:00:00Z"), "text 59", mutual}));
    EXPECT_EQ(count("chat.bsky.convo.getMessages"), 1u);
    // The set is copied out while the read guard is held, and the guard is released when the
    // coroutine ends. The closure has a name because the coroutine uses its captures and must not
    // outlive it.
    auto watched = [&]() -> boost::asio::awaitable<std::set<std::string>> {
        auto ids = co_await client.watched_chats->read();
        co_return *ids;
    };
    std::set<std::string> ids;
    run(io, [&]() -> boost::asio::awaitable<void> { ids = co_await watched(); }());
    EXPECT_EQ(ids, std::set<std::string>{"c1"});
}

TEST_F(ChatsTest, WatchChatAfterARefusedGetConvoStillWatchesAndFetches) {
    const auto results = update(action::WatchChat{"unknown"});
    EXPECT_TRUE(only<message::ChatUpdated>(results).empty());
    // The refused getConvo is logged under the default target and the refused page under the
    // loop's, so the two failures are counted separately.
    const auto logged = errors();
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_TRUE(logged[0].starts_with("get_convo \"unknown\": ")) << logged[0];
    EXPECT_EQ(count("chat.bsky.convo.getMessages"), 1u);  // refused as well, logged by the loop
    EXPECT_EQ(errors("quev_client::cursed").size(), 1u);
    bool watched = false;
    run(io, [&]() -> boost::asio::awaitable<void> {
        auto ids = co_await client.watched_chats->read();
        // Being watched must not depend on the first fetch: the id is in the set even though both
        // calls were refused.
        watched = ids->contains("unknown");
    }());
    EXPECT_TRUE(watched);
}

TEST_F(ChatsTest, FetchesLeaveOutDeletedMessagesAndOnlyOlderFetchesSendCursors) {
    chat.add_convo(convo_with("c1", {entry("gone1", "", true), entry("gone2", "", true)}));
    // With both messages deleted, the cursor message is all that remains. It is sent even when it
    // holds no cursor.
    const auto older = update(action::FetchChat{"c1", std::nullopt});
    ASSERT_EQ(older.size(), 1u);
    EXPECT_EQ(std::get<message::NewChatCursor>(older[0]), (message::NewChatCursor{"c1", std::nullopt}));

    chat.add_convo(convo_with("c2", {entry("m1", "one"), entry("gone", "", true), entry("m2", "two")}));
    const auto fresh = update(action::FetchNewChatMessages{"c2"});
    // A size of two leaves no room for a cursor message: polling for new messages must not move
    // the position from which older pages are fetched. The deleted entry between m1 and m2 is
    // skipped as well.
    ASSERT_EQ(fresh.size(), 2u);
    EXPECT_EQ(std::get<message::NewChatMessage>(fresh[0]).message.id, "m2");
    EXPECT_EQ(std::get<message::NewChatMessage>(fresh[1]).message.id, "m1");
}

TEST_F(ChatsTest, APollSendsItsPageOnlyWhenTheAnswerChanged) {
    chat.add_convo(convo_with("c1", {entry("m1", "one")}));
    chat.add_convo(convo_with("c2", {entry("n1", "first")}));
    // Reduces the results to message ids, so that pages can be compared without their contents.
    const auto ids = [](const std::vector<bluesky::Message>& results) {
        std::vector<std::string> out;
        for (const auto& m : only<message::NewChatMessage>(results)) out.push_back(m.message.id);
        return out;
    };
    using Ids = std::vector<std::string>;
    EXPECT_EQ(ids(update(action::FetchNewChatMessages{"c1"})), Ids{"m1"});
    EXPECT_EQ(ids(update(action::FetchNewChatMessages{"c2"})), Ids{"n1"});  // each conversation on its own
    EXPECT_TRUE(update(action::FetchNewChatMessages{"c1"}).empty());
    EXPECT_EQ(count("chat.bsky.convo.getMessages"), 3u);  // still asked every time
    ASSERT_TRUE(chat.add_message("c1", mutual, "two"));
    const auto changed = ids(update(action::FetchNewChatMessages{"c1"}));
    // One new message changes the answer, and then m1 is sent again along with it; the poll does
    // not pick out what is new.
    ASSERT_EQ(changed.size(), 2u);  // the whole page, as before
    EXPECT_TRUE(update(action::FetchNewChatMessages{"c1"}).empty());
    // Opening and fetching older pages always send what they find.
    EXPECT_EQ(only<message::NewChatMessage>(update(action::FetchChat{"c1", std::nullopt})).size(), 2u);
    EXPECT_EQ(only<message::NewChatMessage>(update(action::FetchChat{"c1", std::nullopt})).size(), 2u);
    // A window that starts watching (its own fetch may have failed) gets the next poll's page.
    update(action::WatchChat{"c1"});
    // WatchChat discards what was remembered for c1, so an unchanged page goes out once more. The
    // poll after it is silent again.
    EXPECT_EQ(ids(update(action::FetchNewChatMessages{"c1"})).size(), 2u);
    EXPECT_TRUE(update(action::FetchNewChatMessages{"c1"}).empty());
}

// Every 30 seconds the tick lists the conversations again; only what differs
// from what was last sent for a conversation goes out. A window's own
// GetChats gets every conversation.
TEST_F(ChatsTest, TheTicksListOfConversationsSendsOnlyWhatDiffersFromWhatWasLastSent) {
    // Stays alive to the end of the test for the BlockUser step, which writes a record.
    fake_service::Records records{server, sessions};
    chat.add_convo(convo_with("c1", {entry("m1", "one")}, 1));
    chat.add_convo(convo_with("c2", {entry("n1", "first")}));
    // Shortens each chat to its id and unread count, so "c1 1" means one unread message in c1.
    const auto shown = [](const std::vector<bluesky::Message>& results) {
        std::vector<std::string> out;
        for (const auto& m : only<message::ChatUpdated>(results))
            out.push_back(fmt::format("{} {}", m.chat.id, m.chat.unread_count));
        return out;
    };
    // Goes through thirty_seconds instead of running GetChats directly, because a direct GetChats
    // sends every conversation. The queued action is compared before it is moved out of the queue.
    const auto tick = [&] {
        std::vector<bluesky::Action> queued;
        run(io, [&]() -> boost::asio::awaitable<void> { queued = co_await client.thirty_seconds(); }());
        EXPECT_EQ(queued.front(), bluesky::Action(action::GetChats{}));
        return shown(update(std::move(queued.front())));
    };
    using Shown = std::vector<std::string>;
    EXPECT_EQ(tick(), (Shown{"c1 1", "c2 0"}));
    EXPECT_EQ(tick(), Shown{});
    EXPECT_EQ(count("chat.bsky.convo.listConvos"), 2u);  // still asked every time
    EXPECT_EQ(shown(update(action::GetChats{})), (Shown{"c1 1", "c2 0"}));
    ASSERT_TRUE(chat.add_message("c2", mutual, "second"));
    // The new message raises the unread count of c2 from 0 to 1. c1 still matches what was last
    // sent and stays out.
    EXPECT_EQ(tick(), Shown{"c2 1"});

    // What other actions send counts as shown: read here, then marked unread
    // elsewhere, back as the tick saw it first.
    EXPECT_EQ(shown(update(action::MarkRead{"c1", "m1"})), Shown{"c1 0"});
    // The service now reports 0 unread for c1, and so did the MarkRead answer, so there is nothing
    // to send.
    EXPECT_EQ(tick(), Shown{});
    // Adding an id that exists replaces the conversation, here with its old count of 1. That
    // equals the first tick's value but differs from the 0 sent last, and the last one sent is
    // what counts.
    chat.add_convo(convo_with("c1", {entry("m1", "one")}, 1));
    EXPECT_EQ(tick(), Shown{"c1 1"});

    // Blocking someone takes their conversations off the Buddy List; the next
    // tick brings back every one the service still lists.
    ASSERT_EQ(only<message::UserBlocked>(update(action::BlockUser{mutual})).size(), 1u);
    // Neither conversation has changed since it was last sent. Both come back because the block
    // made the client forget what it had sent for them.
    EXPECT_EQ(tick(), (Shown{"c1 1", "c2 1"}));
    EXPECT_EQ(tick(), Shown{});
}

TEST_F(ChatsTest, FetchChatPassesItsCursorAndAsksForOnePageOnly) {
    std::vector<fake_service::ChatMessageEntry> messages;
    for (int i = 0; i < 200; ++i) messages.push_back(entry(fmt::format("m{:03}", i), "x"));
    chat.add_convo(convo_with("c1", messages));
    const auto results = update(action::FetchChat{"c1", "50"});
    // The cursor "50" skips the newest 50 messages, m199 to m150. The page therefore starts at
    // m149, and the next cursor is 50 + 50 = "100".
    EXPECT_EQ(std::get<message::NewChatCursor>(results[0]).cursor, std::optional<std::string>("100"));
    EXPECT_EQ(std::get<message::NewChatMessage>(results[1]).message.id, "m149");
    const auto asked = requests_to("chat.bsky.convo.getMessages");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].query.find("cursor")->second, "50");
    EXPECT_FALSE(asked[0].query.contains("limit"));
}

TEST_F(ChatsTest, NewChatReplySendsTheMessageThenSuccess) {
    chat.add_convo(convo_with("c1"));
    const auto results = update(action::NewChatReply{"c1", "hello there"});
    ASSERT_EQ(results.size(), 2u);
    const auto& sent = std::get<message::NewChatMessage>(results[0]).message;
    EXPECT_EQ(sent.chat_id, "c1");
    EXPECT_EQ(sent.text, "hello there");
    EXPECT_EQ(sent.user_id, me);
    EXPECT_TRUE(sent.reply_id.empty());
    EXPECT_TRUE(sent.reply_root.empty());
    // The success message comes second, after the sent message itself, and names the conversation
    // it belongs to.
    EXPECT_EQ(std::get<message::NewChatReplySuccess>(results[1]).chat_id, "c1");
    EXPECT_EQ(chat.convo("c1")->messages.size(), 1u);
}

// Forty replies sent at once come back in the order sent: the service
// stamps strictly increasing milliseconds.
TEST_F(ChatsTest, RepliesSentQuicklyCarryStrictlyIncreasingTimes) {
    chat.add_convo(convo_with("c1"));
    for (int i = 0; i < 40; ++i) {
        const auto sent = only<message::NewChatMessage>(update(action::NewChatReply{"c1", fmt::format("{}", i)}));
        ASSERT_EQ(sent.size(), 1u);
    }
    const auto stored_convo = chat.convo("c1");
    ASSERT_TRUE(stored_convo.has_value());
    for (const auto& stored : stored_convo->messages) {
        // A time such as 2024-05-01T10:00:00.000Z has 24 characters with the dot at index 19, so
        // this checks that exactly three decimals are written.
        EXPECT_TRUE(stored.sent_at.size() == 24 && stored.sent_at[19] == '.' && stored.sent_at.back() == 'Z')
            << stored.sent_at;
    }
    // Forty messages fit into one page of 50, so a single fetch returns them all.
    const auto page = only<message::NewChatMessage>(update(action::FetchChat{"c1", std::nullopt}));
    ASSERT_EQ(page.size(), 40u);
    // Writing i + 1 < size avoids subtracting from an unsigned size. The comparison is strict, so
    // two replies stamped with the same millisecond would fail.
    for (std::size_t i = 0; i + 1 < page.size(); ++i) {  // newest first
        EXPECT_EQ(page[i].message.text, fmt::format("{}", 39 - i));
        EXPECT_GT(page[i].message.sort_at, page[i + 1].message.sort_at) << page[i].message.text;
    }
}

TEST_F(ChatsTest, NewChatReplyRefusedLogsTheIdAndTheErrorAndSendsTheFailureBack) {
    const auto results = update(action::NewChatReply{"nowhere", "hello"});
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(std::get<message::ActionFailed>(results[0]),
              (message::ActionFailed{action::NewChatReply{"nowhere", "hello"}, "Convo not found"}));
    const auto logged = errors();
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_NE(logged[0].find("\"nowhere\""), std::string::npos) << logged[0];
    EXPECT_NE(logged[0].find("InvalidConvo"), std::string::npos) << logged[0];
}

TEST_F(ChatsTest, MarkReadSendsNoMessageIdAndAnswersWithTheChat) {
    chat.add_convo(convo_with("c1", {entry("m1", "hi")}, 4));
    const auto results = update(action::MarkRead{"c1", "m1"});
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(std::get<message::ChatUpdated>(results[0]).chat.unread_count, 0u);
    const auto asked = requests_to("chat.bsky.convo.updateRead");
    ASSERT_EQ(asked.size(), 1u);
    // The action names m1, but the request carries just the conversation id, and the count falls
    // from 4 to 0.
    EXPECT_EQ(asked[0].body, R"({"convoId":"c1"})");

    // Unlike a refused reply, a refused MarkRead sends nothing back and appears in the log alone.
    EXPECT_TRUE(update(action::MarkRead{"nowhere", "m1"}).empty());
    const auto logged = errors();
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_TRUE(logged[0].starts_with("MarkRead ")) << logged[0];
}

// A malformed chat service DID does not stop the client at start; it is the
// error of each call that needs it, and no such call goes out.
TEST_F(ChatsTest, AMalformedChatServiceDidIsTheErrorOfTheCallsThatUseIt) {
    // Every other name is reported as unset. Reading the settings succeeds despite the malformed
    // value, which is what lets the client start.
    auto read = Settings::from_lookup([](std::string_view name) -> std::optional<std::string> {
        if (name == "QUEV_CHAT_SERVICE_DID") return "api.bsky.chat";
        return std::nullopt;
    });
    ASSERT_TRUE(read);
    use_settings(*read);
    chat.add_convo(convo_with("c1"));
    EXPECT_TRUE(update(action::MarkRead{"c1", "m1"}).empty());
    EXPECT_EQ(errors(), std::vector<std::string>{R"(MarkRead QUEV_CHAT_SERVICE_DID is not a DID: "api.bsky.chat")"});
    EXPECT_TRUE(update(action::GetChats{}).empty());
    // GetChats meets the same error inside the paging loop, so it is logged under the loop's
    // target.
    EXPECT_EQ(errors("quev_client::cursed").size(), 1u);
    // Both counts are zero, so the DID is checked before a request is sent.
    EXPECT_EQ(count("chat.bsky.convo.updateRead") + count("chat.bsky.convo.listConvos"), 0u);
}

TEST_F(ChatsTest, EveryActionButSignOnWritesItsDebugFormOnce) {
    chat.add_convo(convo_with("c1"));
    update(action::UnWatchChat{"c1"});
    // The debug form of SignOn would put the password into the log, so this action must leave no
    // such line.
    update(action::SignOn{me, "hunter2"});
    std::vector<std::string> debug;
    for (const auto& r : capture.sink().records()) {
        // Other debug lines may be captured too; the level and the target together pick out those
        // that the actions write.
        if (r.level == logging::Level::Debug && r.target == "quev_client::bluesky") debug.push_back(r.message);
    }
    EXPECT_EQ(debug, std::vector<std::string>{"UnWatchChat(\"c1\")"});
}

}  // namespace
}  // namespace quev_client
