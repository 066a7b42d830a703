// XRPC calls through the agent against the fake service on 127.0.0.1.

#include "net_run.hpp"

#include <atproto/agent.hpp>

#include "fake_service/fake_service.hpp"
#include "fake_service/records.hpp"
#include "fake_service/sessions.hpp"
#include "fake_service/xrpc.hpp"

#include <boost/json/parse.hpp>
#include <gtest/gtest.h>
#include <httplib.h>

#include <functional>
#include <map>

namespace {

namespace bj = boost::json;
using atproto::Agent;
using atproto::Config;
using atproto::Error;
using atproto::Session;
using net_test::run;

// The captured createSession answer has to carry this same DID, as the login test compares the
// two.
const std::string alice_did = "did:plc:gs2zlpvk4go3levyavdpnkby";

// Takes the tokens from the caller, so a test can use issued ones as well as ones the service does
// not know.
Session session_with(const fake_service::Tokens& tokens) {
    return Session{
        .access_jwt = tokens.access_jwt, .did = alice_did, .handle = "alice.test", .refresh_jwt = tokens.refresh_jwt};
}

// A fake service with alice's account and one authenticated query that
// answers {"feed": []}.
struct Service {
    // The order of these members matters: sessions is built on the server and records on both, so
    // they must come after it and are destroyed before it.
    fake_service::Server server;
    fake_service::Sessions sessions{server};
    fake_service::Records records{server, sessions};

    // The handler captures this, so a Service has to stay where it was built: a copy or a moved
    // object would leave the handler pointing at the old one.
    Service() {
        sessions.add_account({alice_did, "alice.test", "correct horse battery", "alice@example.com"});
        server.http().Get(fake_service::xrpc_path("app.bsky.feed.getTimeline"),
                          [this](const httplib::Request& req, httplib::Response& res) {
                              // When the token is refused the handler adds nothing, so the answer
                              // is what authorize left in the response.
                              if (sessions.authorize(req, res))
                                  fake_service::reply_json(res, bj::object{{"feed", bj::array{}}});
                          });
    }

    // An agent holding a fresh session of alice's.
    std::shared_ptr<Agent> signed_in_agent() {
        // Issues new tokens at each call, so a test that wants them expired has to expire them
        // after this.
        return std::make_shared<Agent>(
            Config{.endpoint = server.url(), .session = session_with(sessions.issue(alice_did))});
    }

    // Keeps the order in which the server lists its requests; the refresh tests compare it as a
    // sequence.
    std::vector<std::string> paths() const {
        std::vector<std::string> out;
        for (const auto& r : server.requests()) out.push_back(r.path);
        return out;
    }
};

const std::string timeline = "/xrpc/app.bsky.feed.getTimeline";
const std::string refresh = "/xrpc/com.atproto.server.refreshSession";

// Checks what goes over the wire for plain queries and procedures: path, query, headers and body.
// The answers hold no information here, so an empty object serves for all of them.
TEST(AgentRequests, EveryCallHasTheExpectedShape) {
    fake_service::Server server;
    const auto answer_empty = [](const httplib::Request&, httplib::Response& res) {
        fake_service::reply_json(res, bj::object{});
    };
    // Matches whatever method name is asked for, so a wrong path shows up in the comparison of
    // paths and not as a failed call.
    server.http().Get(R"(/xrpc/.*)", answer_empty);
    server.http().Post(R"(/xrpc/.*)", answer_empty);

    const Session session{.access_jwt = "acc", .did = alice_did, .handle = "alice.test", .refresh_jwt = "ref"};
    struct Case {
        std::string name;
        Config config;
        std::function<boost::asio::awaitable<atproto::Result<bj::value>>(Agent&)> call;
        std::string method;
        std::string path;
        std::multimap<std::string, std::string> query;
        // Just the headers listed are checked, so a case names those it is about.
        std::map<std::string, std::string> headers;  // "" = must be absent
        std::string body;                            // JSON, or "" for none
    };
    // The expected paths start with a single slash, so the agent has to join the two parts without
    // doubling it.
    const Config plain{.endpoint = server.url() + "/", .session = session};  // a trailing slash is harmless
    Config with_headers = plain;
    // Two labelers have to end up in one header, joined by a comma and a space, with the ;redact
    // parameter kept.
    with_headers.labelers_header = {{"did:plc:ar7c4by46qjdydhdevvrndac", "did:plc:other;redact"}};
    with_headers.proxy_header = "did:web:configured#svc";

    const std::vector<Case> cases = {
        {"query with repeated and escaped parameters",
         plain,
         [](Agent& a) {
             // The second value has a space, '&', '=', '/' and a letter outside ASCII, and must
             // read the same after decoding. The pair with an empty name is missing from the
             // expected query, so the agent has to drop it.
             return a.query("app.bsky.feed.getPosts",
                            {{"uris", "at://did:plc:x/app.bsky.feed.post/1"}, {"uris", "a b&c=d/é"}, {"", "unnamed"}});
         },
         "GET",
         "/xrpc/app.bsky.feed.getPosts",
         {{"uris", "at://did:plc:x/app.bsky.feed.post/1"}, {"uris", "a b&c=d/é"}},
         {{"authorization", "Bearer acc"}, {"atproto-proxy", ""}, {"atproto-accept-labelers", ""}},
         ""},
        {"query through a service proxy",
         plain,
         [](Agent& a) {
             return a.query("chat.bsky.convo.getConvo", {{"convoId", "c1"}},
                            {.proxy = "did:web:api.bsky.chat#bsky_chat"});
         },
         "GET",
         "/xrpc/chat.bsky.convo.getConvo",
         {{"convoId", "c1"}},
         {{"atproto-proxy", "did:web:api.bsky.chat#bsky_chat"}},
         ""},
        {"procedure with a JSON body",
         plain,
         [](Agent& a) {
             // The quotes inside the text check that the body is encoded as JSON and not pasted
             // together.
             return a.procedure("chat.bsky.convo.sendMessage",
                                bj::object{{"convoId", "c1"}, {"message", bj::object{{"text", "hi \"you\""}}}},
                                {.proxy = "did:web:api.bsky.chat#bsky_chat"});
         },
         "POST",
         "/xrpc/chat.bsky.convo.sendMessage",
         {},
         {{"content-type", "application/json"},
          {"authorization", "Bearer acc"},
          {"atproto-proxy", "did:web:api.bsky.chat#bsky_chat"}},
         R"({"convoId":"c1","message":{"text":"hi \"you\""}})"},
        {"procedure without input sends no body",
         plain,
         [](Agent& a) { return a.procedure("com.example.noInput", nullptr); },
         "POST",
         "/xrpc/com.example.noInput",
         {},
         {{"content-type", ""}, {"content-length", "0"}},
         ""},
        {"configured labelers and proxy headers",
         with_headers,
         [](Agent& a) { return a.query("app.bsky.actor.getPreferences", {}); },
         "GET",
         "/xrpc/app.bsky.actor.getPreferences",
         {},
         {{"atproto-accept-labelers", "did:plc:ar7c4by46qjdydhdevvrndac, did:plc:other;redact"},
          {"atproto-proxy", "did:web:configured#svc"}},
         ""},
        {"a per-call proxy wins over the configured one",
         with_headers,
         [](Agent& a) {
             // with_headers already names a proxy, so this value has to replace it. The empty
             // object is still sent as {}, unlike the null input above, which sends no body.
             return a.procedure("com.atproto.moderation.createReport", bj::object{},
                                {.proxy = "did:plc:ar7c4by46qjdydhdevvrndac#atproto_labeler"});
         },
         "POST",
         "/xrpc/com.atproto.moderation.createReport",
         {},
         {{"atproto-proxy", "did:plc:ar7c4by46qjdydhdevvrndac#atproto_labeler"}},
         "{}"},
        {"no session, no authorization",
         Config{.endpoint = server.url()},
         [](Agent& a) { return a.query("app.bsky.unspecced.getAgeAssuranceState", {}); },
         "GET",
         "/xrpc/app.bsky.unspecced.getAgeAssuranceState",
         {},
         {{"authorization", ""}},
         ""},
    };

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Leaves the list empty for this case, so that the one request expected below is its own.
        server.clear_requests();
        Agent agent(c.config);
        auto answer = run(c.call(agent));
        // Ends the test on a failed call; the error text is built in that case alone, as error()
        // needs a failed result.
        ASSERT_TRUE(answer) << fmt::format("{}", answer.error());
        const auto requests = server.requests();
        ASSERT_EQ(requests.size(), 1u);
        const auto& r = requests[0];
        EXPECT_EQ(r.method, c.method);
        EXPECT_EQ(r.path, c.path);
        EXPECT_EQ(r.query, c.query);
        // Looking up an absent header gives an empty string, so one comparison covers both present
        // and forbidden headers.
        for (const auto& [name, value] : c.headers) {
            EXPECT_EQ(r.header(name), value) << name;
        }
        if (c.body.empty()) {
            // The parser would throw on empty input, so a missing body is compared as text.
            EXPECT_EQ(r.body, "");
        } else {
            EXPECT_EQ(bj::parse(r.body), bj::parse(c.body));
        }
    }
}

// Pins down how a status and body become a result, through answers that are well formed, empty,
// oddly typed or not JSON.
TEST(AgentRequests, AnswersAndErrorBodiesDecodeIntoValuesOrErrors) {
    fake_service::Server server;
    struct Case {
        std::string name;
        int status;
        std::string content_type;
        std::string body;
        // The whole result, value or error, so one comparison serves both outcomes.
        atproto::Result<bj::value> expected;
    };
    // Returns the unexpected part by itself, which converts to the Result of the table row.
    const auto http_error = [](int status, std::string error, std::string message) {
        return std::unexpected(Error{Error::Kind::Http, status, std::move(error), std::move(message)});
    };
    // The rows set these rules: an empty successful answer is null; error fields that are not
    // strings count as empty; a body that is no JSON object becomes the message itself; an empty
    // body gives "HTTP status 500"; and a body of 4000 characters is cut to 512.
    const std::vector<Case> cases = {
        {"JSON answer", 200, "application/json", R"({"status":"unknown"})",
         bj::value(bj::object{{"status", "unknown"}})},
        {"empty answer", 200, "", "", bj::value(nullptr)},
        {"captured wrong password", 401, "application/json",
         net_test::service_fixture("createSession.wrong-password.json"),
         http_error(401, "AuthenticationRequired", "Invalid identifier or password")},
        {"captured missing token", 401, "application/json", net_test::service_fixture("getTimeline.no-token.json"),
         http_error(401, "AuthMissing", "Authentication Required")},
        {"error without message", 400, "application/json", R"({"error":"InvalidRequest"})",
         http_error(400, "InvalidRequest", "")},
        {"error fields of other types", 400, "application/json", R"({"error":5,"message":["x"]})",
         http_error(400, "", "")},
        {"not JSON error body", 502, "text/html", "<html>Bad Gateway</html>",
         http_error(502, "", "<html>Bad Gateway</html>")},
        {"empty error body", 500, "", "", http_error(500, "", "HTTP status 500")},
        {"JSON error body that is no object", 404, "application/json", "[1]", http_error(404, "", "[1]")},
        {"long error body is shortened", 500, "text/plain", std::string(4000, 'e'),
         http_error(500, "", std::string(512, 'e'))},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.name);
        // A path of its own for each row, com.example.case0 and so on, because the handlers of
        // earlier rows stay registered.
        server.http().Get(fake_service::xrpc_path("com.example.case" + std::to_string(i)),
                          [c](const httplib::Request&, httplib::Response& res) {
                              res.status = c.status;
                              // Without a body no content type is set either, so the agent meets a
                              // truly bare answer.
                              if (!c.body.empty()) res.set_content(c.body, c.content_type);
                          });
        Agent agent(Config{.endpoint = server.url()});
        EXPECT_EQ(run(agent.query("com.example.case" + std::to_string(i), {})), c.expected);
    }
}

// The service reports success here, so the fault lies in the body alone and the kind must be
// Decode, not Http.
TEST(AgentRequests, MalformedSuccessfulAnswersAreDecodeErrorsNotCrashes) {
    fake_service::Server server;
    // In order: no JSON at all, an object cut off, text after a complete value, bytes that are not
    // UTF-8 within a string, and 65 nested arrays. Together with the next test, which needs 60
    // nested objects to decode, the last one brackets the depth limit.
    const std::vector<std::string> bodies = {"not json", "{\"a\":", "{\"a\":1} trailing",
                                             std::string("{\"t\":\"\xff\xfe\"}"),
                                             std::string(65, '[') + std::string(65, ']')};
    for (std::size_t i = 0; i < bodies.size(); ++i) {
        SCOPED_TRACE(i);
        server.http().Get(fake_service::xrpc_path("com.example.bad" + std::to_string(i)),
                          [body = bodies[i]](const httplib::Request&, httplib::Response& res) {
                              res.set_content(body, "application/json");
                          });
        Agent agent(Config{.endpoint = server.url()});
        auto answer = run(agent.query("com.example.bad" + std::to_string(i), {}));
        ASSERT_FALSE(answer);
        EXPECT_EQ(answer.error().kind, Error::Kind::Decode);
    }
}

// The counterpart of the 65 arrays above: long reply chains nest this way and must not hit the
// depth limit.
TEST(AgentRequests, DeeplyNestedAnswersDecode) {
    fake_service::Server server;
    std::string body = "1";
    // Wraps from the inside out: 1, then {"parent":1}, then {"parent":{"parent":1}}, up to 60
    // levels.
    for (int i = 0; i < 60; ++i) body = R"({"parent":)" + body + "}";
    server.http().Get(
        fake_service::xrpc_path("com.example.deep"),
        [&](const httplib::Request&, httplib::Response& res) { res.set_content(body, "application/json"); });
    Agent agent(Config{.endpoint = server.url()});
    auto answer = run(agent.query("com.example.deep", {}));
    ASSERT_TRUE(answer) << fmt::format("{}", answer.error());
}

// Holds an exponent beyond the range of a double and integers beyond 64 bits. The test leaves open
// whether these decode, but the outcome must be one of the two below.
TEST(AgentRequests, HugeNumbersDoNotBreakDecoding) {
    fake_service::Server server;
    server.http().Get(fake_service::xrpc_path("com.example.huge"), [](const httplib::Request&, httplib::Response& res) {
        res.set_content(R"({"a":1e999999,"b":123456789012345678901234567890,"c":-99999999999999999999})",
                        "application/json");
    });
    Agent agent(Config{.endpoint = server.url()});
    auto answer = run(agent.query("com.example.huge", {}));
    // Either the values arrive as numbers of some kind, or the answer is refused as a whole with a
    // Decode error; a string or null in their place fails.
    if (answer) {
        for (const auto& entry : answer->as_object()) EXPECT_TRUE(entry.value().is_number()) << entry.key();
    } else {
        EXPECT_EQ(answer.error().kind, Error::Kind::Decode);
    }
}

TEST(AgentRequests, AnUnreachableServiceIsATransportError) {
    std::string url;
    {
        // The server lives just long enough to give out an address. After the block nothing should
        // listen there, so the connection fails and no HTTP status exists to report.
        fake_service::Server closed;
        url = closed.url();
    }
    Agent agent(Config{.endpoint = url});
    auto answer = run(agent.query("app.bsky.feed.getTimeline", {}));
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().kind, Error::Kind::Transport);
}

// Follows one refresh from start to end: the refused call, the refresh, and the same call again
// with the new token.
TEST(AgentRefresh, AnExpiredTokenIsRefreshedOnceAndTheCallRepeated) {
    Service service;
    auto agent = service.signed_in_agent();
    // A copy taken before the call, because the agent replaces its tokens during it.
    const Session before = *agent->session();
    service.sessions.expire_access_tokens();

    auto answer = run(agent->query("app.bsky.feed.getTimeline", {{"limit", "100"}}));
    ASSERT_TRUE(answer) << fmt::format("{}", answer.error());
    EXPECT_EQ(*answer, bj::value(bj::object{{"feed", bj::array{}}}));

    const auto requests = service.server.requests();
    // ASSERT, since the lines below index three requests.
    ASSERT_EQ(service.paths(), (std::vector<std::string>{timeline, refresh, timeline}));
    EXPECT_EQ(requests[0].header("authorization"), "Bearer " + before.access_jwt);
    // The refresh authorizes itself with the refresh token, not the access token, and sends no
    // body.
    EXPECT_EQ(requests[1].header("authorization"), "Bearer " + before.refresh_jwt);
    EXPECT_EQ(requests[1].body, "");
    const Session after = *agent->session();
    EXPECT_NE(after.access_jwt, before.access_jwt);
    // Both tokens change, so an agent that kept the old refresh token would fail at the next
    // expiry.
    EXPECT_NE(after.refresh_jwt, before.refresh_jwt);
    EXPECT_EQ(requests[2].header("authorization"), "Bearer " + after.access_jwt);
    // The repeated call must carry its parameters again, here limit=100.
    EXPECT_EQ(requests[2].query, requests[0].query);
    // The refresh answer's fields are kept with the new tokens.
    EXPECT_EQ(after.email, "alice@example.com");
    EXPECT_TRUE(after.did_doc);

    // The new tokens keep working without a further refresh.
    ASSERT_TRUE(run(agent->query("app.bsky.feed.getTimeline", {})));
    // Still one after a second query, which shows the new tokens were stored and not just used for
    // the repetition.
    EXPECT_EQ(service.server.count(refresh), 1u);
}

// Guards against an endless loop when the refresh succeeds but the call is still refused.
TEST(AgentRefresh, TheRepeatedCallIsNeverRepeatedAgain) {
    Service service;
    const std::string expired_body = net_test::service_fixture("getSession.expired-token.json");
    // This handler reports an expired token without looking at the one it gets, so not even a new
    // token helps.
    service.server.http().Get(fake_service::xrpc_path("app.bsky.feed.getFeed"),
                              [&](const httplib::Request&, httplib::Response& res) {
                                  // The expiry comes with status 400, so the agent has to go by
                                  // the error code in the body and not wait for a 401.
                                  res.status = 400;
                                  res.set_content(expired_body, "application/json; charset=utf-8");
                              });
    auto agent = service.signed_in_agent();
    auto answer = run(agent->query("app.bsky.feed.getFeed", {}));
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), (Error{Error::Kind::Http, 400, "ExpiredToken", "Token has expired"}));
    // Two calls and one refresh: the original, the refresh and a single repetition, whose error is
    // the one returned.
    EXPECT_EQ(service.server.count("/xrpc/app.bsky.feed.getFeed"), 2u);
    EXPECT_EQ(service.server.count(refresh), 1u);
}

// With both tokens expired the refresh itself is refused, so there is nothing to repeat the call
// with.
TEST(AgentRefresh, AFailedRefreshEndsTheCallWithoutRepeatingIt) {
    Service service;
    auto agent = service.signed_in_agent();
    const Session before = *agent->session();
    service.sessions.expire_access_tokens();
    // Has to come after the tokens were issued, like the line above, so that the agent holds two
    // that are both out of date.
    service.sessions.expire_refresh_tokens();
    auto answer = run(agent->query("app.bsky.feed.getTimeline", {}));
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().error, "ExpiredToken");
    EXPECT_EQ(service.paths(), (std::vector<std::string>{timeline, refresh}));
    // The service refused the refresh token: that session is over, and a
    // later call does not try the refresh again.
    EXPECT_NE(before.refresh_jwt, "");
    // The agent drops the session, so the next query goes out without tokens and fails without a
    // second refresh.
    EXPECT_EQ(agent->session(), std::nullopt);
    EXPECT_FALSE(run(agent->query("app.bsky.feed.getTimeline", {})));
    EXPECT_EQ(service.server.count(refresh), 1u);
}

TEST(AgentRefresh, AnInvalidTokenIsRefreshedOnceAndARefusedRefreshEndsTheSession) {
    Service service;
    // InvalidToken (a token the service does not know, as after it lost its
    // state) says the session is not valid: one refresh, refused here.
    Agent garbage(
        Config{.endpoint = service.server.url(), .session = session_with({"garbage.not-a.jwt", "refresh-garbage"})});
    // The access token is unknown, not expired, and this too must lead to one refresh attempt.
    // That attempt fails as well, because the refresh token is equally unknown.
    auto answer = run(garbage.query("app.bsky.feed.getTimeline", {}));
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().error, "InvalidToken");
    EXPECT_EQ(answer.error().status, 400);
    EXPECT_EQ(service.server.count(refresh), 1u);
    EXPECT_FALSE(garbage.session());
}

// Without sharing, the calls would each start a refresh, and as a refresh replaces the refresh
// token, the later ones could present one that is no longer valid.
TEST(AgentRefresh, ConcurrentCallsThatMeetAnExpiredTokenShareOneRefresh) {
    Service service;
    auto agent = service.signed_in_agent();
    service.sessions.expire_access_tokens();
    constexpr int calls = 8;
    std::vector<boost::asio::awaitable<atproto::Result<bj::value>>> tasks;
    for (int i = 0; i < calls; ++i) {
        // The number in the query makes the calls distinct while they still go to the same path.
        tasks.push_back(agent->query("app.bsky.feed.getTimeline", {{"i", std::to_string(i)}}));
    }
    for (const auto& answer : net_test::run_all(std::move(tasks), 4)) {
        EXPECT_TRUE(answer) << fmt::format("{}", answer.error());
    }
    EXPECT_EQ(service.server.count(refresh), 1u);
    // Eight calls give 16 requests: each is refused once and then repeated once after the shared
    // refresh.
    EXPECT_EQ(service.server.count(timeline), 2u * calls);
}

// Logs in twice with one agent, first with a wrong password and then with the right one, to show
// that a failure changes nothing and a success changes both session and endpoint.
TEST(AgentSession, CreateSessionKeepsTheSessionAndMovesToTheAccountsServer) {
    fake_service::Server server;
    const std::string captured = net_test::service_fixture("createSession.json");
    server.http().Post(fake_service::xrpc_path("com.atproto.server.createSession"), [&](const httplib::Request& req,
                                                                                        httplib::Response& res) {
        const auto body = bj::parse(req.body).as_object();
        // The captured answer is given for this one pair of name and password; other input gets
        // the captured refusal.
        if (body.at("identifier") == "alice.test" && body.at("password") == "app-pass-word") {
            res.set_content(captured, "application/json; charset=utf-8");
        } else {
            res.status = 401;
            res.set_content(net_test::service_fixture("createSession.wrong-password.json"), "application/json");
        }
    });
    Agent agent(Config{.endpoint = server.url()});

    auto wrong = run(agent.create_session("alice.test", "wrong password"));
    ASSERT_FALSE(wrong);
    EXPECT_EQ(wrong.error().error, "AuthenticationRequired");
    // A refused login leaves the agent without a session and at the address it started from.
    EXPECT_FALSE(agent.session());
    EXPECT_EQ(agent.endpoint(), server.url());

    auto session = run(agent.create_session("alice.test", "app-pass-word"));
    ASSERT_TRUE(session) << fmt::format("{}", session.error());
    EXPECT_EQ(session->did, alice_did);
    EXPECT_EQ(session->handle, "alice.test");
    EXPECT_EQ(session->email_confirmed, false);
    EXPECT_EQ(session->active, true);
    // The session returned and the one the agent keeps must be the same.
    EXPECT_EQ(agent.session(), session);
    EXPECT_EQ(agent.did(), alice_did);
    // This address comes from the captured answer, not from the configuration: after the login the
    // agent talks to the server named for the account.
    EXPECT_EQ(agent.endpoint(), "http://localhost:2583");
    // Request 0 is the refused login, so index 1 is the accepted one; a login carries no
    // authorization header.
    EXPECT_EQ(server.requests().at(1).header("authorization"), "");
}

// Works on the session's DID document alone, with no server involved.
TEST(AgentSession, PdsEndpointIsTakenOnlyFromAMatchingService) {
    // Puts the given services into an otherwise fixed session and returns the endpoint found
    // there.
    const auto with_services = [](bj::array services) {
        Session s{.access_jwt = "a", .did = alice_did, .handle = "alice.test", .refresh_jwt = "r"};
        s.did_doc = bj::object{{"service", std::move(services)}};
        return s.pds_endpoint();
    };
    // The address is a JSON value and not a string, so that a case can pass a number.
    const auto service = [](std::string id, std::string type, bj::value url) {
        return bj::object{{"id", id}, {"type", type}, {"serviceEndpoint", url}};
    };
    EXPECT_EQ(with_services({service("#atproto_pds", "AtprotoPersonalDataServer", "https://pds.example")}),
              "https://pds.example");
    // The id may be the bare fragment, as above, or have the account's DID in front.
    EXPECT_EQ(with_services({service(alice_did + "#atproto_pds", "AtprotoPersonalDataServer", "https://full.example")}),
              "https://full.example");
    // The unusable entries are skipped one by one, for not being an object, a wrong id, a wrong
    // type, an address that is no string and a scheme that is not http or https, and the search
    // goes on to the last one.
    EXPECT_EQ(with_services({"junk", service("#other", "AtprotoPersonalDataServer", "https://no.example"),
                             service("#atproto_pds", "Other", "https://no.example"),
                             service("#atproto_pds", "AtprotoPersonalDataServer", 5),
                             service("#atproto_pds", "AtprotoPersonalDataServer", "javascript:alert(1)"),
                             service("#atproto_pds", "AtprotoPersonalDataServer", "https://last.example")}),
              "https://last.example");
    EXPECT_EQ(with_services({}), std::nullopt);
    // Tokens go in clear over plain http only to this machine.
    for (const char* url : {"http://127.0.0.1:2583", "http://localhost:2583/", "http://[::1]:80", "http://localhost"}) {
        // The address comes back exactly as written, including a trailing slash.
        EXPECT_EQ(with_services({service("#atproto_pds", "AtprotoPersonalDataServer", url)}), url);
    }
    // The host has to match as a whole: names that merely begin with a local address, a local name
    // placed before '@' and an address in a private network are refused over plain http.
    for (const char* url : {"http://pds.example", "http://127.0.0.1.evil.example", "http://localhost.evil:1",
                            "http://localhost@evil.example", "http://10.0.0.1:2583"}) {
        EXPECT_EQ(with_services({service("#atproto_pds", "AtprotoPersonalDataServer", url)}), std::nullopt) << url;
    }
}

// Resumes from stored tokens whose access token has expired, so resuming has to include a refresh.
TEST(AgentSession, ResumingRefreshesAnExpiredSessionAndUpdatesIt) {
    Service service;
    const auto tokens = service.sessions.issue(alice_did);
    service.sessions.expire_access_tokens();
    Session stored = session_with(tokens);
    // A field the service knows nothing about, to check below that neither the refresh nor the
    // answer of getSession drops it.
    stored.extra = bj::object{{"carried", 1}};
    Agent agent(Config{.endpoint = "http://127.0.0.1:1", .session = stored});
    // The agent was built with another address. As the requests below are recorded by this
    // service, the change must have taken effect before resuming.
    agent.set_endpoint(service.server.url());

    auto resumed = run(agent.resume_session(stored));
    ASSERT_TRUE(resumed) << fmt::format("{}", resumed.error());
    const std::string get_session = "/xrpc/com.atproto.server.getSession";
    // The first getSession is refused for the expired token; after the refresh it is asked again.
    EXPECT_EQ(service.paths(), (std::vector<std::string>{get_session, refresh, get_session}));
    EXPECT_NE(resumed->access_jwt, tokens.access_jwt);
    EXPECT_EQ(resumed->email, "alice@example.com");
    EXPECT_EQ(resumed->extra, (bj::object{{"carried", 1}}));
    // The agent keeps the updated session and not the stored one it was given.
    EXPECT_EQ(agent.session(), resumed);
    EXPECT_EQ(agent.endpoint(), service.server.url());
}

TEST(AgentSession, ASessionTheServiceRejectsIsNotKept) {
    Service service;
    Agent agent(Config{.endpoint = service.server.url()});
    // Both tokens are unknown to the service, so the refresh cannot rescue the session and the
    // agent must end up without one.
    auto resumed = run(agent.resume_session(session_with({"revoked", "revoked-too"})));
    ASSERT_FALSE(resumed);
    EXPECT_EQ(resumed.error().error, "InvalidToken");
    EXPECT_FALSE(agent.session());
}

// Follows a record into the fake repository and compares what is stored there with what was sent.
TEST(AgentRecords, CreateRecordStoresItAndGivesItsUriAndCid) {
    Service service;
    auto agent = service.signed_in_agent();
    const bj::object like{{"$type", "app.bsky.feed.like"},
                          {"subject", bj::object{{"uri", "at://did:plc:b/app.bsky.feed.post/1"}, {"cid", "bafy"}}},
                          {"createdAt", "2026-12-17T03:46:38.000000Z"}};
    auto created = run(agent->create_record(alice_did, "app.bsky.feed.like", like));
    ASSERT_TRUE(created) << fmt::format("{}", created.error());
    // The service picks the record key, so just the part of the URI before it can be predicted.
    EXPECT_TRUE(created->uri.starts_with("at://" + alice_did + "/app.bsky.feed.like/"));
    EXPECT_FALSE(created->cid.empty());
    // The record must arrive unchanged, including its $type and the nested subject.
    EXPECT_EQ(service.records.get(created->uri), bj::value(like));
}

// The answer has a successful status and a valid uri, but a missing cid is an error and not an
// empty string.
TEST(AgentRecords, CreateRecordAnswerWithoutCidIsADecodeError) {
    fake_service::Server server;
    server.http().Post(fake_service::xrpc_path("com.atproto.repo.createRecord"),
                       [](const httplib::Request&, httplib::Response& res) {
                           res.set_content(R"({"uri":"at://did:plc:x/app.bsky.feed.post/1"})", "application/json");
                       });
    Agent agent(Config{.endpoint = server.url()});
    auto created = run(agent.create_record(alice_did, "app.bsky.feed.post", bj::object{}));
    ASSERT_FALSE(created);
    EXPECT_EQ(created.error().kind, Error::Kind::Decode);
}

TEST(AgentRecords, DeleteRecordSplitsTheUriAndSendsNothingWhenItIsInvalid) {
    Service service;
    auto agent = service.signed_in_agent();
    // Placed straight into the repository, so the test does not depend on create_record; the
    // returned URI names the record to delete.
    const std::string like = service.records.put(alice_did, "app.bsky.feed.like", "3n4tkykvig22u", bj::object{});

    ASSERT_TRUE(run(agent->delete_record(like)));
    EXPECT_FALSE(service.records.get(like));
    // Takes the last request, which is the deletion just made.
    const auto request = service.server.requests().back();
    EXPECT_EQ(request.path, "/xrpc/com.atproto.repo.deleteRecord");
    // The URI has to be split into its three parts: the DID as repo, the collection, and the last
    // part as rkey.
    EXPECT_EQ(bj::parse(request.body),
              bj::parse(R"({"repo":")" + alice_did + R"(","collection":"app.bsky.feed.like","rkey":"3n4tkykvig22u"})"));

    // Empties the list so that the check after the loop sees just what the invalid URIs caused.
    service.server.clear_requests();
    const std::vector<std::string> invalid = {
        "",
        "did:plc:gs2zlpvk4go3levyavdpnkby/app.bsky.feed.like/3n4tkykvig22u",  // no prefix
        "https://bsky.app/app.bsky.feed.like/3n4tkykvig22u",
        "at://did:plc:gs2zlpvk4go3levyavdpnkby",                      // no collection
        "at://did:plc:gs2zlpvk4go3levyavdpnkby/app.bsky.feed.like",   // no record key
        "at://did:plc:gs2zlpvk4go3levyavdpnkby/app.bsky.feed.like/",  // empty record key
        "at://not a repo/app.bsky.feed.like/3n4tkykvig22u",
        "at://did:plc:gs2zlpvk4go3levyavdpnkby/not-an-nsid/3n4tkykvig22u",
        "at://did:plc:gs2zlpvk4go3levyavdpnkby/app.bsky.feed.like/a/b",  // the key takes the rest
        "at://did:plc:gs2zlpvk4go3levyavdpnkby/app.bsky.feed.like/..",
    };
    for (const auto& uri : invalid) {
        SCOPED_TRACE(uri);
        auto deleted = run(agent->delete_record(uri));
        ASSERT_FALSE(deleted);
        // Invalid is the kind for input refused before sending, as opposed to Http or Transport.
        EXPECT_EQ(deleted.error().kind, Error::Kind::Invalid);
    }
    // Checked once after the loop, as the list would hold a request from whichever URI slipped
    // through.
    EXPECT_TRUE(service.server.requests().empty());

    // A handle names the repository as well as a DID does.
    EXPECT_TRUE(run(agent->delete_record("at://alice.test/app.bsky.feed.like/3n4tkykvig22u")));
}

}  // namespace
