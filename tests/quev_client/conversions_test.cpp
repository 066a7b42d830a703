// Records made from the service's views.

#include "support.hpp"

#include <quev_client/bluesky/conversions.hpp>

#include <boost/json.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <variant>
#include <vector>

namespace quev_client::bluesky {
namespace {

namespace bj = boost::json;
using testing::at;

// Throws the parser's own error text when the JSON does not fit View, so a badly built input stops
// the test there instead of looking like a wrong conversion.
template <typename View>
View view_of(const bj::value& json) {
    auto view = View::from_json(json);
    if (!view) throw std::runtime_error(fmt::format("{}", view.error()));
    return *view;
}

// A null last_message leaves the key out of the JSON instead of writing null. Bob has no
// displayName, which lets the member check cover an absent name.
bj::object convo(bj::value last_message, std::int64_t unread) {
    bj::object o{{"id", "c1"},
                 {"rev", "r1"},
                 {"members", bj::array{bj::object{{"did", "did:plc:me"}, {"handle", "me.test"}, {"displayName", "Me"}},
                                       bj::object{{"did", "did:plc:bob"}, {"handle", "bob.test"}}}},
                 {"muted", false},
                 {"unreadCount", unread}};
    if (!last_message.is_null()) o["lastMessage"] = std::move(last_message);
    return o;
}

// Calls differ only in $type, so a different result can come from nothing but the tag. The half
// second and the +05:00 offset in sentAt show whether either gets lost.
bj::object message(std::string_view type) {
    return {{"$type", type},
            {"id", "m1"},
            {"rev", "r"},
            {"text", "hi"},
            {"sender", bj::object{{"did", "did:plc:bob"}}},
            {"sentAt", "2024-03-04T05:06:07.5+05:00"}};
}

TEST(ChatFromView, SortsAtTheLastMessageOrNow) {
    struct Case {
        std::string name;
        bj::value last_message;
        bool at_message_time;
    };
    const std::vector<Case> cases = {
        {"a message", message("chat.bsky.convo.defs#messageView"), true},
        {"no last message", nullptr, false},
        {"a deleted message", message("chat.bsky.convo.defs#deletedMessageView"), false},
        {"a kind the client does not know", bj::object{{"$type", "chat.bsky.convo.defs#systemMessageView"}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The fallback time comes from the clock and has no fixed value to compare with, so
        // readings on both sides bracket it, equal readings allowed.
        const auto before = Datetime::now();
        auto chat = to_chat(view_of<atproto::lexicon::convo::ConvoView>(convo(c.last_message, 0)));
        const auto after = Datetime::now();
        ASSERT_TRUE(chat);
        if (c.at_message_time) {
            // Equality compares instants, not offsets, so the offset needs a check of its own:
            // +05:00 is 5 * 60 = 300 minutes.
            EXPECT_EQ(chat->sort_at, at("2024-03-04T05:06:07.5+05:00"));
            EXPECT_EQ(chat->sort_at.offset_minutes(), 300);  // the service's offset is kept
        } else {
            EXPECT_LE(before, chat->sort_at);
            EXPECT_LE(chat->sort_at, after);
            EXPECT_EQ(chat->sort_at.offset_minutes(), 0);
        }
        EXPECT_EQ(chat->id, "c1");
        // Members keep the view's order with the user still among them, and Bob's absent
        // displayName becomes nullopt, not an empty string.
        const std::vector<User> members = {{"did:plc:me", "me.test", "Me"}, {"did:plc:bob", "bob.test", std::nullopt}};
        EXPECT_EQ(chat->members, members);
    }
}

TEST(ChatFromView, UnreadCountsPassUnlessNegative) {
    // The largest count is 2^53 + 1, which a double cannot hold: passed through floating point it
    // would come back one lower.
    for (const std::int64_t unread : {std::int64_t{0}, std::int64_t{7}, std::int64_t{9'007'199'254'740'993}}) {
        auto chat = to_chat(view_of<atproto::lexicon::convo::ConvoView>(convo(nullptr, unread)));
        ASSERT_TRUE(chat);
        EXPECT_EQ(chat->unread_count, static_cast<std::uint64_t>(unread));
    }
    // A plain cast would turn -1 into 18446744073709551615 unread messages, so a negative count
    // fails the whole conversion.
    auto negative = to_chat(view_of<atproto::lexicon::convo::ConvoView>(convo(nullptr, -1)));
    EXPECT_EQ(negative, std::unexpected(atproto::Error::decode("How unread can you be?")));
}

// The sorting cases below are measured against the fixed indexedAt of 12:00Z. Keys in extra are
// written last, so they can replace these defaults as well as add to them.
bj::object post(bj::object record, bj::object extra = {}) {
    bj::object o{{"uri", "at://did:plc:alice/app.bsky.feed.post/3k"},
                 {"cid", "bafyreie5737gdxlw5i64vzichcalba3z2v5n6icifvx5xytvske7mr3hpm"},
                 {"author", bj::object{{"did", "did:plc:alice"}, {"handle", "alice.test"}, {"displayName", "Alice"}}},
                 {"record", std::move(record)},
                 {"indexedAt", "2024-03-04T12:00:00Z"}};
    for (auto& [k, v] : extra) o[k] = v;
    return o;
}

bj::object post_record(std::string_view created_at) {
    return {{"$type", "app.bsky.feed.post"}, {"text", "hello"}, {"createdAt", created_at}};
}

// Uses a fixed user and feed id, which the expected values below repeat. A failed conversion
// becomes nullopt, so tests see that a view was refused but not why.
std::optional<FeedMessage> convert(const bj::object& view) {
    auto message = to_feed_message("did:plc:me", "at://did:plc:x/app.bsky.feed.generator/cats",
                                   view_of<atproto::lexicon::feed::PostView>(view));
    if (!message) return std::nullopt;
    return std::move(*message);
}

TEST(FeedMessageFromPostView, TakesEveryFieldFromTheView) {
    auto record = post_record("2024-03-04T11:00:00+01:00");
    record["reply"] = bj::object{{"root", bj::object{{"uri", "at://root"}, {"cid", "bafyroot"}}},
                                 {"parent", bj::object{{"uri", "at://parent"}, {"cid", "bafyparent"}}}};
    const auto message = convert(post(record, {{"likeCount", 1},
                                               {"quoteCount", 2},
                                               {"replyCount", 3},
                                               {"repostCount", 4},
                                               {"viewer", bj::object{{"like", "at://my-like"}}}}));
    ASSERT_TRUE(message);
    // sort_at equals created_at because 11:00+01:00 is 10:00Z, before the indexing at 12:00Z. The
    // reply keeps the two uris, root first, and drops their cids. Four different counts make a
    // mix-up between counters show.
    const FeedMessage expected{
        .id = "at://did:plc:alice/app.bsky.feed.post/3k",
        .cid = "bafyreie5737gdxlw5i64vzichcalba3z2v5n6icifvx5xytvske7mr3hpm",
        .created_at = at("2024-03-04T11:00:00+01:00"),
        .list_id = "at://did:plc:x/app.bsky.feed.generator/cats",
        .list = {"did:plc:me", "at://did:plc:x/app.bsky.feed.generator/cats"},
        .reply_to = FeedMessageReply{"at://root", "at://parent"},
        .sort_at = at("2024-03-04T11:00:00+01:00"),
        .stats = {1, 2, 3, 4},
        .text = "hello",
        .user = {"did:plc:alice", "alice.test", "Alice"},
        .liked = "at://my-like",
    };
    EXPECT_EQ(*message, expected);
}

// createdAt is the record's own claim, so a time later than the indexing is capped at the indexing
// time. In the second case 08:00-02:00 is 10:00Z, two hours before 12:00Z, and the claim stands.
TEST(FeedMessageFromPostView, SortsAtTheEarlierOfCreationAndIndexing) {
    struct Case {
        std::string created_at;
        std::string sort_at;
        int offset_minutes;
    };
    const std::vector<Case> cases = {
        {"2024-03-05T12:00:00Z", "2024-03-04T12:00:00Z", 0},          // claims a day later: indexed time
        {"2024-03-04T08:00:00-02:00", "2024-03-04T10:00:00Z", -120},  // earlier: its own time and offset
        {"2024-03-04T14:00:00+02:00", "2024-03-04T12:00:00Z", 120},   // a tie: the record's time
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.created_at);
        const auto message = convert(post(post_record(c.created_at)));
        ASSERT_TRUE(message);
        EXPECT_EQ(message->sort_at, at(c.sort_at));
        // In the tie, 14:00+02:00 and 12:00Z are the same instant and the sort_at check passes for
        // either; the offset, 120 against 0, tells which was taken.
        EXPECT_EQ(message->sort_at.offset_minutes(), c.offset_minutes);
        EXPECT_EQ(message->created_at, at(c.created_at));
    }
}

TEST(FeedMessageFromPostView, MissingPartsGiveDefaults) {
    // One view has no viewer at all, the other a viewer holding just a repost, which must not be
    // taken for a like.
    const std::vector<bj::object> extras = {{}, {{"viewer", bj::object{{"repost", "at://r"}}}}};
    for (const auto& extra : extras) {
        const auto message = convert(post(post_record("2024-03-04T11:00:00Z"), extra));
        ASSERT_TRUE(message);
        EXPECT_EQ(message->stats, (Stats{0, 0, 0, 0}));
        EXPECT_EQ(message->liked, std::nullopt);
        EXPECT_EQ(message->reply_to, std::nullopt);
    }
}

TEST(FeedMessageFromPostView, ARecordThatIsNotAPostGivesNothing) {
    const std::vector<bj::value> records = {
        bj::object{{"$type", "app.bsky.feed.post"}, {"createdAt", "2024-03-04T11:00:00Z"}},  // no text
        bj::object{{"$type", "app.bsky.feed.post"}, {"text", "x"}},                          // no createdAt
        bj::object{{"$type", "app.bsky.feed.post"}, {"text", "x"}, {"createdAt", "yesterday"}},
        bj::object{{"$type", "app.bsky.feed.like"}, {"text", "x"}, {"createdAt", "2024-03-04T11:00:00Z"}},
        bj::string("a string"),
    };
    for (const auto& record : records) {
        // post takes an object, so the record is set afterwards; that lets the list include a
        // plain string.
        auto view = post({});
        view["record"] = record;
        EXPECT_EQ(convert(view), std::nullopt) << bj::serialize(record);
    }
}

// Items the paging loop gives up give the messages kept ones give, in their
// order: every captured page's items (posts, replies with their parent and root,
// reposts, blocked and missing posts), an item whose records were not read
// along with it, and one whose record is not a post.
TEST(FeedItemMessages, GivenUpItemsGiveWhatKeptOnesGive) {
    namespace feed = atproto::lexicon::feed;
    std::vector<feed::FeedViewPost> items;
    for (const auto& entry :
         std::filesystem::directory_iterator(std::filesystem::path(QUEV_TEST_FIXTURES) / "service")) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string body{std::istreambuf_iterator<char>(in), {}};
        // A file that does not decode as a feed page is passed over silently, so the size check
        // below guards against comparing next to nothing.
        if (auto page = atproto::lexicon::decode<feed::FeedPage>(body)) {
            std::ranges::move(page->feed, std::back_inserter(items));
        }
    }
    ASSERT_GT(items.size(), 10u);
    // The root has to be a real PostView, because std::get below throws for a blocked or missing
    // one.
    const auto with_reply = std::ranges::find_if(
        items, [](const auto& item) { return item.reply && std::holds_alternative<feed::PostView>(item.reply->root); });
    ASSERT_NE(with_reply, items.end());
    // Copied out before the push_back calls, which may reallocate items and leave with_reply
    // dangling.
    feed::FeedViewPost by_hand = *with_reply;
    by_hand.post.record_read = {};
    std::get<feed::PostView>(by_hand.reply->root).record_read = {};
    items.push_back(by_hand);
    // push_back stored a copy, so this change leaves the earlier item as it was. Here the post
    // itself is refused while its reply can still give messages.
    by_hand.post.record = atproto::json::RawValue(bj::object{{"$type", "app.bsky.feed.like"}});
    items.push_back(by_hand);

    std::size_t replies = 0;
    std::vector<FeedMessage> kept;
    // The kept results are made first, from const items, since the last call moves from the
    // vector. Directory order does not matter: both calls see the same sequence.
    for (const auto& item : items) {
        auto messages = to_feed_messages("did:plc:me", "Following", item);
        if (messages.size() > 1) ++replies;
        std::ranges::move(messages, std::back_inserter(kept));
    }
    EXPECT_GT(replies, 0u);
    EXPECT_EQ(to_feed_messages("did:plc:me", "Following", std::move(items)), kept);
}

}  // namespace
}  // namespace quev_client::bluesky
