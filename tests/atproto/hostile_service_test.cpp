// The transport and the agent against a broken or hostile server on
// 127.0.0.1: every call ends within its bounds, nothing is sent twice, and
// a session the service has ended stays ended.

#include "net_run.hpp"

#include <atproto/agent.hpp>
#include <atproto/http.hpp>

#include "fake_service/raw_server.hpp"
#include "fake_service/xrpc.hpp"

#include <boost/json/parse.hpp>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>

namespace {

namespace bj = boost::json;
using atproto::Agent;
using atproto::Config;
using atproto::Error;
using atproto::Session;
using fake_service::RawConnection;
using fake_service::RawRequest;
using fake_service::RawServer;
using namespace std::chrono_literals;

// Each test scripts a `RawServer` with a lambda that answers, stalls or drops each request, points
// a signed-in `Agent` with tight transport bounds at it, and runs the agent's coroutines to their
// end. The checks then cover the answer, how many requests the server saw, and whether the session
// survived. The session starts with `access-1`; scripts that test refreshing refuse it, and where
// the refresh is granted they accept only `access-2`. A refused refresh ends the session, but a
// stalled or failing one keeps it.
const std::string alice_did = "did:plc:gs2zlpvk4go3levyavdpnkby";
// Sent with status 400. On an ordinary call it asks for a refresh; on the refresh call itself it
// means that the refresh token is refused.
const std::string expired = R"({"error":"ExpiredToken","message":"Token has expired"})";

// Tight bounds so that stalls and trickles end quickly; they are limits, not waits.
std::shared_ptr<atproto::http::Client> bounded_transport(std::size_t max_body = 1 << 20) {
    // The total of 1500 ms is the shortest of the time bounds, so it is what ends a stall or a
    // trickle; the low-speed rule would need 30 seconds. Raising it makes each stalling case take
    // that much longer.
    auto client = atproto::http::Client::create(atproto::http::Timeouts{.connect_ms = 2000,
                                                                        .low_speed_seconds = 30,
                                                                        .low_speed_bytes = 1,
                                                                        .total_ms = 1500,
                                                                        .max_body_bytes = max_body});
    // Throws because gtest's `ASSERT_` macros work only in functions that return void; gtest
    // reports the exception as a failure of the running test.
    if (!client) throw std::runtime_error(fmt::format("no HTTP client: {}", client.error()));
    return std::move(*client);
}

// The token names matter to the scripts, which search the request head for `Bearer access-2`, so
// the starting access token must be a different one.
Config signed_in(const std::string& url) {
    return Config{.endpoint = url,
                  .session = Session{
                      .access_jwt = "access-1", .did = alice_did, .handle = "alice.test", .refresh_jwt = "refresh-1"}};
}

// Fills the text with the digit 0, not with NUL bytes; one repeated character is what makes it
// shrink so far.
std::string gzip_zeros(std::size_t n) { return fake_service::compress(std::string(n, '0'), "gzip"); }

TEST(HostileService, EveryBrokenAnswerEndsTheCallWithAnError) {
    // Decoded this is 8388608 bytes, eight times the default limit of 1048576, while the
    // compressed form stays far below it. Only a limit that counts decoded bytes can stop it.
    const std::string big_zeros = gzip_zeros(8u << 20);  // 8 MiB of zeros in a few KiB
    struct Case {
        std::string name;
        std::function<void(const RawRequest&, RawConnection&)> script;
        Error::Kind kind;
        // Stays 0 for Transport cases, since no usable HTTP answer arrived to take a status from.
        int status = 0;
    };
    const std::vector<Case> cases = {
        {"500 with an error body",
         [](auto&, RawConnection& c) { c.write(RawServer::answer(500, R"({"error":"InternalServerError"})")); },
         Error::Kind::Http, 500},
        {"empty 502", [](auto&, RawConnection& c) { c.write(RawServer::answer(502, "", "")); }, Error::Kind::Http, 502},
        {"garbage instead of HTTP",
         [](auto&, RawConnection& c) {
             c.write("\x01\x02 not http at all\r\n\r\n");
             c.close();
         },
         Error::Kind::Transport},
        {"body shorter than its length",
         [](auto&, RawConnection& c) {
             // Promises 100 bytes and sends 8 before closing, so the 200 in the head must not make
             // the call a success.
             c.write("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{\"feed\":");
             c.close();
         },
         Error::Kind::Transport},
        {"broken chunked encoding",
         [](auto&, RawConnection& c) {
             // `zz` is not a hexadecimal chunk size, so decoding fails at the first chunk.
             c.write("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n{}\r\n0\r\n\r\n");
             c.close();
         },
         Error::Kind::Transport},
        {"reset before the answer", [](auto&, RawConnection& c) { c.reset(); }, Error::Kind::Transport},
        {"close without an answer", [](auto&, RawConnection& c) { c.close(); }, Error::Kind::Transport},
        {"stall after the head",
         [](auto&, RawConnection& c) {
             c.write("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n");
             c.stall();
         },
         Error::Kind::Transport},
        {"trickle of one byte at a time",
         [](auto&, RawConnection& c) {
             c.write("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n");
             // One byte every 20 ms is about 50 bytes a second, well above the low-speed floor of
             // 1, so that rule never fires. The whole body would take 2000 seconds; the total
             // bound cuts it off after about 75 bytes.
             c.trickle(std::string(100000, ' '), 20ms);
         },
         Error::Kind::Transport},
        {"body over the limit",
         [](auto&, RawConnection& c) { c.write(RawServer::answer(200, std::string(2u << 20, ' '))); },
         Error::Kind::Transport},
        {"compressed body over the limit once decoded",
         [&](auto&, RawConnection& c) {
             c.write(RawServer::answer(200, big_zeros, "Content-Type: application/json\r\nContent-Encoding: gzip\r\n"));
         },
         Error::Kind::Transport},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // A new server and agent for each case, so the request count below starts at zero and no
        // connection is carried over from the case before.
        RawServer server(test.script);
        Agent agent(signed_in(server.url()), bounded_transport());
        auto answer = net_test::run(agent.query("app.bsky.feed.getTimeline", {}));
        ASSERT_FALSE(answer);
        EXPECT_EQ(answer.error().kind, test.kind) << fmt::format("{}", answer.error());
        EXPECT_EQ(answer.error().status, test.status);
        // Even a GET is sent only once here, because the connection that broke was a fresh one.
        // Repeating is kept for reused connections, as a later test shows.
        EXPECT_EQ(server.count("/xrpc/app.bsky.feed.getTimeline"), 1u);
    }
}

TEST(HostileService, ABodyWithinTheLimitIsKeptWhole) {
    // 500020 bytes in all, about half the limit, so the limit must let it through and decoding
    // must lose nothing.
    const std::string body = R"({"feed":[],"pad":")" + std::string(500000, 'x') + "\"}";
    const std::string packed = fake_service::compress(body, "gzip");
    RawServer server([&](auto&, RawConnection& c) {
        c.write(RawServer::answer(200, packed, "Content-Type: application/json\r\nContent-Encoding: gzip\r\n"));
    });
    Agent agent(signed_in(server.url()), bounded_transport());
    auto answer = net_test::run(agent.query("app.bsky.feed.getTimeline", {}));
    ASSERT_TRUE(answer) << fmt::format("{}", answer.error());
    EXPECT_EQ(answer->at("pad").as_string().size(), 500000u);
}

// The server reads the POST on a kept-alive connection and drops it without
// an answer: the service may have acted on it, so it is not sent again.
TEST(HostileService, APostIsSentOnceWhenItsConnectionDies) {
    std::atomic<int> posts = 0;
    RawServer server([&](const RawRequest& r, RawConnection& c) {
        // Only the first POST is dropped. A second one would be answered with 200, so a resend
        // would show both as a successful call and as a count of 2.
        if (r.method == "POST" && ++posts == 1) {
            c.close();
            return;
        }
        c.write(RawServer::answer(200, R"({"id":"m1"})"));
    });
    Agent agent(signed_in(server.url()), bounded_transport());
    // A first call leaves a connection to reuse.
    ASSERT_TRUE(net_test::run(agent.query("chat.bsky.convo.getConvo", {})));
    const auto sent = net_test::run(agent.procedure("chat.bsky.convo.sendMessage", bj::object{{"convoId", "c1"}}));
    // Checked before the `ASSERT_FALSE`, so that the count is reported even when the call wrongly
    // succeeds.
    EXPECT_EQ(server.count("/xrpc/chat.bsky.convo.sendMessage"), 1u);
    ASSERT_FALSE(sent);
    EXPECT_EQ(sent.error().kind, Error::Kind::Transport);
    // Reads still reuse connections.
    ASSERT_TRUE(net_test::run(agent.query("chat.bsky.convo.getConvo", {})));
}

TEST(HostileService, GetsAreRepeatedOnAFreshConnectionWhenAReusedOneDies) {
    RawServer server([](const RawRequest& r, RawConnection& c) {
        // Drops the second request on a connection. The first query is request 1 and is answered;
        // the second reuses the connection, is dropped, and succeeds only if it is repeated on a
        // new connection, where it is request 1 again.
        if (r.on_connection == 2) {
            c.close();
            return;
        }
        c.write(RawServer::answer(200, "{}"));
    });
    Agent agent(signed_in(server.url()), bounded_transport());
    ASSERT_TRUE(net_test::run(agent.query("app.bsky.feed.getTimeline", {})));
    EXPECT_TRUE(net_test::run(agent.query("app.bsky.feed.getTimeline", {})));
}

// A refresh that hangs ends at the transport's bound, and so does every
// call that waits for it; the session is kept for a later try.
TEST(HostileService, AStuckRefreshEndsEveryCallWaitingForIt) {
    RawServer server([](const RawRequest& r, RawConnection& c) {
        if (r.target.starts_with("/xrpc/com.atproto.server.refreshSession")) {
            c.stall();
            return;
        }
        c.write(RawServer::answer(400, expired));
    });
    auto agent = std::make_shared<Agent>(signed_in(server.url()), bounded_transport());
    std::vector<boost::asio::awaitable<atproto::Result<bj::value>>> calls;
    // An awaitable does not run until it is awaited or spawned, so this only collects the calls;
    // `run_all` starts them.
    for (int i = 0; i < 8; ++i) calls.push_back(agent->query("app.bsky.feed.getTimeline", {}));
    for (const auto& answer : net_test::run_all(std::move(calls), 4)) {
        ASSERT_FALSE(answer);
        // The calls themselves were answered with 400, which would be an Http error. Transport
        // shows that each caller gets the failure of the refresh it waited for.
        EXPECT_EQ(answer.error().kind, Error::Kind::Transport) << fmt::format("{}", answer.error());
    }
    EXPECT_EQ(server.count("/xrpc/com.atproto.server.refreshSession"), 1u);
    EXPECT_TRUE(agent->session());
}

// 48 calls meet an expired token together: one refresh for all; when the
// service refuses the refresh token, the session ends once and no later
// answer starts another refresh.
TEST(HostileService, FortyEightExpiredCallsShareOneRefreshAndARefusedOneEndsTheSession) {
    for (const bool refused : {false, true}) {
        SCOPED_TRACE(refused ? "refresh refused" : "refresh granted");
        std::atomic<int> refreshes = 0;
        RawServer server([&](const RawRequest& r, RawConnection& c) {
            if (r.target.starts_with("/xrpc/com.atproto.server.refreshSession")) {
                ++refreshes;
                c.write(refused ? RawServer::answer(400, expired)
                                : RawServer::answer(200, R"({"accessJwt":"access-2","refreshJwt":"refresh-2",)"
                                                         R"("did":")" +
                                                             alice_did + R"(","handle":"alice.test"})"));
                return;
            }
            // The script holds no state about tokens: a call succeeds only if its own head carries
            // the new token, so every success below proves a repeat after the refresh.
            const bool fresh = r.head.find("Bearer access-2") != std::string::npos;
            c.write(fresh ? RawServer::answer(200, R"({"feed":[]})") : RawServer::answer(400, expired));
        });
        auto agent = std::make_shared<Agent>(signed_in(server.url()), bounded_transport());
        std::atomic<int> ended = 0;
        std::vector<Config> kept;
        agent->set_on_session_ended([&] { ++ended; });
        agent->set_session_keeper([&](Config c) -> boost::asio::awaitable<void> {
            kept.push_back(std::move(c));
            co_return;
        });
        std::vector<boost::asio::awaitable<atproto::Result<bj::value>>> calls;
        for (int i = 0; i < 48; ++i) calls.push_back(agent->query("app.bsky.feed.getTimeline", {}));
        const auto answers = net_test::run_all(std::move(calls), 8);
        // All or nothing: a granted refresh must rescue all 48 calls, and a refused one must fail
        // all of them.
        for (const auto& answer : answers) EXPECT_EQ(answer.has_value(), !refused);
        // Calls answered after the refusal do not start another refresh, nor do later ones.
        auto later = net_test::run(agent->query("app.bsky.feed.getTimeline", {}));
        EXPECT_EQ(later.has_value(), !refused);
        EXPECT_EQ(refreshes.load(), 1);
        EXPECT_EQ(ended.load(), refused ? 1 : 0);
        EXPECT_EQ(agent->session().has_value(), !refused);
        if (refused) {
            EXPECT_TRUE(kept.empty());
        } else {
            ASSERT_EQ(kept.size(), 1u);
            // The keeper must receive the tokens from the refresh answer. Were `refresh-1` stored
            // instead, a later start would sign in with a token that has been replaced.
            EXPECT_EQ(kept[0].session->refresh_jwt, "refresh-2");
        }
    }
}

// A service that lost its state: every call with the old token answers that
// the session is not valid, in one of the forms services use. Each gets one
// refresh; the refused refresh ends the session, and nothing asks again.
// Answers that say nothing about the session start no refresh.
TEST(HostileService, AnAnswerThatTheSessionIsNotValidGetsOneRefreshAndARefusedOneEndsIt) {
    struct Case {
        std::string name;
        int status;
        std::string body;
        bool refreshes;
    };
    // A 401 starts a refresh whatever its body, even plain text. A 400 does so only when its error
    // name speaks of the token, so `InvalidToken` does and `InvalidRequest` does not.
    const std::vector<Case> cases{
        {"401 AuthenticationRequired", 401, R"({"error":"AuthenticationRequired","message":"Invalid token"})", true},
        {"401 without a JSON body", 401, "Unauthorized", true},
        {"400 InvalidToken", 400, R"({"error":"InvalidToken","message":"Token could not be verified"})", true},
        {"400 ExpiredToken", 400, expired, true},
        {"400 InvalidRequest", 400, R"({"error":"InvalidRequest","message":"Error: limit too large"})", false},
        {"403 Forbidden", 403, R"({"error":"Forbidden","message":"not yours"})", false},
        {"500 InternalServerError", 500, R"({"error":"InternalServerError","message":"oops"})", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::atomic<int> refreshes = 0;
        std::atomic<int> calls = 0;
        RawServer server([&](const RawRequest& r, RawConnection& conn) {
            if (r.target.starts_with("/xrpc/com.atproto.server.refreshSession")) {
                ++refreshes;
                // The refresh is refused in every case, so the session ends exactly in those cases
                // that ask for one.
                conn.write(
                    RawServer::answer(400, R"({"error":"InvalidToken","message":"Token could not be verified"})"));
                return;
            }
            // Counts only calls other than the refresh, so a repeated timeline query would show as
            // 2.
            ++calls;
            conn.write(RawServer::answer(c.status, c.body));
        });
        auto agent = std::make_shared<Agent>(signed_in(server.url()), bounded_transport());
        int ended = 0;
        agent->set_on_session_ended([&] { ++ended; });
        const auto answer = net_test::run(agent->query("app.bsky.feed.getTimeline", {}));
        ASSERT_FALSE(answer);
        EXPECT_EQ(refreshes.load(), c.refreshes ? 1 : 0);
        EXPECT_EQ(ended, c.refreshes ? 1 : 0);
        EXPECT_EQ(agent->session().has_value(), !c.refreshes);
        EXPECT_EQ(calls.load(), 1);  // a refused refresh repeats nothing
        // Without a session nothing more is refreshed.
        (void)net_test::run(agent->query("app.bsky.feed.getTimeline", {}));
        // The count must not move on this second query: either the session is gone, or the answer
        // is still one that starts no refresh.
        EXPECT_EQ(refreshes.load(), c.refreshes ? 1 : 0);
    }
}

// A refresh the service grants after a 401 repeats the call once with the new token.
TEST(HostileService, AGrantedRefreshAfterA401RepeatsTheCallOnce) {
    std::atomic<int> refreshes = 0;
    RawServer server([&](const RawRequest& r, RawConnection& c) {
        if (r.target.starts_with("/xrpc/com.atproto.server.refreshSession")) {
            ++refreshes;
            c.write(RawServer::answer(200, R"({"accessJwt":"access-2","refreshJwt":"refresh-2","did":")" + alice_did +
                                               R"(","handle":"alice.test"})"));
            return;
        }
        const bool fresh = r.head.find("Bearer access-2") != std::string::npos;
        c.write(fresh ? RawServer::answer(200, R"({"feed":[]})")
                      : RawServer::answer(401, R"({"error":"AuthenticationRequired","message":"Invalid token"})"));
    });
    auto agent = std::make_shared<Agent>(signed_in(server.url()), bounded_transport());
    // The script gives 200 only to `access-2`, so success needs the whole path: the 401, the
    // refresh, and the repeat with the new token.
    EXPECT_TRUE(net_test::run(agent->query("app.bsky.feed.getTimeline", {})));
    EXPECT_EQ(refreshes.load(), 1);
    ASSERT_TRUE(agent->session());
    EXPECT_EQ(agent->session()->access_jwt, "access-2");
}

// A server error on the refresh may pass: the session stays.
TEST(HostileService, ARefreshFailingOnAServerErrorKeepsTheSession) {
    RawServer server([](const RawRequest& r, RawConnection& c) {
        const bool refresh = r.target.starts_with("/xrpc/com.atproto.server.refreshSession");
        // The refresh fails with a 502, which says nothing about the refresh token, unlike the 400
        // `ExpiredToken` that ends the session in the tests above.
        c.write(refresh ? RawServer::answer(502, "") : RawServer::answer(400, expired));
    });
    auto agent = std::make_shared<Agent>(signed_in(server.url()), bounded_transport());
    int ended = 0;
    agent->set_on_session_ended([&] { ++ended; });
    // Keeping the session does not rescue the call: without a new token there is nothing to repeat
    // it with, so it still fails.
    EXPECT_FALSE(net_test::run(agent->query("app.bsky.feed.getTimeline", {})));
    EXPECT_TRUE(agent->session());
    EXPECT_EQ(ended, 0);
}

}  // namespace
