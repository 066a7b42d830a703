// An action a person started that cannot be done comes back as one
// ActionFailed, carrying the action as sent and the reason in plain words,
// next to the error line the log always had. Polls and background fetches
// stay in the log only.

#include "cursed_fixture.hpp"
#include "feeds_harness.hpp"

#include <gmock/gmock.h>

namespace {

namespace message = quev_client::bluesky::message;
namespace action = quev_client::bluesky::action;
using quev_client::bluesky::Action;
using quev_client::bluesky::Message;
using quev_client::bluesky::ReportReason;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// These are well-formed identifiers, so parsing accepts them and a failure comes from a later
// step. The records ending in "gone" are unknown to the fake service, and post_cid is a complete
// CID, unlike the bare "bafy" in the report case below.
const std::string bob_did = "did:plc:bob00000000000000000000000";
const std::string gone_post = "at://" + bob_did + "/app.bsky.feed.post/gone";
const std::string post_cid = "bafyreib6epubmabzlffdhckpmvsodmjuro6xuaei2qwevs3t52xnlhaatu";
const std::string unknown_feed = "at://did:plc:carol000000000000000000000/app.bsky.feed.generator/gone";

// The ActionFailed results among `messages`.
std::vector<message::ActionFailed> failures(const std::vector<Message>& messages) {
    std::vector<message::ActionFailed> out;
    for (const auto& m : messages) {
        // get_if gives null for every other alternative, so unrelated messages drop out and the
        // failures keep the order in which they were sent.
        if (const auto* f = std::get_if<message::ActionFailed>(&m)) out.push_back(*f);
    }
    return out;
}

using PostsAndModeration = quev_client::testing::ActionTest;

// Runs one action per case, with or without a session as signed_on says, and checks the failure
// that comes back against the action that went in.
TEST_F(PostsAndModeration, EachFailedActionIsSentBackOnceWithItsReasonInWords) {
    struct Case {
        std::string name;
        Action action;
        bool signed_on;
        std::string reason;
    };
    const quev_client::bluesky::lists_action::ReplyToPost reply{"hi", gone_post, gone_post};
    // Some actions appear twice on the same target, so that the reason shows which check stopped
    // them: liking gone_post gives "the post could not be found" when signed on, but
    // "Authentication Required" without a session. The list page has wording of its own for the
    // missing session, "not signed on".
    const std::vector<Case> cases{
        {"a post without a session", action::JustPost{"feed-9", "kept text"}, false, "Authentication Required"},
        {"a reply to a post that is gone", action::Lists{"list-7", reply}, true, "post not found"},
        {"a like of a post that is gone", action::LikePost{gone_post}, true, "the post could not be found"},
        {"a like without a session", action::LikePost{gone_post}, false, "Authentication Required"},
        {"an unlike of a like id that names nothing", action::UnLikePost{.post_id = "at://p", .like_id = "x"}, true,
         R"(not an AT-URI: "x")"},
        {"a block of a handle", action::BlockUser{"bob.test"}, true, "the account could not be identified"},
        {"a block without a session", action::BlockUser{bob_did}, false, "Authentication Required"},
        {"a report of a post with a bad cid", action::CreateReport{ReportReason::Spam, "bafy", gone_post}, true,
         "the post could not be identified"},
        {"a report without a session", action::CreateReport{ReportReason::Spam, post_cid, gone_post}, false,
         "Authentication Required"},
        {"the first page of a feed that does not exist", action::FetchFeed{unknown_feed, std::nullopt}, true,
         "Unknown feed"},
        {"a list page without a session", action::FetchList{"Following", "7"}, false, "not signed on"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto done = run(c.action, c.signed_on);
        const auto failed = failures(done.messages());
        // Other messages may accompany the failure, but there must be exactly one failure. ASSERT
        // leaves the whole test at this point, which also keeps failed[0] below from indexing an
        // empty vector.
        ASSERT_EQ(failed.size(), 1u) << fmt::format("{}", fmt::join(done.messages(), ", "));
        // The whole action is compared, payload included, so text a person typed, such as "kept
        // text", has to come back unchanged.
        EXPECT_EQ(failed[0].action, c.action);
        EXPECT_THAT(failed[0].reason, ::testing::HasSubstr(c.reason));
        EXPECT_EQ(failed[0].reason.find('{'), std::string::npos) << "not a debug form: " << failed[0].reason;
        EXPECT_GE(done.errors(), 1u);  // the log still has its line
    }
}

TEST_F(PostsAndModeration, AnUnreachableServiceIsSaidInWords) {
    auto offline = client();
    // A port nothing listens on: connecting is refused at once.
    offline.service = std::make_shared<atproto::Agent>(atproto::Config{.endpoint = "http://127.0.0.1:1"});
    const auto done = run_with(offline, action::JustPost{"Mutuals", "hello"});
    // Stricter than the table above: ElementsAre allows no second message, and the reason must
    // match in full instead of as a substring.
    EXPECT_THAT(done.messages(), ElementsAre(Message(message::ActionFailed{action::JustPost{"Mutuals", "hello"},
                                                                           "the service could not be reached"})));
}

TEST_F(PostsAndModeration, PollsAndBackgroundFetchesFailInTheLogOnly) {
    for (const Action& poll :
         std::vector<Action>{action::FetchNewFeedMessages{unknown_feed}, action::FetchNewListMessages{"Following"},
                             action::WatchFeed{unknown_feed}, action::RefreshBuddies{}, action::GetLists{}}) {
        SCOPED_TRACE(fmt::format("{}", poll));
        // Without a session each of these has a cause to fail, whatever feed or list it names.
        const auto done = run(poll, false);
        EXPECT_THAT(failures(done.messages()), IsEmpty());
        // An empty failure list would also fit an action that succeeded. The logged error shows
        // that this one did fail and was kept out of the messages.
        EXPECT_GE(done.errors(), 1u);
    }
}

using Chats = quev_client::testing::ServiceTest;

TEST_F(Chats, AConversationThatCannotBeOpenedOrWrittenToIsSentBack) {
    // Signing on first rules out the missing session as a cause, so the reasons below come from
    // the conversation calls themselves.
    sign_on();
    struct Case {
        std::string name;
        Action action;
        std::string reason;
    };
    // NewChat drops "fan.test" because it is a handle and not a DID. The service is then asked
    // with no members at all, and its refusal becomes the reason.
    const std::vector<Case> cases{
        {"a conversation with no member the service can take", action::NewChat{{"fan.test"}},
         "members must not be empty"},
        {"a message to a conversation that does not exist", action::NewChatReply{"nowhere", "kept text"},
         "Convo not found"},
        {"older messages of a conversation that does not exist", action::FetchChat{"nowhere", "50"}, "Convo not found"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto results = update(c.action);
        const auto failed = failures(results);
        ASSERT_EQ(failed.size(), 1u) << fmt::format("{}", fmt::join(results, ", "));
        EXPECT_EQ(failed[0].action, c.action);
        EXPECT_THAT(failed[0].reason, ::testing::HasSubstr(c.reason));
    }
    // The 3-second poll of the same conversation stays quiet.
    EXPECT_THAT(failures(update(action::FetchNewChatMessages{"nowhere"})), IsEmpty());
}

}  // namespace
