/*
 * Pins the text that actions and messages print through fmt, together with two properties of the
 * data model. Small builders supply a user, a chat and a post whose values reach the awkward
 * formatting cases, and each table pairs the text a value should give with the text it gives. The
 * tables are checked against the number of variant alternatives, so a new action or message needs
 * a row before the tests pass again. SignOn is tested apart, because its form has to hide a field.
 * The remaining tests fix the numeric order and tokens of the report reasons and show that copies
 * share no state.
 */
#include "support.hpp"

#include <quev_client/bluesky/action.hpp>
#include <quev_client/bluesky/message.hpp>

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

namespace quev_client::bluesky {
namespace {

using testing::at;

// The display name holds double quotes on purpose: every form that embeds this user has to print
// them escaped, as \"A\".
User alice() { return {"did:plc:alice", "alice.test", "Alice \"A\""}; }

// The second member has no display name, so one chat covers both Some(...) and None. The +02:00
// offset shows that times print in their own offset instead of being converted to UTC.
Chat chat() { return {"c1", {alice(), {"did:plc:bob", "bob.test", std::nullopt}}, at("2024-05-06T07:08:09+02:00"), 3}; }

// Fields are filled by position, so reordering the members of FeedMessage changes what this
// builds. The values aim at formatting edges: a zero offset prints as Z, the fraction .25 prints
// as .250 before -05:30, a negative count keeps its sign, and the line break in the text prints as
// \n. In the reply the root comes first and the parent second. CopiesAreDeep relies on both the
// reply and the user's display name being present.
FeedMessage post() {
    return {"at://did:plc:alice/app.bsky.feed.post/1",
            "bafy1",
            at("2024-05-06T07:08:09+00:00"),
            "Mutuals",
            {"did:plc:me", "Mutuals"},
            FeedMessageReply{"at://r", "at://p"},
            at("2024-05-06T07:08:09.25-05:30"),
            {1, 2, 3, -4},
            "hi\nthere",
            alice(),
            std::nullopt};
}

// Both strings are complete by the time a table is built, so the loops below only compare text and
// need no knowledge of the type behind a row.
struct Case {
    std::string expected;
    std::string actual;
};

TEST(DebugForms, EveryActionShowsItsNameAndFields) {
    // Expected texts are raw strings, so a backslash in them is a character the output must
    // contain: the tab in NewChatReply has to come out as a backslash and a t. FetchChat without a
    // cursor prints None while FetchList with an empty one prints Some(""), which keeps an absent
    // cursor apart from an empty one. Actions without fields print as the bare name, with no
    // braces or parentheses.
    const std::vector<Case> cases = {
        {R"(BlockUser("did:plc:x"))", fmt::format("{}", Action(action::BlockUser{"did:plc:x"}))},
        {R"(CreateReport { reason: Spam, cid: "bafy", uri: "at://u" })",
         fmt::format("{}", Action(action::CreateReport{ReportReason::Spam, "bafy", "at://u"}))},
        {R"(FetchChat("c1", None))", fmt::format("{}", Action(action::FetchChat{"c1", std::nullopt}))},
        {R"(FetchFeed("f", Some("cur")))", fmt::format("{}", Action(action::FetchFeed{"f", "cur"}))},
        {R"(FetchList("l", Some("")))", fmt::format("{}", Action(action::FetchList{"l", ""}))},
        {R"(FetchNewChatMessages("c1"))", fmt::format("{}", Action(action::FetchNewChatMessages{"c1"}))},
        {R"(FetchNewFeedMessages("f"))", fmt::format("{}", Action(action::FetchNewFeedMessages{"f"}))},
        {R"(FetchNewListMessages("l"))", fmt::format("{}", Action(action::FetchNewListMessages{"l"}))},
        {"GetChats", fmt::format("{}", Action(action::GetChats{}))},
        {"GetFeeds { all: true }", fmt::format("{}", Action(action::GetFeeds{true}))},
        {"GetLabelers", fmt::format("{}", Action(action::GetLabelers{}))},
        {"GetLists", fmt::format("{}", Action(action::GetLists{}))},
        {"GetRegionFeatures", fmt::format("{}", Action(action::GetRegionFeatures{}))},
        {R"(JustPost("Mutuals", "a \"quoted\" post"))",
         fmt::format("{}", Action(action::JustPost{"Mutuals", "a \"quoted\" post"}))},
        {R"(LikePost("at://p"))", fmt::format("{}", Action(action::LikePost{"at://p"}))},
        {R"(Lists("at://l", ReplyToPost { text: "yo", parent_id: "at://p", root_id: "at://r" }))",
         fmt::format("{}", Action(action::Lists{"at://l", lists_action::ReplyToPost{"yo", "at://p", "at://r"}}))},
        {"LogOut", fmt::format("{}", Action(action::LogOut{}))},
        {R"(MarkRead { chat_id: "c1", message_id: "m1" })", fmt::format("{}", Action(action::MarkRead{"c1", "m1"}))},
        {R"(NewChat { members: ["did:plc:a", "b.test"] })",
         fmt::format("{}", Action(action::NewChat{{"did:plc:a", "b.test"}}))},
        {R"(NewChatReply("c1", "tab\there"))", fmt::format("{}", Action(action::NewChatReply{"c1", "tab\there"}))},
        {"RefreshBuddies", fmt::format("{}", Action(action::RefreshBuddies{}))},
        {R"(UnLikePost { post_id: "at://p", like_id: "at://l" })",
         fmt::format("{}", Action(action::UnLikePost{"at://p", "at://l"}))},
        {R"(UnWatchChat("c1"))", fmt::format("{}", Action(action::UnWatchChat{"c1"}))},
        {R"(UnWatchList("l"))", fmt::format("{}", Action(action::UnWatchList{"l"}))},
        {R"(UnWatchFeed("f"))", fmt::format("{}", Action(action::UnWatchFeed{"f"}))},
        {R"(WatchChat("c1"))", fmt::format("{}", Action(action::WatchChat{"c1"}))},
        {R"(WatchList("l"))", fmt::format("{}", Action(action::WatchList{"l"}))},
        {R"(WatchFeed("f"))", fmt::format("{}", Action(action::WatchFeed{"f"}))},
    };
    // SignOn is the one action not in the table: its form is checked below.
    ASSERT_EQ(cases.size() + 1, std::variant_size_v<Action>);
    // EXPECT instead of ASSERT lets the loop go on after a mismatch, so one run reports every row
    // that differs.
    for (const auto& c : cases) {
        EXPECT_EQ(c.actual, c.expected);
    }
}

// The form is compared across passwords of 0, 1, 15, 7 and 200 characters. Looking for the
// password alone would miss a mask with one star per character; requiring one identical form for
// all of them catches it.
TEST(DebugForms, SignOnNeverShowsThePasswordNorItsLength) {
    // The one-letter entry makes the search below strict: no x may occur anywhere in the printed
    // form, the username and whatever stands in for the password included.
    const std::vector<std::string> passwords = {"", "x", "hunter2-hunter2", "quote\"d", std::string(200, 'p')};
    std::string first;
    for (const auto& password : passwords) {
        const Action sign_on = action::SignOn{"alice.test", password};
        const auto form = fmt::format("{}", sign_on);
        EXPECT_TRUE(form.starts_with(R"(SignOn { username: "alice.test", password: )")) << form;
        // Searching for an empty string succeeds at position 0, so the check would fail for the
        // empty password whatever the form was.
        if (!password.empty()) {
            EXPECT_EQ(form.find(password), std::string::npos) << form;
        }
        // The first pass stores the form of the empty password as the reference, and later passes
        // compare with it. The form is never empty as long as the prefix check holds, so the
        // reference is set once.
        if (first.empty()) first = form;
        EXPECT_EQ(form, first) << "the form must not depend on the password";
    }
}

TEST(DebugForms, EveryMessageShowsItsNameAndFields) {
    // The channel exists to provide a sender for the Ready message. Its form, Sender { .. },
    // reveals nothing of the channel's state.
    auto [sender, receiver] = unbounded_channel<Action>();
    // Shared by the rows that embed this user, so a change in how a user prints is corrected in
    // one place. It must stay in step with alice().
    const std::string alice_form =
        R"(User { id: "did:plc:alice", handle: "alice.test", display_name: Some("Alice \"A\"") })";
    // Must match chat() field by field. Members print in their stored order, and the nested users
    // use the same form as a user elsewhere.
    const std::string chat_form =
        R"(Chat { id: "c1", members: [)" + alice_form +
        R"(, User { id: "did:plc:bob", handle: "bob.test", display_name: None }], sort_at: 2024-05-06T07:08:09+02:00, unread_count: 3 })";
    // NewList and NewFeed carry the same ListFeed type, so one value and one form serve both rows
    // and only the outer name differs.
    const std::string list_feed_form = R"(ListFeed { id: "Mutuals", title: "Mutuals", sort_at: 2026-02-28T10:00:00Z })";
    const ListFeed list_feed{"Mutuals", "Mutuals", at("2026-02-28T10:00:00+00:00")};
    // The times cover three widths of fraction: whole seconds print none, .25 prints as .250, and
    // .123456789 keeps all nine digits. An empty reply_id prints as "" because it is a plain
    // string, whereas an absent cid or severity prints None. ActionFailed shows that an action
    // nested in a message prints just as it does alone.
    const std::vector<Case> cases = {
        {R"(BuddyAdded(Buddy { list: List { account: "did:plc:me", title: "Buddies" }, mutual: true, sort_at: 2024-01-02T03:04:05Z, user: )" +
             alice_form + " })",
         fmt::format("{}", Message(message::BuddyAdded{
                               {{"did:plc:me", "Buddies"}, true, at("2024-01-02T03:04:05+00:00"), alice()}}))},
        {"ChatUpdated(" + chat_form + ")", fmt::format("{}", Message(message::ChatUpdated{chat()}))},
        {R"(JustPostSuccess("at://l"))", fmt::format("{}", Message(message::JustPostSuccess{"at://l"}))},
        {"LoggedOut", fmt::format("{}", Message(message::LoggedOut{}))},
        {"NewChat(" + chat_form + ")", fmt::format("{}", Message(message::NewChat{chat()}))},
        {R"(NewListCursor { list_id: "Following", cursor: None })",
         fmt::format("{}", Message(message::NewListCursor{"Following", std::nullopt}))},
        {R"(NewChatCursor { chat_id: "c1", cursor: Some("k") })",
         fmt::format("{}", Message(message::NewChatCursor{"c1", "k"}))},
        {R"(NewChatMessage(ChatMessage { id: "m1", chat_id: "c1", reply_id: "", reply_root: "", sort_at: 2024-01-02T03:04:05.123456789Z, text: "hey", user_id: "did:plc:bob" }))",
         fmt::format("{}",
                     Message(message::NewChatMessage{
                         {"m1", "c1", "", "", at("2024-01-02T03:04:05.123456789+00:00"), "hey", "did:plc:bob"}}))},
        {R"(NewChatReplySuccess("c1"))", fmt::format("{}", Message(message::NewChatReplySuccess{"c1"}))},
        {R"(NewLabeler(Labeler { cid: "bafyL", uri: "at://lab", labels: [Label { uri: "at://x", cid: None }], label_values: [LabelValue { adult_only: true, blurs: Some(Media), id: "porn", description: "d", name: "n", severity: None }] }))",
         fmt::format("{}", Message(message::NewLabeler{{"bafyL",
                                                        "at://lab",
                                                        {{"at://x", std::nullopt}},
                                                        {{true, Blurs::Media, "porn", "d", "n", std::nullopt}}}}))},
        {"NewList(" + list_feed_form + ")", fmt::format("{}", Message(message::NewList{list_feed}))},
        {"NewFeed(" + list_feed_form + ")", fmt::format("{}", Message(message::NewFeed{list_feed}))},
        {R"(NewListMessage(FeedMessage { id: "at://did:plc:alice/app.bsky.feed.post/1", cid: "bafy1", created_at: 2024-05-06T07:08:09Z, list_id: "Mutuals", list: List { account: "did:plc:me", title: "Mutuals" }, reply_to: Some(FeedMessageReply { root: "at://r", parent: "at://p" }), sort_at: 2024-05-06T07:08:09.250-05:30, stats: Stats { likes: 1, quotes: 2, replies: 3, reposts: -4 }, text: "hi\nthere", user: )" +
             alice_form + ", liked: None })",
         fmt::format("{}", Message(message::NewListMessage{post()}))},
        {R"(PostLiked { post_id: "at://p", like_id: "at://l" })",
         fmt::format("{}", Message(message::PostLiked{"at://p", "at://l"}))},
        {R"(PostUnLiked { post_id: "at://p" })", fmt::format("{}", Message(message::PostUnLiked{"at://p"}))},
        {"Ready { sender: Sender { .. } }", fmt::format("{}", Message(message::Ready{sender}))},
        {"RegionFeatures { restrictions: Restricted }",
         fmt::format("{}", Message(message::RegionFeatures{region_features::Restriction::Restricted}))},
        {R"(SignOnFailure("Invalid identifier or password"))",
         fmt::format("{}", Message(message::SignOnFailure{"Invalid identifier or password"}))},
        {R"(SignOnSuccess { account_id: "did:plc:me" })",
         fmt::format("{}", Message(message::SignOnSuccess{"did:plc:me"}))},
        {R"(UserBlocked("did:plc:x"))", fmt::format("{}", Message(message::UserBlocked{"did:plc:x"}))},
        {R"(ActionFailed { action: LikePost("at://p"), reason: "the service could not be reached" })",
         fmt::format("{}",
                     Message(message::ActionFailed{action::LikePost{"at://p"}, "the service could not be reached"}))},
    };
    // ASSERT stops here when a message type has no row, before the comparisons could suggest that
    // every form was covered.
    ASSERT_EQ(cases.size(), std::variant_size_v<Message>);
    for (const auto& c : cases) {
        EXPECT_EQ(c.actual, c.expected);
    }
    // A box prints as what it holds.
    EXPECT_EQ(fmt::format("{}", boxed(message::LoggedOut{})), "LoggedOut");
}

TEST(DataModel, ReportReasonsKeepTheirOrderAndTokens) {
    // The position in this table is part of the expectation: each row's index has to equal the
    // enumerator's numeric value, from Appeal at 0 to Violation at 6. Sorting or inserting rows
    // changes what is tested.
    const std::vector<std::pair<ReportReason, std::string>> reasons = {
        {ReportReason::Appeal, "com.atproto.moderation.defs#reasonAppeal"},
        {ReportReason::Misleading, "com.atproto.moderation.defs#reasonMisleading"},
        {ReportReason::Other, "com.atproto.moderation.defs#reasonOther"},
        {ReportReason::Rude, "com.atproto.moderation.defs#reasonRude"},
        {ReportReason::Sexual, "com.atproto.moderation.defs#reasonSexual"},
        {ReportReason::Spam, "com.atproto.moderation.defs#reasonSpam"},
        {ReportReason::Violation, "com.atproto.moderation.defs#reasonViolation"},
    };
    // An enumerator inserted in the middle shifts those after it. With a new one between Other and
    // Rude, Rude would become 4 while its row stays at index 3, and the first check fails.
    for (std::size_t i = 0; i < reasons.size(); ++i) {
        EXPECT_EQ(static_cast<std::size_t>(reasons[i].first), i);
        EXPECT_EQ(token(reasons[i].first), reasons[i].second);
    }
}

TEST(DataModel, CopiesAreDeep) {
    // The posted message has text inside nested optionals, the deepest place where a shallow copy
    // would still share data.
    auto original = boxed(message::NewListMessage{post()});
    auto copy = clone(original);
    // ASSERT, because if both boxes were the same object the equality below would hold trivially
    // and the edits would show nothing.
    ASSERT_NE(copy.get(), original.get());
    EXPECT_EQ(*copy, *original);
    // The arrow on an optional needs a value to be there; post() sets both the display name and
    // the reply. Only the original is edited, so the copy has to keep the old texts.
    std::get<message::NewListMessage>(*original).message.user.display_name->append("!");
    std::get<message::NewListMessage>(*original).message.reply_to->root = "changed";
    EXPECT_EQ(std::get<message::NewListMessage>(*copy).message.user.display_name, "Alice \"A\"");
    EXPECT_EQ(std::get<message::NewListMessage>(*copy).message.reply_to->root, "at://r");

    // Here the copy is an ordinary copy construction with no clone call, and the edited text sits
    // two variants deep: Lists holds an action of its own, which holds the reply.
    Action action = action::Lists{"at://l", lists_action::ReplyToPost{"yo", "at://p", "at://r"}};
    Action action_copy = action;
    std::get<lists_action::ReplyToPost>(std::get<action::Lists>(action).action).text = "changed";
    EXPECT_EQ(std::get<lists_action::ReplyToPost>(std::get<action::Lists>(action_copy).action).text, "yo");
}

}  // namespace
}  // namespace quev_client::bluesky
