// The transport against a real HTTP server on 127.0.0.1.

#include "net_run.hpp"

#include <atproto/http.hpp>

#include "fake_service/fake_service.hpp"
#include "fake_service/xrpc.hpp"

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fmt/format.h>
#include <fstream>
#include <gtest/gtest.h>
#include <httplib.h>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

using atproto::http::Client;
using atproto::http::Request;

// Throws instead of using an ASSERT, which only works in functions that return void. The test
// framework reports the exception as a failure of the calling test, so callers can use the client
// without checking it.
std::unique_ptr<Client> transport() {
    auto client = Client::create();
    if (!client) throw std::runtime_error(fmt::format("no HTTP client: {}", client.error()));
    return std::move(*client);
}

using net_test::run;

TEST(HttpTransport, DecodesEveryAdvertisedContentEncoding) {
    fake_service::Server server;
    const std::string body = R"({"text":")" + std::string(4000, 'x') + R"("})";
    // The handler compresses with whatever encoding the query names and labels the answer to
    // match, so one route serves all three rounds.
    server.http().Get("/encoded", [&](const httplib::Request& req, httplib::Response& res) {
        const std::string encoding = req.get_param_value("as");
        res.set_header("Content-Encoding", encoding);
        res.set_content(fake_service::compress(body, encoding), "application/json");
    });
    auto client = transport();
    for (const std::string encoding : {"gzip", "zstd", "deflate"}) {
        SCOPED_TRACE(encoding);
        auto response = run(client->send(Request{.url = server.url() + "/encoded?as=" + encoding}));
        ASSERT_TRUE(response) << fmt::format("{}", response.error());
        EXPECT_EQ(response->status, 200);
        EXPECT_EQ(response->body, body);
        // The body has been unpacked by now, yet the header still names the encoding used on the
        // way. It must not be taken as a sign that the body needs decoding.
        EXPECT_EQ(response->header("content-encoding"), encoding);
    }
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3u);
    // The request set no headers of its own, so this list comes from the transport. It has to name
    // just what the transport can unpack, which the loop above tried one by one.
    EXPECT_EQ(requests[0].header("accept-encoding"), "gzip, zstd, deflate");
}

TEST(HttpTransport, SendsMethodHeadersAndBodyAndReadsHeadersWhateverTheirCase) {
    fake_service::Server server;
    // The handler sends one header name in lower case and one in mixed case. The test then asks
    // for each in a different case, and must find both.
    server.http().Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
        res.status = 201;
        res.set_header("x-lower", "one");
        res.set_header("X-Mixed-Case", "two");
        res.set_content(req.body, "text/plain");
    });
    auto client = transport();
    const std::string body(5000, 'b');  // big enough that curl would wait for 100-continue
    auto response = run(client->send(Request{.method = "POST",
                                             .url = server.url() + "/echo",
                                             .headers = {{"Content-Type", "application/json"}, {"X-Custom", "v"}},
                                             .body = body}));
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 201);
    EXPECT_EQ(response->body, body);
    EXPECT_EQ(response->header("X-LOWER"), "one");
    EXPECT_EQ(response->header("x-mixed-case"), "two");
    // A header that was not sent reads as an empty string, so it cannot be told from one sent
    // empty.
    EXPECT_EQ(response->header("absent"), "");
    const auto request = server.requests().at(0);
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.header("x-custom"), "v");
    // No Expect header may go out, or the upload could stall until the server agreed to take the
    // body.
    EXPECT_EQ(request.header("expect"), "");
    EXPECT_EQ(request.body, body);
}

TEST(HttpTransport, SequentialRequestsReuseTheConnection) {
    fake_service::Server server;
    server.http().Get("/port", [](const httplib::Request& req, httplib::Response& res) {
        res.set_content(std::to_string(req.remote_port), "text/plain");
    });
    auto client = transport();
    // The first exchange is over before the second is made. Made together, the two could each need
    // a connection of their own.
    auto first = run(client->send(Request{.url = server.url() + "/port"}));
    auto second = run(client->send(Request{.url = server.url() + "/port"}));
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->body, second->body);  // the same client port: the same connection
}

// Handles are kept from one transfer to the next: each request carries its
// own method, headers and body and nothing of the one before, a failed
// transfer included.
TEST(HttpTransport, EachRequestCarriesOnlyItsOwnMethodHeadersAndBody) {
    fake_service::Server server;
    const auto ok = [](const httplib::Request&, httplib::Response& res) { res.set_content("ok", "text/plain"); };
    server.http().Get("/any", ok);
    server.http().Post("/any", ok);
    server.http().Delete("/any", ok);
    auto client = transport();
    const std::string url = server.url() + "/any";
    // The order is the test: a header is set and then must be gone, a body is posted and then a
    // DELETE without one follows, and a refused transfer comes right before a plain GET.
    const Request requests[] = {
        {.method = "GET", .url = url, .headers = {{"X-Once", "1"}}},
        {.method = "POST", .url = url, .headers = {{"Content-Type", "text/plain"}}, .body = "posted"},
        {.method = "DELETE", .url = url},
        {.method = "GET", .url = "http://127.0.0.1:1/refused"},
        {.method = "GET", .url = url},
    };
    for (const auto& request : requests) {
        auto answer = run(client->send(request));
        // Only the refused request has a different url, so comparing urls tells which of the five
        // should get an answer.
        EXPECT_EQ(answer.has_value(), request.url == url) << request.method << " " << request.url;
    }
    const auto seen = server.requests();
    // Five requests were made but the refused one did not reach this server. Index 3 is therefore
    // the last GET, the one that follows the failure.
    ASSERT_EQ(seen.size(), 4u);
    const std::string methods[] = {"GET", "POST", "DELETE", "GET"};
    for (std::size_t i = 0; i < seen.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(seen[i].method, methods[i]);
        EXPECT_EQ(seen[i].header("x-once"), i == 0 ? "1" : "");
        EXPECT_EQ(seen[i].body, i == 1 ? "posted" : "");
        EXPECT_EQ(seen[i].header("content-type"), i == 1 ? "text/plain" : "");
    }
}

// How often the transport threads ("http") of this process were woken.
long http_thread_wakeups() {
    long total = 0;
    // Linux lists each thread of the process as a directory here. The sum takes in every thread of
    // that name, so another transport alive in the same process would count as well.
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        // A thread may end between the listing and this read; its name can then not be read and it
        // is passed over.
        if (!std::getline(comm, name) || name != "http") continue;
        std::ifstream status(task.path() / "status");
        for (std::string line; std::getline(status, line);) {
            // The prefix is 24 characters long, so substr(24) leaves the number, and stol skips
            // the blank before it. Matching at the start of the line keeps out
            // "nonvoluntary_ctxt_switches:", which counts something else.
            if (line.starts_with("voluntary_ctxt_switches:")) total += std::stol(line.substr(24));
        }
    }
    return total;
}

// With nothing to do the transport sleeps until the next request wakes it,
// is as quick to answer after it, and lets go at once when it is shut down.
TEST(HttpTransport, AnIdleTransportSleepsUntilTheNextRequest) {
    fake_service::Server server;
    server.http().Get("/ok",
                      [](const httplib::Request&, httplib::Response& res) { res.set_content("ok", "text/plain"); });
    auto client = transport();
    ASSERT_TRUE(run(client->send(Request{.url = server.url() + "/ok"})));
    // Once the thread is back asleep after the answer (a busy machine may
    // keep it from getting there at once)...
    long before = http_thread_wakeups();
    // Reads the count every 100 ms until two readings agree, for 50 rounds or about 5 seconds at
    // most. The last reading is what the long sleep below is measured against.
    for (int i = 0; i < 50; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const long now = http_thread_wakeups();
        if (now == before) break;
        before = now;
    }
    // ...nothing wakes it.
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    EXPECT_EQ(http_thread_wakeups(), before);
    auto again = run(client->send(Request{.url = server.url() + "/ok"}));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->body, "ok");
    // Shuts the transport down here, while it is idle again, so that a thread which does not
    // notice would hang the test at this line.
    client.reset();
}

TEST(HttpTransport, EmptyPostAndErrorStatusesAreAnswersNotFailures) {
    fake_service::Server server;
    server.http().Post("/empty", [](const httplib::Request& req, httplib::Response& res) {
        // The status depends on the body being empty, so 503 proves two things at once: nothing
        // was sent as a body, and an error status still arrives as a response.
        res.status = req.body.empty() ? 503 : 200;
    });
    auto client = transport();
    auto response = run(client->send(Request{.method = "POST", .url = server.url() + "/empty"}));
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 503);
    EXPECT_EQ(server.requests().at(0).header("content-length"), "0");
}

TEST(HttpTransport, RefusedConnectionIsATransportError) {
    int port = 0;
    {
        // The server lives only in this block. It is given a port, and once it is gone nothing
        // listens there, so the request below is refused.
        fake_service::Server closed;
        port = closed.port();
    }
    auto client = transport();
    auto response = run(client->send(Request{.url = "http://127.0.0.1:" + std::to_string(port) + "/"}));
    ASSERT_FALSE(response);
    EXPECT_EQ(response.error().kind, atproto::Error::Kind::Transport);
    EXPECT_FALSE(response.error().message.empty());
}

// A scheme the transport does not take must fail in the same way as a refused connection: as an
// error value, with no exception and no response.
TEST(HttpTransport, UnsupportedSchemeIsATransportError) {
    auto client = transport();
    auto response = run(client->send(Request{.url = "file:///etc/passwd"}));
    ASSERT_FALSE(response);
    EXPECT_EQ(response.error().kind, atproto::Error::Kind::Transport);
}

TEST(HttpTransport, AStalledServerEndsAsAnErrorNotAHang) {
    // Declared before the server: its handler thread still uses them while
    // the server shuts down.
    std::mutex mutex;
    std::condition_variable cv;
    bool release = false;
    fake_service::Server server;
    server.http().Get("/stall", [&](const httplib::Request&, httplib::Response& res) {
        // Never sends a byte until the test is over.
        std::unique_lock lock(mutex);
        // The predicate covers both early wakeups and a release that came before the wait began.
        cv.wait(lock, [&] { return release; });
        res.set_content("late", "text/plain");
    });
    // Short limits keep the test quick: a transfer that stays below 1 byte per second for 1 second
    // is given up. The connection itself succeeds, so it is the low speed limit that ends this
    // one.
    auto client =
        Client::create(atproto::http::Timeouts{.connect_ms = 1000, .low_speed_seconds = 1, .low_speed_bytes = 1});
    ASSERT_TRUE(client);
    auto response = run((*client)->send(Request{.url = server.url() + "/stall"}));
    {
        // The handler has to be let go before the assertions below. A failed ASSERT leaves the
        // test at once, and the server would then be shutting down with its handler still waiting.
        std::lock_guard lock(mutex);
        release = true;
    }
    cv.notify_all();
    ASSERT_FALSE(response);
    EXPECT_EQ(response.error().kind, atproto::Error::Kind::Transport);
}

TEST(HttpTransport, ManyConcurrentRequestsEachGetTheirOwnAnswer) {
    fake_service::Server server;
    server.http().Get("/n", [](const httplib::Request& req, httplib::Response& res) {
        res.set_content(req.get_param_value("i"), "text/plain");
    });
    auto shared = atproto::http::shared_client();
    ASSERT_TRUE(shared);
    auto client = *shared;
    std::vector<boost::asio::awaitable<atproto::Result<atproto::http::Response>>> tasks;
    for (int i = 0; i < 20; ++i) {
        tasks.push_back(client->send(Request{.url = server.url() + "/n?i=" + std::to_string(i)}));
    }
    // Answers come back in the order of the tasks, whatever order they finished in, so index i can
    // be matched with the number sent in request i.
    const auto responses = net_test::run_all(std::move(tasks), 4);
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(responses[i]);
        EXPECT_EQ(responses[i]->body, std::to_string(i));
    }
    // Asking again must give the same client, not a new one, so that its users share one
    // transport.
    EXPECT_EQ(atproto::http::shared_client(), shared);
}

// Transfers run side by side: a quick answer never waits for a slow one made
// with it. Here the slow one answers only once the quick one is back.
TEST(HttpTransport, AQuickAnswerIsNotHeldBackByASlowOne) {
    std::mutex mutex;
    std::condition_variable cv;
    bool quick_back = false;
    fake_service::Server server;
    server.http().Get("/quick",
                      [](const httplib::Request&, httplib::Response& res) { res.set_content("q", "text/plain"); });
    server.http().Get("/slow", [&](const httplib::Request&, httplib::Response& res) {
        std::unique_lock lock(mutex);
        // The wait has a limit so that a transport which ran one transfer at a time would end with
        // "timed out" and a failed check, not with a hang.
        cv.wait_for(lock, std::chrono::seconds(10), [&] { return quick_back; });
        res.set_content(quick_back ? "after" : "timed out", "text/plain");
    });
    auto client = transport();
    // The coroutine reaches the client, server and flag through this lambda's captures, so the
    // lambda must outlive it. That is why it is a named local and not called on the spot.
    auto quick = [&]() -> boost::asio::awaitable<atproto::Result<atproto::http::Response>> {
        // Named: g++ 12 mishandles temporaries inside co_await expressions.
        Request request{.url = server.url() + "/quick"};
        auto answer = co_await client->send(std::move(request));
        {
            // The flag is set only once the quick answer has arrived, and under the lock, so that
            // the slow handler cannot miss the change between its check and its wait.
            std::lock_guard lock(mutex);
            quick_back = true;
        }
        cv.notify_all();
        co_return answer;
    };
    std::vector<boost::asio::awaitable<atproto::Result<atproto::http::Response>>> tasks;
    // The slow request goes first on purpose: a transport working in order would be stuck on it
    // and could not get to the quick one.
    tasks.push_back(client->send(Request{.url = server.url() + "/slow"}));
    tasks.push_back(quick());
    const auto answers = net_test::run_all(std::move(tasks), 2);
    ASSERT_TRUE(answers[0]);
    ASSERT_TRUE(answers[1]);
    EXPECT_EQ(answers[1]->body, "q");
    // "after" means the slow handler saw the quick answer delivered while its own transfer was
    // still open.
    EXPECT_EQ(answers[0]->body, "after");
}

}  // namespace
