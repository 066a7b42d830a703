// Answers read straight from their body: whatever the body, `decode` gives
// what it gives for the parsed document of the body written compactly (the
// value, every field of it, the error, the log lines): whitespace, escapes,
// keys given twice and the order of members change nothing. Values kept as
// they came outlive the body and read back as what the document holds.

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

#include <algorithm>
#include <atomic>
#include <cmath>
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

std::string file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The body's parsed document, written compactly.
std::string as_document(std::string_view body) { return RawValue(json::parse(body)).text().data(); }

struct Outcome {
    std::optional<std::string> error;
    std::vector<logging::CaptureSink::Record> lines;
};

template <typename T>
Result<T> decode_logged(std::string_view body, Outcome& outcome) {
    logging::ScopedCapture capture;
    Result<T> result = decode<T>(body);
    outcome = {result ? std::nullopt : std::optional(result.error().message), capture.sink().records()};
    return result;
}

// `body` (valid JSON) reads as its document does; returns whether it decodes.
template <typename T>
bool expect_as_document(std::string_view body) {
    Outcome expected_outcome, outcome;
    const std::string document = as_document(body);
    const Result<T> expected = decode_logged<T>(document, expected_outcome);
    const Result<T> decoded = decode_logged<T>(body, outcome);
    EXPECT_EQ(outcome.error, expected_outcome.error);
    EXPECT_EQ(outcome.lines, expected_outcome.lines);
    if (decoded && expected) {
        EXPECT_TRUE(*decoded == *expected);
    }
    return decoded.has_value();
}

template <typename... Ts>
void expect_all_as_document(std::string_view body) {
    (expect_as_document<Ts>(body), ...);
}

// Every captured answer, read as each answer the client reads: the feed
// pages and post lists decode, and every answer reads as its document.
TEST(LexiconBody, CapturedAnswersReadAsTheirDocument) {
    std::vector<std::filesystem::path> dirs{std::filesystem::path(QUEV_TEST_FIXTURES) / "service"};
    const auto shared =
        std::filesystem::path(QUEV_TEST_FIXTURES) / ".." / ".." / ".." / "shared" / "fixtures" / "service";
    if (std::filesystem::exists(shared)) dirs.push_back(shared);
    int pages = 0, post_lists = 0;
    for (const auto& dir : dirs) {
        for (const auto& entry : std::filesystem::directory_iterator(dir)) {
            if (entry.path().extension() != ".json") continue;
            const std::string name = entry.path().filename().string();
            SCOPED_TRACE(entry.path().string());
            const std::string body = file(entry.path());
            const bool page = expect_as_document<feed::FeedPage>(body);
            const bool posts = expect_as_document<feed::GetPostsOutput>(body);
            expect_all_as_document<feed::GetFeedGeneratorsOutput, graph::GetFollowsOutput, graph::GetListsOutput,
                                   actor::GetPreferencesOutput, labeler::GetServicesOutput, convo::ListConvosOutput,
                                   convo::ConvoOutput, convo::GetMessagesOutput, convo::MessageView,
                                   repo::CreateRecordOutput, repo::DeleteRecordOutput, moderation::CreateReportOutput,
                                   unspecced::AgeAssuranceState>(body);
            if (name.starts_with("getTimeline") || name.starts_with("getAuthorFeed") ||
                name.starts_with("getListFeed")) {
                pages += page;
            }
            if (name.starts_with("getPosts")) {
                EXPECT_TRUE(posts);
                ++post_lists;
            }
        }
    }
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

std::string replaced(std::string body, std::string_view from, std::string_view to) {
    const auto at = body.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) body.replace(at, from.size(), to);
    return body;
}

// Valid bodies read as their document; the others fail as invalid JSON.
TEST(LexiconBody, EditedPagesReadAsTheirDocument) {
    struct Case {
        const char* name;
        std::string body;
        int items;  // the page keeps of its three; -1: the page fails
    };
    const std::string long_text = [] {
        std::string text;
        for (int i = 0; i < 3000; ++i) text += "ab\\\"c\\n\\u00e9";
        return text;
    }();
    const std::string deep = std::string(70, '[') + std::string(70, ']');
    const std::vector<Case> cases{
        {"as the service writes it", page, 3},
        {"unknown members",
         replaced(replaced(page, R"("handle":"a.test")", R"("handle":"a.test","pronouns":{"a":[1]})"),
                  R"("cursor":"c1")", R"("cursor":"c1","extra":[{"$type":"x"}])"),
         3},
        {"a $type in a view that has none",
         replaced(page, R"("did":"did:plc:a",)",
                  R"("$type":"app.bsky.actor.defs#profileViewBasic","did":"did:plc:a",)"),
         3},
        {"optional counts absent", replaced(page, R"("replyCount":1,)", ""), 3},
        {"no cursor", replaced(page, R"(,"cursor":"c1")", ""), 3},
        {"no viewer", replaced(page, R"("viewer":{"like":"at://l","threadMuted":false},)", ""), 3},
        {"optional null", replaced(page, R"("displayName":"A")", R"("displayName":null)"), 3},
        {"lenient null", replaced(page, R"("avatar":"https://x/a.jpg")", R"("avatar":null)"), 3},
        {"escapes", replaced(page, R"("text":"hi")", R"("text":"h\"i\n\u00e9\ud83d\ude00\/")"), 3},
        {"escaped key", replaced(page, R"("handle":"a.test")", R"("h\u0061ndle":"a.test")"), 3},
        {"long escaped text", replaced(page, R"("text":"hi")", R"("text":")" + long_text + "\""), 3},
        {"long escaped string in a field", replaced(page, R"("uri":"at://r")", R"("uri":")" + long_text + "\""), 3},
        {"whitespace around", " \n\t" + page + "\n ", 3},
        {"no items", R"({"feed":[]})", 0},
        {"empty union member", replaced(page, R"({"$type":"app.bsky.feed.defs#reasonPin"})", "{}"), 3},
        {"$type after other members",
         replaced(page, R"({"$type":"app.bsky.feed.defs#notFoundPost","uri":"at://r")",
                  R"({"uri":"at://r","$type":"app.bsky.feed.defs#notFoundPost")"),
         3},
        {"$type not a string", replaced(page, R"({"$type":"app.bsky.feed.defs#reasonPin"})", R"({"$type":5})"), 3},
        {"required null", replaced(page, R"("cid":"bafy1")", R"("cid":null)"), 2},
        {"required missing", replaced(page, R"("cid":"bafy1",)", ""), 2},
        {"required of the wrong type", replaced(page, R"("handle":"a.test")", R"("handle":7)"), 2},
        {"optional of the wrong type", replaced(page, R"("likeCount":3)", R"("likeCount":"3")"), 2},
        {"lenient of the wrong type", replaced(page, R"("avatar":"https://x/a.jpg")", R"("avatar":5)"), 3},
        {"lenient date that does not parse",
         replaced(page, R"("createdAt":"2024-01-01T00:00:00Z"},)", R"("createdAt":"yesterday"},)"), 3},
        {"required date that does not parse",
         replaced(page, R"("indexedAt":"2024-01-01T00:00:01Z")", R"("indexedAt":"2024-13-01T00:00:01Z")"), 2},
        {"a label that does not decode", replaced(page, R"("uri":"did:plc:a")", R"("uri":1)"), 3},
        {"count beyond 64 bits signed", replaced(page, R"("likeCount":3)", R"("likeCount":9223372036854775808)"), 2},
        {"count with a fraction", replaced(page, R"("likeCount":3)", R"("likeCount":3.0)"), 2},
        {"null record",
         replaced(page, R"("record":{"text":"pinned","createdAt":"2024-01-02T00:00:00Z"})", R"("record":null)"), 3},
        {"field given twice",
         replaced(page, R"("uri":"at://did:plc:a/app.bsky.feed.post/1")",
                  R"("uri":"at://x","uri":"at://did:plc:a/app.bsky.feed.post/1")"),
         3},
        {"$type twice",
         replaced(page, R"("$type":"app.bsky.feed.defs#reasonPin")",
                  R"("$type":"app.bsky.feed.defs#reasonPin","$type":"app.bsky.feed.defs#reasonRepost")"),
         2},
        {"$type twice in an unknown member",
         replaced(page, R"("x":[1,{"y":null}])", R"("x":[1,{"y":null}],"$type":"app.bsky.feed.defs#reasonPin")"), 3},
        {"union member not an object", replaced(page, R"({"$type":"app.bsky.feed.defs#reasonPin"})", "[1]"), 2},
        {"items not objects", R"({"feed":[1,"two",null]})", 0},
        {"feed not a list", R"({"feed":{}})", -1},
        {"not an object", "[]", -1},
        {"empty body", "", -1},
        {"truncated", page.substr(0, page.size() / 2), -1},
        {"trailing data", page + "x", -1},
        {"two documents", page + page, -1},
        {"invalid UTF-8", replaced(page, R"("text":"hi")", "\"text\":\"h\xff\""), -1},
        {"nested too deep", replaced(page, R"("s":"\u00e9")", "\"s\":" + deep), -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        json::error_code ec;
        json::parse(c.body, ec);
        if (!ec) expect_as_document<feed::FeedPage>(c.body);
        logging::ScopedCapture quiet;
        const auto page = decode<feed::FeedPage>(c.body);
        EXPECT_EQ(page ? static_cast<int>(page->feed.size()) : -1, c.items);
        if (ec) {
            ASSERT_FALSE(page);
            EXPECT_TRUE(page.error().message.starts_with("invalid JSON")) << page.error().message;
        }
    }
}

// Many items taken from a captured timeline, as the benchmarks read them, and
// a list of posts.
TEST(LexiconBody, LongPagesReadAsTheirDocument) {
    const json::value captured =
        json::parse(file(std::filesystem::path(QUEV_TEST_FIXTURES) / "service" / "getTimeline.json"));
    const json::array& source = captured.at("feed").as_array();
    json::array feed, posts;
    for (std::size_t i = 0; i < 300; ++i) {
        json::value item = source[i % source.size()];
        item.at("post").at("record").at("text") = "post number " + std::to_string(i);
        posts.push_back(item.at("post"));
        feed.push_back(std::move(item));
    }
    EXPECT_TRUE(expect_as_document<feed::FeedPage>(json::serialize(json::object{{"feed", feed}, {"cursor", "next"}})));
    EXPECT_TRUE(expect_as_document<feed::GetPostsOutput>(json::serialize(json::object{{"posts", posts}})));
    const auto decoded = decode<feed::FeedPage>(json::serialize(json::object{{"feed", feed}}));
    ASSERT_TRUE(decoded);
    ASSERT_EQ(decoded->feed.size(), 300u);
    // Each record was read as a post along with its view, as its text reads.
    for (std::size_t i = 0; i < 300; ++i) {
        const auto& post = decoded->feed[i].post;
        ASSERT_TRUE(post.record_read.post) << i;
        EXPECT_EQ(post.record_read.post->text, "post number " + std::to_string(i));
        EXPECT_EQ(*post.record_read.post, *decode<feed::PostRecord>(post.record.text())) << i;
    }
}

// A post's record is kept as compact text, written as its document would
// be, whatever escapes, numbers and repeated keys it came with, and reads
// back as the same value once the page is gone.
TEST(LexiconBody, RecordsAreKeptAsCompactText) {
    const std::string timeline = file(std::filesystem::path(QUEV_TEST_FIXTURES) / "service" / "getTimeline.json");
    const std::vector<std::string> bodies{
        timeline,
        page,
        replaced(page, R"("text":"hi")", R"("text":"h\"i\n\t\u0001\\ \u00e9\ud83d\ude00\/ é")"),
        replaced(page, R"("s":"\u00e9")",
                 R"("s\n":[[],{},-0,0.25,-1e-7,1E2,9223372036854775807,-9223372036854775808])"),
        // A key given twice, at the top and further in: once, with its last value.
        replaced(replaced(page, R"("text":"pinned")", R"("text":"first","text":"pinned")"), R"("s":"\u00e9")",
                 R"("s":{"a":1,"b":2,"a":[3]})"),
        // ... and in a larger object inside a list.
        replaced(page, R"("s":"\u00e9")", R"("s":[0,{"a":1,"b":2,"c":3,"d":4,"e":5,"f":6,"g":7,"h":8,"i":9,"b":[2]}])"),
    };
    for (const auto& body : bodies) {
        SCOPED_TRACE(body.substr(0, 200));
        const json::value document = json::parse(body);
        std::vector<RawValue> kept;
        {
            auto decoded = decode<feed::FeedPage>(body);
            ASSERT_TRUE(decoded) << decoded.error().message;
            const feed::FeedPage& page_read = *decoded;
            ASSERT_EQ(page_read.feed.size(), document.at("feed").as_array().size());
            for (std::size_t i = 0; i < page_read.feed.size(); ++i) {
                const json::value& record = document.at("feed").at(i).at("post").at("record");
                EXPECT_EQ(page_read.feed[i].post.record.text(), RawValue(record).text()) << i;
                if (body == timeline) {
                    EXPECT_EQ(page_read.feed[i].post.record.text(), json::serialize(record));
                }
                kept.push_back(page_read.feed[i].post.record);
            }
        }
        for (std::size_t i = 0; i < kept.size(); ++i) {
            EXPECT_EQ(kept[i].value(), document.at("feed").at(i).at("post").at("record")) << i;
        }
    }

    // The repeated text counts with its last value, in the record read as a post too.
    const auto repeated = decode<feed::FeedPage>(bodies.back());
    ASSERT_TRUE(repeated);
    EXPECT_EQ(repeated->feed[1].post.record.text(), R"({"text":"pinned","createdAt":"2024-01-02T00:00:00Z"})");
    EXPECT_EQ(repeated->feed[1].post.post_record()->text, "pinned");

    // Written from a parsed document the record is the same text, and
    // equal records are equal however they are written.
    const json::value record = json::parse(R"({"text":"\u00e9","n":[1.5,2]})");
    EXPECT_EQ(RawValue(record).text(), json::serialize(record));
    EXPECT_EQ(RawValue(record), RawValue::from_text(R"({ "text" : "é", "n" : [ 15e-1, 2 ] })"));
    EXPECT_NE(RawValue(record), RawValue::from_text(R"({"text":"é","n":[1.5,2.0]})"));
    EXPECT_EQ(RawValue().text(), "null");
    // A number beyond a double's range reads back as the infinite one it was read as.
    const json::value huge = json::parse("[1e400,-1e400]");
    EXPECT_EQ(RawValue(huge).text(), "[1e99999,-1e99999]");
    EXPECT_EQ(RawValue(huge).value(), huge);
    EXPECT_EQ(RawValue(), RawValue(json::value()));
}

// A number the parser cannot hold as written, in a post's record: a zero
// with a huge exponent is zero and one too large is infinite; the record is
// written so that it reads back, and the post still reads as one.
TEST(LexiconBody, RecordsWithOutlandishNumbersReadBack) {
    struct Case {
        const char* number;
        const char* written;
        double value;
    };
    const std::vector<Case> cases{
        {"0e999", "0E0", 0.0},          {"-0.000e+99999", "0E0", 0.0},
        {"1e400", "1e99999", HUGE_VAL}, {"-1e400", "-1e99999", -HUGE_VAL},
        {"1e-400", "0E0", 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        const std::string record =
            std::string(R"({"text":"t","createdAt":"2024-01-02T00:00:00Z","n":)") + c.number + "}";
        const std::string written =
            std::string(R"({"text":"t","createdAt":"2024-01-02T00:00:00Z","n":)") + c.written + "}";
        const auto decoded =
            decode<feed::FeedPage>(replaced(page, R"({"text":"pinned","createdAt":"2024-01-02T00:00:00Z"})", record));
        ASSERT_TRUE(decoded);
        ASSERT_EQ(decoded->feed.size(), 3u);
        const auto& post = decoded->feed[1].post;
        EXPECT_EQ(post.record.text(), written);
        EXPECT_EQ(RawValue(json::parse(record)).text(), written);
        EXPECT_EQ(post.record.value().at("n").as_double(), c.value);
        // Read again from its text, as a view put together by hand is.
        feed::PostView by_hand = post;
        by_hand.record_read = {};
        ASSERT_TRUE(by_hand.post_record());
        EXPECT_EQ(by_hand.post_record()->text, "t");
    }
}

// A union member of a kind this client does not know is kept in memory of
// its own: copies and moves of it outlive the page and every other member,
// it can still be changed and grow well past what it held, and threads may
// copy it at once.
TEST(LexiconBody, UnknownMembersOutliveTheirPage) {
    const json::value timeline =
        json::parse(file(std::filesystem::path(QUEV_TEST_FIXTURES) / "service" / "getTimeline.json"));
    json::array feed;
    for (int i = 0; i < 2; ++i) {
        json::value item = timeline.at("feed").at(i);
        item.as_object()["reason"] = {{"$type", "app.bsky.feed.defs#reasonFuture"},
                                      {"n", i},
                                      {"by", item.at("post").at("author")},
                                      {"record", item.at("post").at("record")}};
        feed.push_back(std::move(item));
    }
    const json::value document = json::object{{"feed", feed}};
    const std::string body = json::serialize(document);
    const auto member = [&](std::size_t i) -> const json::value& { return document.at("feed").at(i).at("reason"); };
    std::vector<json::value> kept;
    {
        auto decoded = decode<feed::FeedPage>(body);
        ASSERT_TRUE(decoded);
        feed::FeedPage& page_read = *decoded;
        ASSERT_EQ(page_read.feed.size(), 2u);
        const auto unknown = [&](std::size_t i) -> Unknown& { return std::get<Unknown>(*page_read.feed[i].reason); };
        kept.push_back(unknown(0).value);
        kept.push_back(std::move(unknown(1).value));
        feed::FeedViewPost copy = page_read.feed[0];
        page_read.feed.clear();
        kept.push_back(std::move(std::get<Unknown>(*copy.reason).value));
    }
    EXPECT_EQ(kept[0], member(0));
    EXPECT_EQ(kept[1], member(1));
    EXPECT_EQ(kept[2], kept[0]);
    json::object& grown = kept[0].as_object();
    for (int i = 0; i < 200; ++i)
        grown["extra" + std::to_string(i)] = std::string(100, static_cast<char>('a' + i % 26));
    grown["n"] = "changed";
    EXPECT_EQ(grown.size(), member(0).as_object().size() + 200);
    EXPECT_EQ(grown["extra199"].as_string(), std::string(100, 'r'));
    EXPECT_EQ(grown["n"].as_string(), "changed");
    EXPECT_EQ(kept[2], member(0));

    // Copies made on several threads at once, from one member, are whole.
    const json::value& shared = kept[1];
    std::vector<std::thread> threads;
    std::atomic<int> whole = 0;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            std::vector<json::value> copies;
            for (int i = 0; i < 500; ++i) copies.push_back(shared);
            if (std::ranges::all_of(copies, [&](const json::value& c) { return c == shared; })) ++whole;
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(whole, 4);
    EXPECT_EQ(shared, member(1));
}

}  // namespace
