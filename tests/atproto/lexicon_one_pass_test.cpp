// Feed pages read straight from the body: whatever the body, `decode` gives
// what the reader of the parsed document gives (the value, every field of
// it, the error, the log lines), and the one-pass reader takes the bodies
// the service writes.

#include <atproto/lexicon/feed.hpp>
#include <logging/sinks.hpp>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace atproto;
using namespace atproto::lexicon;
namespace json = boost::json;
using RawValue = atproto::json::RawValue;

// Reports nothing when a file cannot be read and returns an empty string. The callers notice in
// other ways: the captured answers have a minimum count, and parsing an empty text throws.
std::string file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The reference that the one-pass reader is measured against: parse the whole body, then build T
// from the document. There are two places to fail, and they stay apart: a body that does not parse
// returns the parser's error, and one that parses but does not fit T returns the error from
// from_json.
template <typename T>
Result<T> through_document(std::string_view body) {
    // A placeholder, since a Result has to hold something before the callback runs. Whenever the
    // body parses, the callback overwrites it.
    Result<T> out = std::unexpected(Error::decode("not decoded"));
    auto parsed = detail::parse_and(body, [&](const json::value& v) -> Result<void> {
        out = T::from_json(v);
        // Reports success even if from_json failed. That failure is already in out and would
        // otherwise be mistaken for a parse error.
        return {};
    });
    if (!parsed) return std::unexpected(std::move(parsed.error()));
    return out;
}

// What a caller can observe of a decode apart from the value, in a form that compares with ==. No
// error means that the decode succeeded.
struct Outcome {
    std::optional<std::string> error;
    std::vector<logging::CaptureSink::Record> lines;
};

// Must be called while the capture is still in scope, because the lines are copied out of its sink
// here.
template <typename T>
Outcome outcome(const Result<T>& result, logging::ScopedCapture& capture) {
    return {result ? std::nullopt : std::optional(result.error().message), capture.sink().records()};
}

// `decode` and the document agree on `body`; returns whether the one-pass
// reader took it (and then checks its value too).
template <typename T>
bool expect_same(std::string_view body) {
    Result<T> expected = std::unexpected(Error::decode(""));
    Outcome expected_outcome;
    {
        // Each route gets a capture of its own, closed before the next one opens, so that the
        // lines of one cannot be counted for the other.
        logging::ScopedCapture capture;
        expected = through_document<T>(body);
        expected_outcome = outcome(expected, capture);
    }
    {
        logging::ScopedCapture capture;
        const Result<T> decoded = decode<T>(body);
        const Outcome decoded_outcome = outcome(decoded, capture);
        EXPECT_EQ(decoded_outcome.error, expected_outcome.error);
        EXPECT_EQ(decoded_outcome.lines, expected_outcome.lines);
        // Values are compared only when both succeeded. If just one did, the error comparison
        // above has already failed, since one side holds a message and the other none.
        if (decoded && expected) {
            EXPECT_TRUE(*decoded == *expected);
        }
    }
    logging::ScopedCapture quiet;
    T direct;
    // The reader is called directly as well, because decode does not tell which route it used.
    // False is not a failure here: it means that the body is left to the document, and the caller
    // decides whether that was expected.
    const bool taken = read_in_one_pass(body, direct);
    EXPECT_TRUE(quiet.sink().records().empty()) << "the one-pass reader logs nothing";
    if (taken) {
        // The message calls error() on a result that may hold a value, which is fine only because
        // the macro evaluates what is streamed to it when the check fails, and then there is an
        // error.
        EXPECT_TRUE(expected) << "taken, though the document fails: " << expected.error().message;
        if (expected) {
            // direct is looked at only for a body that was taken; nothing is expected of its
            // contents after a refusal.
            EXPECT_TRUE(direct == *expected);
        }
    }
    return taken;
}

// Every captured answer: the feed pages and post lists are taken in one
// pass; every other answer fails as a page the way the document does.
TEST(LexiconOnePass, CapturedAnswersAgreeWithTheDocument) {
    std::vector<std::filesystem::path> dirs{std::filesystem::path(QUEV_TEST_FIXTURES) / "service"};
    const auto shared =
        std::filesystem::path(QUEV_TEST_FIXTURES) / ".." / ".." / ".." / "shared" / "fixtures" / "service";
    // This folder may be absent from a checkout, and then the test runs on its own captures alone.
    if (std::filesystem::exists(shared)) dirs.push_back(shared);
    int pages = 0, post_lists = 0;
    for (const auto& dir : dirs) {
        for (const auto& entry : std::filesystem::directory_iterator(dir)) {
            if (entry.path().extension() != ".json") continue;
            const std::string name = entry.path().filename().string();
            SCOPED_TRACE(entry.path().string());
            const std::string body = file(entry.path());
            // Each body is tried as both types whatever its name, so most attempts are of the
            // wrong type. These check that the two routes fail with the same message and the same
            // log lines.
            const bool page_taken = expect_same<feed::FeedPage>(body);
            const bool posts_taken = expect_same<feed::GetPostsOutput>(body);
            const bool is_page =
                name.starts_with("getTimeline") || name.starts_with("getAuthorFeed") || name.starts_with("getListFeed");
            // Being taken is demanded only of files that decode as a page through the document;
            // one with a page's name but another content is not held against the reader.
            if (is_page && through_document<feed::FeedPage>(body)) {
                EXPECT_TRUE(page_taken);
                ++pages;
            }
            if (name.starts_with("getPosts")) {
                EXPECT_TRUE(posts_taken);
                ++post_lists;
            }
        }
    }
    // Without these minimums the test would pass on an empty folder or after the files were
    // renamed. The captures listed by name in the fixtures test are enough to reach both: eight
    // feed pages and five post lists.
    EXPECT_GE(pages, 8);
    EXPECT_GE(post_lists, 4);
}

// One page with every kind of member: a reply whose root was not found and
// whose parent is blocked, a repost, a pin, a reason of a type this client
// does not know, labels, viewer states, counts, a record with odd numbers.
const std::string page = R"({"feed":[
{"post":{"uri":"at://did:plc:a/app.bsky.feed.post/1","cid":"bafy1",
  "author":{"did":"did:plc:a","handle":"a.test","displayName":"A","avatar":"https://x/a.jpg",
    "viewer":{"muted":false,"blockedBy":false,"following":"at://f"},
    "labels":[{"src":"did:plc:l","uri":"did:plc:a","val":"x","cts":"2024-01-01T00:00:00Z"}],
    "createdAt":"2024-01-01T00:00:00Z"},
  "record":{"$type":"app.bsky.feed.post","text":"hi","createdAt":"2024-01-01T00:00:00Z",
    "embed":{"n":[1,-2,3.5,1e400,18446744073709551615,null,true,{}],"s":"\u00e9"}},
  "replyCount":1,"repostCount":2,"likeCount":3,"quoteCount":4,"indexedAt":"2024-01-01T00:00:01Z",
  "viewer":{"like":"at://l","threadMuted":false},"labels":[]},
 "reply":{"root":{"$type":"app.bsky.feed.defs#notFoundPost","uri":"at://r","notFound":true},
  "parent":{"$type":"app.bsky.feed.defs#blockedPost","uri":"at://p","blocked":true,
    "author":{"did":"did:plc:b","viewer":{"blocking":"at://b"}}},
  "grandparentAuthor":{"did":"did:plc:g","handle":"g.test"}},
 "reason":{"$type":"app.bsky.feed.defs#reasonRepost","by":{"did":"did:plc:c","handle":"c.test"},
  "uri":"at://rp","cid":"bafy2","indexedAt":"2024-01-01T00:00:02Z"},"feedContext":"ctx"},
{"post":{"uri":"at://did:plc:d/app.bsky.feed.post/2","cid":"bafy3","author":{"did":"did:plc:d","handle":"d.test"},
  "record":{"text":"pinned","createdAt":"2024-01-02T00:00:00Z"},"indexedAt":"2024-01-02T00:00:00Z"},
 "reason":{"$type":"app.bsky.feed.defs#reasonPin"}},
{"post":{"uri":"at://did:plc:e/app.bsky.feed.post/3","cid":"bafy4","author":{"did":"did:plc:e","handle":"e.test"},
  "record":{"text":"later","createdAt":"2024-01-03T00:00:00Z"},"indexedAt":"2024-01-03T00:00:00Z"},
 "reason":{"$type":"app.bsky.feed.defs#reasonFuture","x":[1,{"y":null}]}}
],"cursor":"c1"})";

// Changes the first occurrence only, so a pattern has to be long enough to hit the intended
// member. A pattern that is not found fails the test; otherwise, after a change to the page, a
// case would go on testing the unedited text.
std::string replaced(std::string body, std::string_view from, std::string_view to) {
    const auto at = body.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) body.replace(at, from.size(), to);
    return body;
}

TEST(LexiconOnePass, EditedPagesAgreeWithTheDocument) {
    struct Case {
        const char* name;
        std::string body;
        bool taken;  // by the one-pass reader; otherwise through the document
    };
    // The text is in its escaped form, as it stands in a body. Each round adds 13 characters that
    // decode to 7 bytes, so 39,000 bytes in the body become 21,000 in the string. The escapes
    // recur throughout, so no long stretch can be copied as it stands.
    const std::string long_text = [] {
        std::string text;
        for (int i = 0; i < 3000; ++i) text += "ab\\\"c\\n\\u00e9";
        return text;
    }();
    // The brackets balance and the result is valid JSON, so depth alone can be the reason to
    // refuse it. It is placed inside a record, which adds its own levels to the 70.
    const std::string deep = std::string(70, '[') + std::string(70, ']');
    // A false in the last column says only that the one-pass reader leaves the body alone, not
    // that decoding fails. For example, 9223372036854775808 is one more than the largest signed
    // 64-bit number, and 3.0 is a fraction to the parser though its value is whole. In either case
    // expect_same still demands the document's outcome. When adding a case, keep the row valid
    // JSON unless bad syntax is its point.
    const std::vector<Case> cases{
        {"as the service writes it", page, true},
        {"unknown members",
         replaced(replaced(page, R"("handle":"a.test")", R"("handle":"a.test","pronouns":{"a":[1]})"),
                  R"("cursor":"c1")", R"("cursor":"c1","extra":[{"$type":"x"}])"),
         true},
        {"a $type in a view that has none",
         replaced(page, R"("did":"did:plc:a",)",
                  R"("$type":"app.bsky.actor.defs#profileViewBasic","did":"did:plc:a",)"),
         true},
        {"optional counts absent", replaced(page, R"("replyCount":1,)", ""), true},
        {"no cursor", replaced(page, R"(,"cursor":"c1")", ""), true},
        {"no viewer", replaced(page, R"("viewer":{"like":"at://l","threadMuted":false},)", ""), true},
        {"optional null", replaced(page, R"("displayName":"A")", R"("displayName":null)"), true},
        {"lenient null", replaced(page, R"("avatar":"https://x/a.jpg")", R"("avatar":null)"), true},
        {"escapes", replaced(page, R"("text":"hi")", R"("text":"h\"i\n\u00e9\ud83d\ude00\/")"), true},
        {"escaped key", replaced(page, R"("handle":"a.test")", R"("h\u0061ndle":"a.test")"), true},
        {"long escaped text", replaced(page, R"("text":"hi")", R"("text":")" + long_text + "\""), true},
        {"long escaped string in a field", replaced(page, R"("uri":"at://r")", R"("uri":")" + long_text + "\""), true},
        {"whitespace around", " \n\t" + page + "\n ", true},
        {"no items", R"({"feed":[]})", true},
        {"empty union member", replaced(page, R"({"$type":"app.bsky.feed.defs#reasonPin"})", "{}"), true},
        {"$type after other members",
         replaced(page, R"({"$type":"app.bsky.feed.defs#notFoundPost","uri":"at://r")",
                  R"({"uri":"at://r","$type":"app.bsky.feed.defs#notFoundPost")"),
         true},
        {"$type not a string", replaced(page, R"({"$type":"app.bsky.feed.defs#reasonPin"})", R"({"$type":5})"), true},
        {"required null", replaced(page, R"("cid":"bafy1")", R"("cid":null)"), false},
        {"required missing", replaced(page, R"("cid":"bafy1",)", ""), false},
        {"required of the wrong type", replaced(page, R"("handle":"a.test")", R"("handle":7)"), false},
        {"optional of the wrong type", replaced(page, R"("likeCount":3)", R"("likeCount":"3")"), false},
        {"lenient of the wrong type", replaced(page, R"("avatar":"https://x/a.jpg")", R"("avatar":5)"), false},
        {"lenient date that does not parse",
         replaced(page, R"("createdAt":"2024-01-01T00:00:00Z"},)", R"("createdAt":"yesterday"},)"), false},
        {"required date that does not parse",
         replaced(page, R"("indexedAt":"2024-01-01T00:00:01Z")", R"("indexedAt":"2024-13-01T00:00:01Z")"), false},
        {"a label that does not decode", replaced(page, R"("uri":"did:plc:a")", R"("uri":1)"), false},
        {"count beyond 64 bits signed", replaced(page, R"("likeCount":3)", R"("likeCount":9223372036854775808)"),
         false},
        {"count with a fraction", replaced(page, R"("likeCount":3)", R"("likeCount":3.0)"), false},
        {"null record",
         replaced(page, R"("record":{"text":"pinned","createdAt":"2024-01-02T00:00:00Z"})", R"("record":null)"), false},
        {"field given twice",
         replaced(page, R"("uri":"at://did:plc:a/app.bsky.feed.post/1")",
                  R"("uri":"at://x","uri":"at://did:plc:a/app.bsky.feed.post/1")"),
         false},
        {"$type twice",
         replaced(page, R"("$type":"app.bsky.feed.defs#reasonPin")",
                  R"("$type":"app.bsky.feed.defs#reasonPin","$type":"app.bsky.feed.defs#reasonRepost")"),
         false},
        {"$type twice in an unknown member",
         replaced(page, R"("x":[1,{"y":null}])", R"("x":[1,{"y":null}],"$type":"app.bsky.feed.defs#reasonPin")"),
         false},
        {"union member not an object", replaced(page, R"({"$type":"app.bsky.feed.defs#reasonPin"})", "[1]"), false},
        {"items not objects", R"({"feed":[1,"two",null]})", false},
        {"feed not a list", R"({"feed":{}})", false},
        {"not an object", "[]", false},
        {"empty body", "", false},
        {"truncated", page.substr(0, page.size() / 2), false},
        {"trailing data", page + "x", false},
        {"two documents", page + page, false},
        {"invalid UTF-8", replaced(page, R"("text":"hi")", "\"text\":\"h\xff\""), false},
        {"nested too deep", replaced(page, R"("s":"\u00e9")", "\"s\":" + deep), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both directions matter: a body newly refused would still decode correctly but lose the
        // fast route, and one newly taken may hide a difference that the document reports.
        EXPECT_EQ(expect_same<feed::FeedPage>(c.body), c.taken);
    }
}

// Many items taken from a captured timeline, as the benchmarks read them, and
// a list of posts.
TEST(LexiconOnePass, LongPagesAgreeWithTheDocument) {
    const json::value captured =
        json::parse(file(std::filesystem::path(QUEV_TEST_FIXTURES) / "service" / "getTimeline.json"));
    const json::array& source = captured.at("feed").as_array();
    json::array feed, posts;
    // Goes round the captured items until there are 300: with the five items of this capture,
    // number 299 comes from source[4]. The numbered text makes repeated items differ, so a
    // dropped, doubled or misplaced one shows up in the comparison.
    for (std::size_t i = 0; i < 300; ++i) {
        json::value item = source[i % source.size()];
        item.at("post").at("record").at("text") = "post number " + std::to_string(i);
        // Has to come before the next line, which moves the item away and leaves nothing to copy
        // the post from.
        posts.push_back(item.at("post"));
        feed.push_back(std::move(item));
    }
    EXPECT_TRUE(expect_same<feed::FeedPage>(json::serialize(json::object{{"feed", feed}, {"cursor", "next"}})));
    EXPECT_TRUE(expect_same<feed::GetPostsOutput>(json::serialize(json::object{{"posts", posts}})));
    // Checked by plain numbers too, and without a cursor this time: the comparisons above would
    // not notice a mistake that both routes share.
    const auto decoded = decode<feed::FeedPage>(json::serialize(json::object{{"feed", feed}}));
    ASSERT_TRUE(decoded);
    ASSERT_EQ(decoded->feed.size(), 300u);
    EXPECT_EQ(decoded->feed[299].post.post_record()->text, "post number 299");
}

// A post's record is kept as compact text, written the same way whether it
// is read in one pass or from the document, whatever escapes and numbers it
// came with, and reads back as the same value once the page is gone.
TEST(LexiconOnePass, RecordsAreKeptAsCompactText) {
    const std::string timeline = file(std::filesystem::path(QUEV_TEST_FIXTURES) / "service" / "getTimeline.json");
    // The captured page comes first because it gets one check more than the others. The edits put
    // into a record what can be written in several ways: escaped and plain forms of the same
    // letter, an escaped key, empty containers, a negative zero, exponents, and both ends of the
    // signed 64-bit range.
    const std::vector<std::string> bodies{
        timeline,
        page,
        replaced(page, R"("text":"hi")", R"("text":"h\"i\n\t\u0001\\ \u00e9\ud83d\ude00\/ é")"),
        replaced(page, R"("s":"\u00e9")",
                 R"("s\n":[[],{},-0,0.25,-1e-7,1E2,9223372036854775807,-9223372036854775808])"),
    };
    for (const auto& body : bodies) {
        // Cut to 200 characters, as the bodies have no names and a whole one would swamp the
        // message.
        SCOPED_TRACE(body.substr(0, 200));
        const json::value document = json::parse(body);
        std::vector<RawValue> kept;
        {
            feed::FeedPage page_read;
            // Asserted, because decode could quietly fall back to the document and the text
            // comparison below would then compare that route with itself.
            ASSERT_TRUE(read_in_one_pass(body, page_read));
            ASSERT_EQ(page_read.feed.size(), document.at("feed").as_array().size());
            for (std::size_t i = 0; i < page_read.feed.size(); ++i) {
                const json::value& record = document.at("feed").at(i).at("post").at("record");
                EXPECT_EQ(page_read.feed[i].post.record.text(), RawValue(record).text()) << i;
                // Only the captured timeline is also held to the library's own output. For the
                // edited bodies it is enough that both routes write the same text.
                if (body == timeline) {
                    EXPECT_EQ(page_read.feed[i].post.record.text(), json::serialize(record));
                }
                // Copied out so that the records outlive page_read, which is destroyed at the end
                // of this block; the loop after it reads them back with the page gone.
                kept.push_back(page_read.feed[i].post.record);
            }
        }
        for (std::size_t i = 0; i < kept.size(); ++i) {
            EXPECT_EQ(kept[i].value(), document.at("feed").at(i).at("post").at("record")) << i;
        }
    }

    // Read from the parsed document the record is written the same way, and
    // equal records are equal however they are written.
    const json::value record = json::parse(R"({"text":"\u00e9","n":[1.5,2]})");
    EXPECT_EQ(RawValue(record).text(), json::serialize(record));
    // Spaces, the escaped letter and 15e-1 in place of 1.5 are differences in writing only, so the
    // two compare equal.
    EXPECT_EQ(RawValue(record), RawValue::from_text(R"({ "text" : "é", "n" : [ 15e-1, 2 ] })"));
    // Here 2.0 stands against 2: one is read as a floating-point number and the other as an
    // integer, and that is enough to make the records differ although the amounts are equal.
    EXPECT_NE(RawValue(record), RawValue::from_text(R"({"text":"é","n":[1.5,2.0]})"));
    // A record that was never set still has valid JSON as its text, and the last check of this
    // test shows that it equals one made from a null.
    EXPECT_EQ(RawValue().text(), "null");
    // A number beyond a double's range reads back as the infinite one it was read as.
    const json::value huge = json::parse("[1e400,-1e400]");
    // JSON has no word for infinity, so it is written as a number too large for a double, which
    // overflows to infinity again when read. The sign has to survive as well.
    EXPECT_EQ(RawValue(huge).text(), "[1e99999,-1e99999]");
    EXPECT_EQ(RawValue(huge).value(), huge);
    EXPECT_EQ(RawValue(), RawValue(json::value()));
}

// A union member of a kind this client does not know is kept in memory of
// its own: copies and moves of it outlive the page and every other member,
// it can still be changed and grow well past what it held, and threads may
// copy it at once.
TEST(LexiconOnePass, UnknownMembersOutliveTheirPage) {
    const json::value timeline =
        json::parse(file(std::filesystem::path(QUEV_TEST_FIXTURES) / "service" / "getTimeline.json"));
    json::array feed;
    for (int i = 0; i < 2; ++i) {
        json::value item = timeline.at("feed").at(i);
        // Both items get a reason of a type that the client does not know. The index in "n" keeps
        // the two apart, and the nested author and record give each member objects and strings of
        // its own to carry along.
        item.as_object()["reason"] = {{"$type", "app.bsky.feed.defs#reasonFuture"},
                                      {"n", i},
                                      {"by", item.at("post").at("author")},
                                      {"record", item.at("post").at("record")}};
        feed.push_back(std::move(item));
    }
    // Stays alive for the whole test as the independent original: the body is written from it, and
    // every kept member is compared with it.
    const json::value document = json::object{{"feed", feed}};
    const std::string body = json::serialize(document);
    // The return type is spelled out so that a reference into the document comes back; a deduced
    // type would copy the member at each call.
    const auto member = [&](std::size_t i) -> const json::value& { return document.at("feed").at(i).at("reason"); };
    std::vector<json::value> kept;
    {
        feed::FeedPage page_read;
        ASSERT_TRUE(read_in_one_pass(body, page_read));
        ASSERT_EQ(page_read.feed.size(), 2u);
        // Throws if the reason was decoded as some other alternative, which fails the test.
        const auto unknown = [&](std::size_t i) -> Unknown& { return std::get<Unknown>(*page_read.feed[i].reason); };
        // Three ways for a member to leave the page: copied from it, moved out of it, and moved
        // out of a copied post after the page's items were cleared. By the end of this block the
        // page and that post are gone, so anything still pointing into them would show in the
        // comparisons below.
        kept.push_back(unknown(0).value);
        kept.push_back(std::move(unknown(1).value));
        feed::FeedViewPost copy = page_read.feed[0];
        page_read.feed.clear();
        kept.push_back(std::move(std::get<Unknown>(*copy.reason).value));
    }
    EXPECT_EQ(kept[0], member(0));
    EXPECT_EQ(kept[1], member(1));
    // kept[2] went through a copy of the whole post while kept[0] was copied directly, and both
    // must give the same member.
    EXPECT_EQ(kept[2], kept[0]);
    json::object& grown = kept[0].as_object();
    // Adds 200 keys with 100 characters each, about 20,000 bytes of text, which forces the object
    // to allocate again many times after its page is gone.
    for (int i = 0; i < 200; ++i)
        grown["extra" + std::to_string(i)] = std::string(100, static_cast<char>('a' + i % 26));
    grown["n"] = "changed";
    // Exactly 200 more, because "n" was there before and is overwritten rather than added.
    EXPECT_EQ(grown.size(), member(0).as_object().size() + 200);
    // For i = 199 the remainder by 26 is 17, and the letter 17 places after 'a' is 'r'.
    EXPECT_EQ(grown["extra199"].as_string(), std::string(100, 'r'));
    EXPECT_EQ(grown["n"].as_string(), "changed");
    // This is the other copy of the member that was just changed; it must still match the
    // original, which shows that copies do not share what they hold.
    EXPECT_EQ(kept[2], member(0));

    // Copies made on several threads at once, from one member, are whole.
    const json::value& shared = kept[1];
    std::vector<std::thread> threads;
    // The threads count here instead of using expectations themselves: each adds one only if all
    // its 500 copies match, so 4 stands for 2,000 good copies.
    std::atomic<int> whole = 0;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            // All copies are held until the comparison, so many are alive at once in every thread,
            // and they are released while other threads may still be copying.
            std::vector<json::value> copies;
            for (int i = 0; i < 500; ++i) copies.push_back(shared);
            if (std::ranges::all_of(copies, [&](const json::value& c) { return c == shared; })) ++whole;
        });
    }
    // Must come before the count is read, and before the function returns, because the threads
    // refer to its local variables.
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(whole, 4);
    // Being copied from several threads must leave the source itself unchanged too.
    EXPECT_EQ(shared, member(1));
}

}  // namespace
