// Decoding rules (open unions, odd input) and what the client writes.

#include <atproto/lexicon/actor.hpp>
#include <atproto/lexicon/convo.hpp>
#include <atproto/lexicon/feed.hpp>
#include <atproto/lexicon/graph.hpp>
#include <atproto/lexicon/labeler.hpp>
#include <atproto/lexicon/moderation.hpp>
#include <atproto/lexicon/repo.hpp>
#include <atproto/lexicon/unspecced.hpp>

#include <logging/sinks.hpp>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace atproto;
using namespace atproto::lexicon;
namespace json = boost::json;

// Gives one member object as JSON text. The arguments are pasted in unescaped, so they must hold
// no quotes or backslashes. The text has no trailing comma, so callers put their own between two
// profiles.
std::string profile(const std::string& did, const std::string& handle) {
    return R"({"did":")" + did + R"(","handle":")" + handle + R"(","chatDisabled":false})";
}

// A page of conversations as the chat service sends it: a last message of
// each kind, one of a kind this client does not know, and none.
const std::string convos_page = R"({
  "cursor": "c2",
  "convos": [
    {"id": "convo-1", "rev": "r1", "members": [)" +
                                profile("did:plc:alice", "alice.test") + "," + profile("did:plc:bob", "bob.test") +
                                R"(],
     "lastMessage": {"$type": "chat.bsky.convo.defs#messageView", "id": "m1", "rev": "r1", "text": "hi",
                     "sender": {"did": "did:plc:bob"}, "sentAt": "2024-05-01T10:00:00.123+02:00",
                     "facets": [], "reactions": []},
     "muted": false, "status": "accepted", "unreadCount": 3},
    {"id": "convo-2", "rev": "r2", "members": [], "muted": true, "unreadCount": 0,
     "lastMessage": {"$type": "chat.bsky.convo.defs#deletedMessageView", "id": "m2", "rev": "r2",
                     "sender": {"did": "did:plc:bob"}, "sentAt": "2024-05-01T10:00:00Z"}},
    {"id": "convo-3", "rev": "r3", "members": [], "muted": false, "unreadCount": 9223372036854775807,
     "lastMessage": {"$type": "chat.bsky.convo.defs#systemMessageView", "id": "m3", "data": {"kind": "joined"}}},
    {"id": "convo-4", "rev": "r4", "members": [], "muted": false, "unreadCount": -1}
  ]
})";

// Reads the four conversations of convos_page in order. Each stands for one state of last_message:
// a message, a deleted message, a kind without a type of its own here, and none at all.
TEST(Lexicon, ConversationsAndTheirLastMessages) {
    // The decoded type is the template argument, and a failure comes back as a value, so the
    // result has to be asserted before page-> is used below.
    const auto page = decode<convo::ListConvosOutput>(convos_page);
    ASSERT_TRUE(page) << fmt::format("{}", page.error());
    EXPECT_EQ(page->cursor, "c2");
    ASSERT_EQ(page->convos.size(), 4u);

    const auto& first = page->convos[0];
    EXPECT_EQ(first.id, "convo-1");
    ASSERT_EQ(first.members.size(), 2u);
    EXPECT_EQ(first.members[1].handle, "bob.test");
    EXPECT_EQ(first.unread_count, 3);
    EXPECT_EQ(first.status, "accepted");
    // last_message is an optional holding a variant. The star takes the variant out and
    // std::get_if wants its address; it gives null, not an exception, when another kind is held,
    // and the next line turns that into a test failure.
    const auto* message = std::get_if<convo::MessageView>(&*first.last_message);
    ASSERT_TRUE(message);
    EXPECT_EQ(message->text, "hi");
    EXPECT_EQ(message->sender.did, "did:plc:bob");
    // A date-time that was read prints as it came: the three fraction digits and the +02:00 offset
    // both survive, with no conversion to UTC. Dates written into records are different, as
    // RecordsAndInputsAreWrittenExactly shows.
    EXPECT_EQ(message->sent_at.to_string(), "2024-05-01T10:00:00.123+02:00");

    EXPECT_TRUE(page->convos[1].muted);
    EXPECT_TRUE(std::holds_alternative<convo::DeletedMessageView>(*page->convos[1].last_message));

    // A kind this client does not know is kept, with its type and content.
    const auto* unknown = std::get_if<Unknown>(&*page->convos[2].last_message);
    // The content checks below go through this pointer, so the test must stop here if the member
    // was not kept as Unknown.
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->type, "chat.bsky.convo.defs#systemMessageView");
    EXPECT_EQ(unknown->value.at("data").at("kind").as_string(), "joined");
    // 9223372036854775807 is the largest signed 64-bit value. A double cannot hold it exactly, so
    // this also shows that the count does not pass through floating point on its way in.
    EXPECT_EQ(page->convos[2].unread_count, INT64_MAX);

    // The count's sign is the reader's business; decoding keeps it.
    EXPECT_FALSE(page->convos[3].last_message);
    EXPECT_EQ(page->convos[3].unread_count, -1);
}

// Covers the same message union as a list, where its members stand directly in the array, then a
// conversation inside its "convo" wrapper, and last a bare message as the whole body.
TEST(Lexicon, MessagesPageAndSingleConversation) {
    const auto messages = decode<convo::GetMessagesOutput>(R"({"messages": [
        {"$type": "chat.bsky.convo.defs#messageView", "id": "m9", "rev": "r9", "text": "newest",
         "sender": {"did": "did:plc:alice"}, "sentAt": "2024-05-02T08:00:00.000001Z"},
        {"$type": "chat.bsky.convo.defs#deletedMessageView", "id": "m8", "rev": "r8",
         "sender": {"did": "did:plc:bob"}, "sentAt": "2024-05-02T07:00:00Z"},
        {"id": "m7", "text": "no type at all"}
    ]})");
    ASSERT_TRUE(messages) << fmt::format("{}", messages.error());
    // The body has no "cursor" field, and that must read as an empty optional, not as an error or
    // an empty string.
    EXPECT_FALSE(messages->cursor);
    ASSERT_EQ(messages->messages.size(), 3u);
    // std::get throws when the variant holds another kind, and the test framework reports that as
    // a failure, so each of these lines checks the kind as well as the value.
    EXPECT_EQ(std::get<convo::MessageView>(messages->messages[0]).id, "m9");
    EXPECT_EQ(std::get<convo::DeletedMessageView>(messages->messages[1]).sender.did, "did:plc:bob");
    // A union member without "$type" is neither an error nor left out of the list. It becomes
    // Unknown with an empty type, even though it carries fields a message would have, so the size
    // above is 3 and not 2.
    EXPECT_EQ(std::get<Unknown>(messages->messages[2]).type, "");

    const auto one =
        decode<convo::ConvoOutput>(R"({"convo": {"id": "c", "rev": "1", "members": [)" +
                                   profile("did:plc:alice", "alice.test") + R"(], "muted": false, "unreadCount": 0}})");
    ASSERT_TRUE(one) << fmt::format("{}", one.error());
    EXPECT_EQ(one->convo.members[0].did, "did:plc:alice");

    // Here the caller names the type, so no "$type" is needed in the body. It matters only where a
    // union has to be told apart, as in the list above.
    const auto sent = decode<convo::MessageView>(
        R"({"id": "m", "rev": "r", "text": "héllo", "sender": {"did": "did:plc:alice"}, "sentAt": "2024-05-02T08:00:00Z"})");
    ASSERT_TRUE(sent);
    // The two-byte letter must come out as the same UTF-8 bytes that went in.
    EXPECT_EQ(sent->text, "héllo");
}

// Goes through the open unions of preferences, feed entries and labeler views. In each, a member
// with an unfamiliar "$type" has to stay in place as Unknown without failing its neighbours or the
// page.
TEST(Lexicon, UnknownUnionMembersAreKept) {
    // The saved feeds preference is given twice on purpose, with items "a" and then "b", to settle
    // which one saved_feeds() answers with.
    const auto preferences = decode<actor::GetPreferencesOutput>(R"({"preferences": [
        {"$type": "app.bsky.actor.defs#adultContentPref", "enabled": false},
        {"$type": "app.bsky.actor.defs#savedFeedsPrefV2", "items": [
            {"id": "a", "type": "feed", "value": "at://did:plc:x/app.bsky.feed.generator/old", "pinned": true}]},
        {"$type": "app.bsky.actor.defs#savedFeedsPrefV2", "items": [
            {"id": "b", "type": "feed", "value": "at://did:plc:x/app.bsky.feed.generator/new", "pinned": false}]}
    ]})");
    ASSERT_TRUE(preferences) << fmt::format("{}", preferences.error());
    ASSERT_EQ(preferences->preferences.size(), 3u);
    EXPECT_EQ(std::get<Unknown>(preferences->preferences[0]).type, "app.bsky.actor.defs#adultContentPref");
    // One item, not two: the lists of the two preferences are not joined, so "a" from the earlier
    // one does not show up.
    ASSERT_EQ(preferences->saved_feeds().size(), 1u);
    EXPECT_EQ(preferences->saved_feeds()[0].id, "b");  // the last one counts
    // With no saved feeds preference in the list the answer is an empty list, so callers need no
    // separate check for its absence.
    EXPECT_TRUE(decode<actor::GetPreferencesOutput>(R"({"preferences": []})")->saved_feeds().empty());

    const std::string author = profile("did:plc:bob", "bob.test");
    // This text serves both as the "post" of the two entries and as the parent of the second
    // reply. The "$type" is there for the parent, which is a union and is told apart by it. The
    // empty "record" is deliberate and is looked at further down.
    const std::string post = R"({"$type": "app.bsky.feed.defs#postView", "uri": "at://did:plc:bob/app.bsky.feed.post/1",
        "cid": "bafy", "author": )" +
                             author + R"(, "record": {}, "indexedAt": "2024-01-01T00:00:00Z"})";
    // The first entry has only known kinds that stand in for a post: not found, blocked and a pin
    // reason. The second mixes an unknown root and an unknown reason with a parent that is a full
    // post, so known and unknown members meet within one reply.
    const auto page = decode<feed::FeedPage>(R"({"feed": [{
        "post": )" + post + R"(,
        "reply": {
            "root": {"$type": "app.bsky.feed.defs#notFoundPost", "uri": "at://did:plc:x/app.bsky.feed.post/r", "notFound": true},
            "parent": {"$type": "app.bsky.feed.defs#blockedPost", "uri": "at://did:plc:y/app.bsky.feed.post/p", "blocked": true,
                       "author": {"did": "did:plc:y", "viewer": {"blocking": "at://did:plc:me/app.bsky.graph.block/1"}}}},
        "reason": {"$type": "app.bsky.feed.defs#reasonPin"}
    }, {
        "post": )" + post + R"(,
        "reply": {"root": {"$type": "app.bsky.feed.defs#somethingNew", "uri": "u"}, "parent": )" +
                                             post + R"(},
        "reason": {"$type": "app.bsky.feed.defs#reasonQuoteOfTheDay", "by": 7}
    }]})");
    ASSERT_TRUE(page) << fmt::format("{}", page.error());
    const auto& first = page->feed[0];
    EXPECT_EQ(std::get<feed::NotFoundPost>(first.reply->root).uri, "at://did:plc:x/app.bsky.feed.post/r");
    const auto& blocked = std::get<feed::BlockedPost>(first.reply->parent);
    EXPECT_EQ(blocked.author.did, "did:plc:y");
    // The blocked post's author carries just a did and a viewer, without a handle, so it must
    // decode with less than a full profile needs.
    EXPECT_EQ(blocked.author.viewer->blocking, "at://did:plc:me/app.bsky.graph.block/1");
    EXPECT_TRUE(std::holds_alternative<feed::ReasonPin>(*first.reason));
    // The record is kept even though it does not read as a post.
    EXPECT_FALSE(first.post.post_record());
    const auto& second = page->feed[1];
    EXPECT_EQ(std::get<Unknown>(second.reply->root).type, "app.bsky.feed.defs#somethingNew");
    // The unknown root beside it must not drag the parent down to Unknown: each side of the reply
    // is decided by its own "$type".
    EXPECT_TRUE(std::holds_alternative<feed::PostView>(second.reply->parent));
    EXPECT_EQ(std::get<Unknown>(*second.reason).type, "app.bsky.feed.defs#reasonQuoteOfTheDay");

    const auto services = decode<labeler::GetServicesOutput>(
        R"({"views": [{"$type": "app.bsky.labeler.defs#labelerViewFancy", "uri": "at://x"}]})");
    // The view has nothing but a type and a uri. That is enough, because the fields of an unknown
    // kind are not checked.
    ASSERT_TRUE(services);
    EXPECT_EQ(std::get<Unknown>(services->views[0]).type, "app.bsky.labeler.defs#labelerViewFancy");
}

// Tries PostRecord::from_json directly on single records. Feed pages keep the raw record and read
// it only when post_record() is asked, so a refusal here does not cost the page its post.
TEST(Lexicon, PostRecordReading) {
    // The record is kept as text, not as a parsed value, so that a failing case can print it as
    // its own name.
    struct Case {
        std::string record;
        bool reads;
    };
    // The rules these cases pin down: "$type" may be missing, but if given it must be the string
    // "app.bsky.feed.post"; text is required but may be empty; createdAt is required and must be a
    // real date-time; a reply, when present, must be complete; facets and embed do not stop a
    // record from reading.
    const std::vector<Case> cases = {
        {R"({"$type": "app.bsky.feed.post", "text": "t", "createdAt": "2024-01-01T00:00:00Z", "facets": [], "embed": {}})",
         true},
        {R"({"text": "", "createdAt": "2024-01-01T00:00:00+05:00"})", true},
        {R"({"$type": "app.bsky.feed.repost", "text": "t", "createdAt": "2024-01-01T00:00:00Z"})", false},
        {R"({"$type": 5, "text": "t", "createdAt": "2024-01-01T00:00:00Z"})", false},
        {R"({"$type": "app.bsky.feed.post", "createdAt": "2024-01-01T00:00:00Z"})", false},
        {R"({"$type": "app.bsky.feed.post", "text": "t"})", false},
        {R"({"$type": "app.bsky.feed.post", "text": "t", "createdAt": "yesterday"})", false},
        {R"({"$type": "app.bsky.feed.post", "text": 1, "createdAt": "2024-01-01T00:00:00Z"})", false},
        {R"({"$type": "app.bsky.feed.post", "text": "t", "createdAt": "2024-01-01T00:00:00Z", "reply": {"root": {"uri": "u"}}})",
         false},
        {R"("just text")", false},
        {R"(null)", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.record);
        // json::parse throws on malformed text, so each case has to be valid JSON. What is tested
        // is the step from a parsed value to a record, which also has to cope with a plain string
        // or null.
        const auto record = feed::PostRecord::from_json(json::parse(c.record));
        EXPECT_EQ(record.has_value(), c.reads);
        if (!record) {
            EXPECT_EQ(record.error().kind, Error::Kind::Decode);
        }
    }
}

// Nothing the service (or a broken proxy) sends makes decoding crash; each
// case gives a decode error that says what and where.
// A body that is not the page fails the page; an item that does not decode
// is left out, with one error line naming where it failed.
TEST(Lexicon, BadInputGivesErrorsAndBadItemsAreLeftOut) {
    // Shared by post_with and by the bad date-time case, so that in both the author is good and
    // the field under test is the only thing wrong.
    const std::string author = profile("did:plc:bob", "bob.test");
    // Builds a page with one valid post and pastes extra in after the post's last field, so extra
    // starts with a comma. It may also start with "}" to close the post and open a sibling object,
    // which the closing braces here then finish; the "reason" case does this.
    const auto post_with = [&](const std::string& extra) {
        return R"({"feed": [{"post": {"uri": "at://did:plc:bob/app.bsky.feed.post/1", "cid": "bafy", "author": )" +
               author + R"(, "record": {}, "indexedAt": "2024-01-01T00:00:00Z")" + extra + "}}]}";
    };
    // A case is either a page that fails as a whole or a page that decodes but loses its only
    // item. page_fails is false by default, so the cases about items can leave it out.
    struct Case {
        std::string name;
        std::string body;
        std::string message;  // a part of the page's error, or of the one line of a left-out item
        bool page_fails = false;
    };
    // An error's path starts from where decoding stood. A fault of the page reads "(at feed)",
    // while one in an item starts at its index, as in "[0].post.cid". The counts walk past each
    // limit in turn: 18446744073709551615 still fits an unsigned 64-bit integer but not a signed
    // one, and 99999999999999999999999 fits neither.
    const std::vector<Case> cases = {
        {"empty body", "", "invalid JSON", true},
        {"truncated", R"({"feed": [)", "invalid JSON", true},
        {"trailing data", R"({"feed": []} x)", "invalid JSON", true},
        {"not an object", "[]", "expected an object", true},
        {"wrong type", R"({"feed": 5})", "expected an array (at feed)", true},
        {"invalid UTF-8", "{\"feed\": [], \"cursor\": \"\xff\"}", "invalid JSON", true},
        {"overlong UTF-8", "{\"feed\": [], \"cursor\": \"\xc0\xaf\"}", "invalid JSON", true},
        {"lone surrogate escape", R"({"feed": [], "cursor": "\ud800"})", "invalid JSON", true},
        {"deep nesting", std::string(100000, '[') + std::string(100000, ']'), "invalid JSON", true},
        {"NUL byte", std::string("{\"feed\": []}\0", 13), "invalid JSON", true},
        {"missing field", R"({"feed": [{"post": {"uri": "u"}}]})", "missing field (at [0].post.cid)"},
        {"string count", post_with(R"(, "likeCount": "3")"), "expected an integer (at [0].post.likeCount)"},
        {"fraction count", post_with(R"(, "likeCount": 1.5)"), "expected an integer (at [0].post.likeCount)"},
        {"huge count", post_with(R"(, "likeCount": 1e30)"), "expected an integer (at [0].post.likeCount)"},
        {"count past int64", post_with(R"(, "likeCount": 18446744073709551615)"), "expected an integer"},
        {"count past uint64", post_with(R"(, "likeCount": 99999999999999999999999)"), "expected an integer"},
        {"infinite count", post_with(R"(, "likeCount": 1e999)"), "expected an integer (at [0].post.likeCount)"},
        {"bad date-time",
         R"({"feed": [{"post": {"uri": "u", "cid": "c", "author": )" + author +
             R"(, "record": {}, "indexedAt": "2024-01-01 00:00:00"}}]})",
         "(at [0].post.indexedAt)"},
        {"nested wrong type", R"({"feed": [{"post": {"uri": "u", "cid": "c", "author": {"did": "d", "handle": 7},
                                 "record": {}, "indexedAt": "2024-01-01T00:00:00Z"}}]})",
         "expected a string (at [0].post.author.handle)"},
        {"malformed known member",
         post_with(R"(}, "reason": {"$type": "app.bsky.feed.defs#reasonRepost", "indexedAt": "2024-01-01T00:00:00Z")"),
         "missing field (at [0].reason.by)"},
        // A field given twice: the last one counts, as in a plain parse.
        {"field given twice", post_with(R"(, "uri": null)"), "expected a string (at [0].post.uri)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew for each case and before decode runs, so that the records counted below come
        // from this one body alone.
        logging::ScopedCapture capture;
        const auto page = decode<feed::FeedPage>(c.body);
        std::vector<std::string> lines;
        for (const auto& r : capture.sink().records()) lines.push_back(r.message);
        if (c.page_fails) {
            ASSERT_FALSE(page);
            EXPECT_EQ(page.error().kind, Error::Kind::Decode);
            EXPECT_NE(page.error().message.find(c.message), std::string::npos) << page.error().message;
            // A failed page has no feed to look at, so the checks below are for pages that
            // decoded.
            continue;
        }
        ASSERT_TRUE(page) << fmt::format("{}", page.error());
        // Each of these bodies has exactly one item and it is the bad one, so the page succeeds
        // with an empty feed. Exactly one log line must then account for the loss.
        EXPECT_TRUE(page->feed.empty());
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find(c.message), std::string::npos) << lines[0];
    }
}

// Odd values in fields the client never reads cost nothing; an item whose
// used fields are unreadable is left out, its neighbours kept.
TEST(Lexicon, OddValuesInUnusedFieldsAreIgnored) {
    // The label's "cts" has no zone, so it would not pass as a strict date-time. The label must be
    // kept all the same, since that field is not read.
    const std::string odd_label =
        R"({"src": "did:plc:labeler", "uri": "did:plc:bob", "val": "x", "cts": "2024-01-01T00:00:00"})";
    // The first and third profiles are odd only in fields that are not read: a year 0 date, a date
    // that is a word, an avatar that is a number. The second has a number for its handle, which is
    // read, so it is the one to go.
    const std::string follows = R"({"subject": {"did": "did:plc:me", "handle": "me.test"}, "follows": [
        {"did": "did:plc:a", "handle": "a.test", "createdAt": "0000-01-01T00:00:00.000Z", "labels": [)" +
                                odd_label + R"(]},
        {"did": "did:plc:b", "handle": 5},
        {"did": "did:plc:c", "handle": "c.test", "indexedAt": "yesterday", "avatar": 7}
    ], "cursor": "next"})";
    logging::ScopedCapture capture;
    const auto page = decode<graph::GetFollowsOutput>(follows);
    ASSERT_TRUE(page) << fmt::format("{}", page.error());
    ASSERT_EQ(page->follows.size(), 2u);
    EXPECT_EQ(page->follows[0].did, "did:plc:a");
    ASSERT_EQ(page->follows[0].labels.size(), 1u);
    EXPECT_EQ(page->follows[0].labels[0].uri, "did:plc:bob");
    // The third profile sent is now at index 1, because a left-out item leaves no gap behind.
    EXPECT_EQ(page->follows[1].handle, "c.test");
    EXPECT_EQ(page->cursor, "next");
    EXPECT_EQ(capture.sink().records().size(), 1u);  // the one left-out profile

    // A number for "cid", a fractional form for the count, a date without a time and a creator
    // without a handle: none of them may cost the list, whose uri and name are good.
    const auto lists = decode<graph::GetListsOutput>(R"({"lists": [{"uri": "at://l", "name": "friends",
        "cid": 3, "purpose": "app.bsky.graph.defs#curatelist", "listItemCount": 2.0,
        "indexedAt": "2024-01-01", "creator": {"did": "did:plc:me"}}]})");
    ASSERT_TRUE(lists) << fmt::format("{}", lists.error());
    ASSERT_EQ(lists->lists.size(), 1u);
    EXPECT_EQ(lists->lists[0].name, "friends");
}

// Compares whole serialized texts, so the order of the fields counts along with their values.
// Reordering what a to_json writes makes these cases fail.
TEST(Lexicon, RecordsAndInputsAreWrittenExactly) {
    // Written dates are turned into UTC with six fraction digits: 12:00 at +05:30 is 06:30, so
    // each expected text below has 2024-02-29T06:30:00.000000Z.
    const auto at = *Datetime::parse("2024-02-29T12:00:00+05:30");
    const repo::StrongRef bob{"at://did:plc:bob/app.bsky.feed.post/1", "bafybob"};
    const repo::StrongRef carol{"at://did:plc:carol/app.bsky.feed.post/2", "bafycarol"};
    struct Case {
        std::string name;
        json::value written;
        std::string expected;
    };
    // Optional parts that are not set leave no key behind, not even a null: the post has no
    // "reply", and the two empty arguments of CreateRecord do not appear. A strong reference is
    // written without "$type" in a like or a reply, but with one as the subject of a report.
    const std::vector<Case> cases = {
        {"post", feed::PostRecord{"hello", at}.to_json(),
         R"({"$type":"app.bsky.feed.post","text":"hello","createdAt":"2024-02-29T06:30:00.000000Z"})"},
        {"reply", feed::PostRecord{"re", at, feed::PostRecord::Reply{bob, carol}}.to_json(),
         R"({"$type":"app.bsky.feed.post","text":"re","createdAt":"2024-02-29T06:30:00.000000Z",)"
         R"("reply":{"root":{"uri":"at://did:plc:bob/app.bsky.feed.post/1","cid":"bafybob"},)"
         R"("parent":{"uri":"at://did:plc:carol/app.bsky.feed.post/2","cid":"bafycarol"}}})"},
        {"like", feed::LikeRecord{bob, at}.to_json(),
         R"({"$type":"app.bsky.feed.like","subject":{"uri":"at://did:plc:bob/app.bsky.feed.post/1","cid":"bafybob"},)"
         R"("createdAt":"2024-02-29T06:30:00.000000Z"})"},
        {"block", graph::BlockRecord{"did:plc:dave", at}.to_json(),
         R"({"$type":"app.bsky.graph.block","subject":"did:plc:dave","createdAt":"2024-02-29T06:30:00.000000Z"})"},
        {"report", moderation::CreateReport{"com.atproto.moderation.defs#reasonSpam", std::nullopt, bob}.to_json(),
         R"({"reasonType":"com.atproto.moderation.defs#reasonSpam","subject":{"$type":"com.atproto.repo.strongRef",)"
         R"("uri":"at://did:plc:bob/app.bsky.feed.post/1","cid":"bafybob"}})"},
        {"create record",
         repo::CreateRecord{"did:plc:me", "app.bsky.graph.block", {}, {}, json::object{{"k", 1}}}.to_json(),
         R"({"repo":"did:plc:me","collection":"app.bsky.graph.block","record":{"k":1}})"},
        {"delete record", repo::DeleteRecord{"did:plc:me", "app.bsky.feed.like", "3k"}.to_json(),
         R"({"repo":"did:plc:me","collection":"app.bsky.feed.like","rkey":"3k"})"},
        {"send message", convo::SendMessage{"c1", {"hi"}}.to_json(), R"({"convoId":"c1","message":{"text":"hi"}})"},
        {"mark read", convo::UpdateRead{"c1"}.to_json(), R"({"convoId":"c1"})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(json::serialize(c.written), c.expected);
    }
}

TEST(Lexicon, ReplyRootKeepsFieldsItCameWith) {
    // A reply's root is copied from the parent's record as it came.
    const auto parent = feed::PostRecord::from_json(json::parse(R"({"$type": "app.bsky.feed.post", "text": "p",
        "createdAt": "2024-01-01T00:00:00Z",
        "reply": {"root": {"cid": "bafyroot", "uri": "at://did:plc:r/app.bsky.feed.post/0", "$type": "com.atproto.repo.strongRef"},
                  "parent": {"uri": "at://did:plc:q/app.bsky.feed.post/1", "cid": "bafyq"}}})"));
    // Both have to hold before parent->reply->root is used below; a record that read without its
    // reply would otherwise be dereferenced.
    ASSERT_TRUE(parent && parent->reply);
    // The root is taken from the parent's own reply, not from the parent, so that the child points
    // at the start of the thread. The new parent reference is a plain uri and cid pair.
    const feed::PostRecord reply{"child", *Datetime::parse("2024-01-02T00:00:00Z"),
                                 feed::PostRecord::Reply{parent->reply->root, {"at://p", "bafyp"}}};
    // The root came as cid, uri, "$type" and is written as uri, cid, "$type": the known fields go
    // first in a fixed order, and the extra one it came with follows.
    EXPECT_EQ(json::serialize(reply.to_json().at("reply").at("root")),
              R"({"uri":"at://did:plc:r/app.bsky.feed.post/0","cid":"bafyroot","$type":"com.atproto.repo.strongRef"})");
    // Written records read back.
    const auto again = feed::PostRecord::from_json(reply.to_json());
    ASSERT_TRUE(again);
    // Equality covers the whole record, the root's extra field included, so reading must collect
    // again whatever writing put out.
    EXPECT_EQ(*again, reply);
}

// Checks what each query puts in its parameter list. Names are as the service spells them, such as
// convoId for convo_id, and values are plain text without any URL escaping.
TEST(Lexicon, QueryParameters) {
    struct Case {
        std::string name;
        Params params;
        Params expected;
    };
    // A limit or cursor that is not set is left out, while a false that was set is still written
    // as "false". A list repeats its name once for each value, so two posts give "uris" twice, and
    // an empty list gives no parameter at all.
    const std::vector<Case> cases = {
        {"timeline", feed::GetTimeline{.limit = 100, .cursor = "c"}.to_params(), {{"limit", "100"}, {"cursor", "c"}}},
        {"first timeline page", feed::GetTimeline{.limit = 100}.to_params(), {{"limit", "100"}}},
        {"author feed",
         feed::GetAuthorFeed{.actor = "did:plc:me", .limit = 40, .filter = "posts_with_replies", .include_pins = false}
             .to_params(),
         {{"actor", "did:plc:me"}, {"limit", "40"}, {"filter", "posts_with_replies"}, {"includePins", "false"}}},
        {"feed", feed::GetFeed{.feed = "at://f", .limit = 100}.to_params(), {{"feed", "at://f"}, {"limit", "100"}}},
        {"list feed",
         feed::GetListFeed{.list = "at://l", .cursor = "c"}.to_params(),
         {{"list", "at://l"}, {"cursor", "c"}}},
        {"posts", feed::GetPosts{{"at://a", "at://b"}}.to_params(), {{"uris", "at://a"}, {"uris", "at://b"}}},
        {"no generators", feed::GetFeedGenerators{}.to_params(), {}},
        {"generators", feed::GetFeedGenerators{{"at://g"}}.to_params(), {{"feeds", "at://g"}}},
        {"follows",
         graph::GetFollows{.actor = "did:plc:me", .cursor = "c"}.to_params(),
         {{"actor", "did:plc:me"}, {"cursor", "c"}}},
        {"lists", graph::GetLists{.actor = "did:plc:me"}.to_params(), {{"actor", "did:plc:me"}}},
        {"services",
         labeler::GetServices{{"did:plc:mod"}, true}.to_params(),
         {{"dids", "did:plc:mod"}, {"detailed", "true"}}},
        {"convos", convo::ListConvos{.limit = 100}.to_params(), {{"limit", "100"}}},
        {"convo", convo::GetConvo{"c1"}.to_params(), {{"convoId", "c1"}}},
        {"members",
         convo::GetConvoForMembers{{"did:plc:a", "did:plc:b"}}.to_params(),
         {{"members", "did:plc:a"}, {"members", "did:plc:b"}}},
        {"messages",
         convo::GetMessages{.convo_id = "c1", .cursor = "m"}.to_params(),
         {{"convoId", "c1"}, {"cursor", "m"}}},
        {"preferences", actor::GetPreferences{}.to_params(), {}},
        {"age assurance", unspecced::GetAgeAssuranceState{}.to_params(), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.params, c.expected);
    }
    // Checked when the test is compiled: a call type that stops meeting its concept breaks the
    // build here, not at some distant place that sends it.
    static_assert(QueryCall<feed::GetTimeline> && QueryCall<convo::GetMessages> && QueryCall<actor::GetPreferences>);
    static_assert(ProcedureCall<repo::CreateRecord> && ProcedureCall<convo::SendMessage> &&
                  ProcedureCall<moderation::CreateReport>);
}

}  // namespace

namespace {

// Pages of every size decode the same way, one after another on one thread
// (the parse arena is kept between calls up to a size, and allocated beyond).
TEST(Lexicon, PagesOfAnySizeInTurn) {
    // Builds a feed of the given length in which item i carries its own number in the uri, the
    // text and the like count, so the last item shows whether the whole page was read. A count of
    // 0 gives a valid page with an empty feed.
    const auto page_of = [](std::size_t items) {
        std::string body = R"({"cursor": "next", "feed": [)";
        for (std::size_t i = 0; i < items; ++i) {
            // The comma goes in front of each item but the first, as JSON allows none after the
            // last.
            if (i > 0) body += ',';
            body += R"({"post": {"uri": "at://did:plc:bob/app.bsky.feed.post/)" + std::to_string(i) +
                    R"(", "cid": "bafy", "author": {"did": "did:plc:bob", "handle": "bob.test"},
                      "record": {"$type": "app.bsky.feed.post", "text": "post )" +
                    std::to_string(i) + R"(",
                                 "createdAt": "2024-01-01T00:00:00Z"},
                      "indexedAt": "2024-01-01T00:00:00Z", "likeCount": )" +
                    std::to_string(i) + "}}";
        }
        return body + "]}";
    };
    // The order matters: small pages come before and after the big ones, so a page of 3 is decoded
    // straight after one of 8000. Sorting the sizes would lose that step down.
    for (const std::size_t items :
         {std::size_t{0}, std::size_t{1}, std::size_t{8000}, std::size_t{3}, std::size_t{2000}}) {
        SCOPED_TRACE(items);
        const std::string body = page_of(items);
        const auto page = atproto::lexicon::decode<atproto::lexicon::feed::FeedPage>(body);
        ASSERT_TRUE(page) << fmt::format("{}", page.error());
        ASSERT_EQ(page->feed.size(), items);
        EXPECT_EQ(page->cursor, "next");
        // back() must not be called on an empty feed, which is what the page of 0 items gives.
        if (items > 0) {
            const auto& last = page->feed.back().post;
            // Numbering starts at 0, so the last of 8000 items has a like count of 7999 and the
            // text "post 7999".
            EXPECT_EQ(last.like_count, static_cast<std::int64_t>(items - 1));
            EXPECT_EQ(last.post_record()->text, "post " + std::to_string(items - 1));
        }
    }
}

}  // namespace
