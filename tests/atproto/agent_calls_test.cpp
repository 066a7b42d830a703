// Typed calls: each goes out with its method, parameters, body and proxy,
// and its captured answer decodes.

#include "net_run.hpp"

#include <atproto/calls.hpp>

#include "fake_service/fake_service.hpp"
#include "fake_service/xrpc.hpp"

#include <boost/json/parse.hpp>
#include <gtest/gtest.h>
#include <httplib.h>

#include <functional>
#include <map>

namespace {

namespace bj = boost::json;
namespace lex = atproto::lexicon;
using atproto::Agent;
using atproto::Config;
using atproto::Error;
using atproto::Result;
using net_test::run;

// Only whether the answer decoded counts here; the decoded values are the lexicon's business.
template <typename T>
boost::asio::awaitable<Result<void>> decoded(boost::asio::awaitable<Result<T>> call) {
    // An awaitable can be moved but not copied, so the parameter is handed over to co_await.
    auto answer = co_await std::move(call);
    // The error travels on unchanged, so the test can print why a call failed.
    if (!answer) co_return std::unexpected(std::move(answer.error()));
    co_return Result<void>();
}

const std::string alice = "did:plc:gs2zlpvk4go3levyavdpnkby";
const std::string bob_post = "at://did:plc:gqen4jjaaq4sftxy3g3yi7sd/app.bsky.feed.post/3n4tkybzof22u";
// Defined ahead of convo_json, which embeds it; variables in one source file are initialized in
// the order they are written.
const std::string message_json =
    R"({"$type":"chat.bsky.convo.defs#messageView","id":"m1","rev":"r1","text":"hi",)"
    R"("sender":{"did":"did:plc:gqen4jjaaq4sftxy3g3yi7sd"},"sentAt":"2026-12-17T03:46:38.390Z"})";
const std::string convo_json = R"({"id":"c1","rev":"r1","members":[{"did":"did:plc:gqen4jjaaq4sftxy3g3yi7sd",)"
                               R"("handle":"bob.test"}],"lastMessage":)" +
                               message_json + R"(,"muted":false,"unreadCount":1})";

// One row of the table: how to make the call, what the service must then have received, and what
// it answers.
struct Case {
    std::string name;
    // The call gets its agent later, because the agent needs the address of a server that does not
    // exist yet when the table is built.
    std::function<boost::asio::awaitable<Result<void>>(Agent&)> call;
    std::string method;
    std::string nsid;
    // A multimap, as a list parameter repeats its name. Entries with the same name keep their
    // order, so comparing two of them also checks the order of the list.
    std::multimap<std::string, std::string> query;
    std::string proxy;   // "" = no proxy header
    // Compared as parsed JSON, so neither spacing nor the order of keys matters.
    std::string body;    // expected JSON input, "" = none
    std::string answer;  // served JSON
};

// The proxies of the services the client talks to by default.
const std::string chat_proxy = "did:web:api.bsky.chat#bsky_chat";

// Builds the table afresh. The calls that use the local strings capture them by value, because
// they run after this function has returned.
std::vector<Case> cases() {
    const std::string moderation_did = "did:plc:ar7c4by46qjdydhdevvrndac";
    const std::string chat = chat_proxy;
    // A labeler is addressed as its DID followed by the name of the service after a '#'.
    const std::string labeler = moderation_did + "#atproto_labeler";
    const auto fixture = net_test::service_fixture;
    const std::string feed_uri = "at://did:plc:gqen4jjaaq4sftxy3g3yi7sd/app.bsky.feed.generator/bobs-picks";
    const std::string list_uri = "at://did:plc:gs2zlpvk4go3levyavdpnkby/app.bsky.graph.list/3n4tkym6pqs2u";
    return {
        {"getFollows",
         [=](Agent& a) { return decoded(atproto::get_follows(a, {.actor = alice, .cursor = "c"})); },
         "GET",
         "app.bsky.graph.getFollows",
         {{"actor", alice}, {"cursor", "c"}},
         "",
         "",
         fixture("getFollows.json")},
        {"getLists",
         [=](Agent& a) { return decoded(atproto::get_lists(a, {.actor = alice})); },
         "GET",
         "app.bsky.graph.getLists",
         {{"actor", alice}},
         "",
         "",
         fixture("getLists.json")},
        {"getPreferences",
         [](Agent& a) { return decoded(atproto::get_preferences(a)); },
         "GET",
         "app.bsky.actor.getPreferences",
         {},
         "",
         "",
         fixture("getPreferences.json")},
        {"getFeedGenerators",
         [=](Agent& a) { return decoded(atproto::get_feed_generators(a, {.feeds = {feed_uri}})); },
         "GET",
         "app.bsky.feed.getFeedGenerators",
         {{"feeds", feed_uri}},
         "",
         "",
         fixture("getFeedGenerators.json")},
        {"getPosts",
         [=](Agent& a) { return decoded(atproto::get_posts(a, {.uris = {bob_post}})); },
         "GET",
         "app.bsky.feed.getPosts",
         {{"uris", bob_post}},
         "",
         "",
         fixture("getPosts.bob.json")},
        {"getTimeline",
         [](Agent& a) { return decoded(atproto::get_timeline(a, {.limit = 100, .cursor = "k"})); },
         "GET",
         "app.bsky.feed.getTimeline",
         {{"limit", "100"}, {"cursor", "k"}},
         "",
         "",
         fixture("getTimeline.json")},
        {"getFeed",
         [=](Agent& a) { return decoded(atproto::get_feed(a, {.feed = feed_uri, .limit = 100})); },
         "GET",
         "app.bsky.feed.getFeed",
         {{"feed", feed_uri}, {"limit", "100"}},
         "",
         "",
         fixture("getTimeline.page1.json")},
        {"getListFeed",
         [=](Agent& a) { return decoded(atproto::get_list_feed(a, {.list = list_uri})); },
         "GET",
         "app.bsky.feed.getListFeed",
         {{"list", list_uri}},
         "",
         "",
         fixture("getListFeed.json")},
        {"getAuthorFeed",
         [=](Agent& a) {
             // An explicit false has to appear in the query as includePins=false; leaving it out
             // would hand the choice to the service's default.
             return decoded(atproto::get_author_feed(
                 a, {.actor = alice, .limit = 40, .filter = "posts_and_author_threads", .include_pins = false}));
         },
         "GET",
         "app.bsky.feed.getAuthorFeed",
         {{"actor", alice}, {"limit", "40"}, {"filter", "posts_and_author_threads"}, {"includePins", "false"}},
         "",
         "",
         fixture("getAuthorFeed.posts_and_author_threads.json")},
        {"getServices",
         [=](Agent& a) { return decoded(atproto::get_services(a, {.dids = {moderation_did}, .detailed = true})); },
         "GET",
         "app.bsky.labeler.getServices",
         {{"dids", moderation_did}, {"detailed", "true"}},
         "",
         "",
         fixture("getServices.detailed.json")},
        {"getAgeAssuranceState",
         [](Agent& a) { return decoded(atproto::get_age_assurance_state(a)); },
         "GET",
         "app.bsky.unspecced.getAgeAssuranceState",
         {},
         "",
         "",
         fixture("getAgeAssuranceState.json")},
        {"createReport",
         [=](Agent& a) {
             // The caller fills in just the reason and the subject's uri and cid. The expected
             // body also holds the subject's $type, so encoding has to add it.
             return decoded(
                 atproto::call(a,
                               lex::moderation::CreateReport{.reason_type = "com.atproto.moderation.defs#reasonOther",
                                                             .subject = {.uri = bob_post, .cid = "bafy"}},
                               {.proxy = labeler}));
         },
         "POST",
         "com.atproto.moderation.createReport",
         {},
         labeler,
         R"({"reasonType":"com.atproto.moderation.defs#reasonOther",)"
         R"("subject":{"$type":"com.atproto.repo.strongRef","uri":")" +
             bob_post + R"(","cid":"bafy"}})",
         fixture("createReport.json")},
        {"listConvos",
         [=](Agent& a) {
             // The generic call derives method and name from the type of its argument. The proxy
             // goes in the options, since it becomes a header and not a parameter.
             return decoded(atproto::call(a, lex::convo::ListConvos{.limit = 100, .cursor = "x"}, {.proxy = chat}));
         },
         "GET",
         "chat.bsky.convo.listConvos",
         {{"limit", "100"}, {"cursor", "x"}},
         chat,
         "",
         R"({"convos":[)" + convo_json + "]}"},
        {"getConvo",
         [=](Agent& a) { return decoded(atproto::call(a, lex::convo::GetConvo{.convo_id = "c1"}, {.proxy = chat})); },
         "GET",
         "chat.bsky.convo.getConvo",
         {{"convoId", "c1"}},
         chat,
         "",
         R"({"convo":)" + convo_json + "}"},
        {"getConvoForMembers",
         [=](Agent& a) {
             // Two members must give two parameters of the same name in the given order, not one
             // joined value.
             return decoded(
                 atproto::call(a, lex::convo::GetConvoForMembers{.members = {alice, "did:plc:b"}}, {.proxy = chat}));
         },
         "GET",
         "chat.bsky.convo.getConvoForMembers",
         {{"members", alice}, {"members", "did:plc:b"}},
         chat,
         "",
         R"({"convo":)" + convo_json + "}"},
        {"getMessages",
         [=](Agent& a) {
             // No limit is set here and none is expected in the query: an unset optional parameter
             // is left out, not sent empty.
             return decoded(
                 atproto::call(a, lex::convo::GetMessages{.convo_id = "c1", .cursor = "m"}, {.proxy = chat}));
         },
         "GET",
         "chat.bsky.convo.getMessages",
         {{"convoId", "c1"}, {"cursor", "m"}},
         chat,
         "",
         R"({"messages":[)" + message_json + "]}"},
        {"sendMessage",
         [=](Agent& a) {
             // The expected message holds nothing but its text, so optional fields that are not
             // set must be missing from the body, not null.
             return decoded(atproto::call(a, lex::convo::SendMessage{.convo_id = "c1", .message = {.text = "hi"}},
                                          {.proxy = chat}));
         },
         "POST",
         "chat.bsky.convo.sendMessage",
         {},
         chat,
         R"({"convoId":"c1","message":{"text":"hi"}})",
         message_json},
        {"updateRead",
         [=](Agent& a) { return decoded(atproto::call(a, lex::convo::UpdateRead{.convo_id = "c1"}, {.proxy = chat})); },
         "POST",
         "chat.bsky.convo.updateRead",
         {},
         chat,
         R"({"convoId":"c1"})",
         R"({"convo":)" + convo_json + "}"},
    };
}

// Runs the whole table against one server. The handlers pile up there from case to case, which
// works because no two rows share an nsid.
TEST(TypedCalls, EachCallHasItsShapeAndDecodesItsAnswer) {
    fake_service::Server server;
    const atproto::Session session{.access_jwt = "acc", .did = alice, .handle = "alice.test", .refresh_jwt = "ref"};
    for (const auto& c : cases()) {
        SCOPED_TRACE(c.name);
        // The handler stays registered after this round of the loop, so it keeps its own copy of
        // the answer.
        const auto answer = [body = c.answer](const httplib::Request&, httplib::Response& res) {
            res.set_content(body, "application/json; charset=utf-8");
        };
        // Registered under the expected method alone, so a call sent with the other method does
        // not get this answer.
        if (c.method == "GET") {
            server.http().Get(fake_service::xrpc_path(c.nsid), answer);
        } else {
            server.http().Post(fake_service::xrpc_path(c.nsid), answer);
        }
        // Drops the requests of the earlier cases; the count of one below relies on it.
        server.clear_requests();
        // A new agent for each case, so no session or setting carries over from the one before.
        Agent agent(Config{.endpoint = server.url(), .session = session});
        auto result = run(c.call(agent));
        // The message after << is evaluated when the check fails and not otherwise, which matters
        // because error() may not be called on a result that holds a value.
        EXPECT_TRUE(result) << fmt::format("{}", result.error());
        const auto requests = server.requests();
        // ASSERT and not EXPECT: with no request recorded, requests[0] would be out of range. A
        // failure here ends the test, later cases included.
        ASSERT_EQ(requests.size(), 1u);
        const auto& r = requests[0];
        EXPECT_EQ(r.method, c.method);
        EXPECT_EQ(r.path, "/xrpc/" + c.nsid);
        EXPECT_EQ(r.query, c.query);
        // For rows without a proxy this compares with an empty string, so an unexpected proxy
        // header fails the case too.
        EXPECT_EQ(r.header("atproto-proxy"), c.proxy);
        EXPECT_EQ(r.header("authorization"), "Bearer acc");
        // An empty string is not valid JSON and would make the parser throw, so a missing body is
        // compared as text.
        if (c.body.empty()) {
            EXPECT_EQ(r.body, "");
        } else {
            EXPECT_EQ(bj::parse(r.body), bj::parse(c.body));
        }
    }
}

// Covers two ways to fail: a successful status whose JSON does not fit the type, and an error
// status whose body names the error.
TEST(TypedCalls, AnswersOfTheWrongShapeAndErrorAnswersAreErrors) {
    fake_service::Server server;
    server.http().Get(
        fake_service::xrpc_path("app.bsky.feed.getTimeline"),
        [](const httplib::Request&, httplib::Response& res) { res.set_content(R"({"feed":5})", "application/json"); });
    server.http().Get(fake_service::xrpc_path("chat.bsky.convo.listConvos"), [](const httplib::Request&,
                                                                                httplib::Response& res) {
        // The status and both body fields must come back unchanged in the error checked at the
        // end.
        res.status = 501;
        res.set_content(R"({"error":"MethodNotImplemented","message":"Method Not Implemented"})", "application/json");
    });
    // Without a session, since neither handler looks at the authorization.
    Agent agent(Config{.endpoint = server.url()});
    auto timeline = run(atproto::get_timeline(agent, {}));
    // ASSERT stops the test if the call succeeded, because error() on the next line needs a failed
    // result.
    ASSERT_FALSE(timeline);
    EXPECT_EQ(timeline.error().kind, Error::Kind::Decode);
    auto convos = run(atproto::call(agent, lex::convo::ListConvos{}, {.proxy = chat_proxy}));
    ASSERT_FALSE(convos);
    // Compares the whole error: kind, status, code and message.
    EXPECT_EQ(convos.error(), (Error{Error::Kind::Http, 501, "MethodNotImplemented", "Method Not Implemented"}));
}

}  // namespace
