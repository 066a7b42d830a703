#pragma once
// The HTTP transport: one libcurl multi handle driven by its own thread, so
// every request shares the connection cache (reuse, HTTP/2 multiplexing).
// A coroutine awaits `send` and resumes on its own executor.

#include <atproto/async.hpp>
#include <atproto/error.hpp>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace atproto::http {

using Headers = std::vector<std::pair<std::string, std::string>>;

struct Request {
    std::string method = "GET";
    std::string url = {};
    Headers headers = {};
    std::string body = {};  // sent when not empty, or always for POST
};

struct Response {
    int status = 0;
    Headers headers = {};   // in the order received; names as the server sent them
    std::string body = {};  // decoded (gzip, zstd, deflate)

    // The first value of a header, matched case-insensitively; "" when absent.
    std::string_view header(std::string_view name) const;
};

struct Timeouts {
    long connect_ms = 15'000;
    // A transfer slower than `low_speed_bytes` per second for this long is
    // treated as a dead connection.
    long low_speed_seconds = 30;
    long low_speed_bytes = 1;
    // Every request ends within this, however slowly a server trickles.
    long total_ms = 60'000;
    // A decoded (decompressed) body longer than this fails the request.
    std::size_t max_body_bytes = 32u << 20;
};

class Client {
public:
    // A client with its transport thread running; an error of kind Transport
    // when the thread cannot be had. libcurl is loaded with the first request:
    // when it cannot be, that request and every later one fail with an error
    // of kind Transport that says why ("no HTTP client: cannot load ...").
    static Result<std::unique_ptr<Client>> create(Timeouts timeouts = {});
    ~Client();  // ends every transfer still running with a transport error
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // Sends a request; the completion runs on the awaiting coroutine's
    // executor. Transport failures (refused, timeout, TLS, a body over the
    // limit) are errors of kind Transport; any HTTP status is a successful
    // Response. A request that is not idempotent (POST, PATCH) goes out at
    // most once: it is never repeated on a new connection after a reused one
    // died.
    boost::asio::awaitable<Result<Response>> send(Request request) {
        return boost::asio::async_initiate<const boost::asio::use_awaitable_t<>&, void(Result<Response>)>(
            [this](auto handler, Request request) {
                start(std::move(request), post_back<Result<Response>>(std::move(handler)));
            },
            boost::asio::use_awaitable, std::move(request));
    }

    struct Impl;

private:
    explicit Client(std::unique_ptr<Impl> impl);
    void start(Request request, std::move_only_function<void(Result<Response>)> done);

    std::unique_ptr<Impl> impl_;
};

// A process-wide transport, created on first use and shut down when its last
// user lets go of it.
Result<std::shared_ptr<Client>> shared_client();

}  // namespace atproto::http
