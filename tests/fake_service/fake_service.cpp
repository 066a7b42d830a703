/*
 * Runs an HTTP server on its own thread and keeps a copy of the requests it handles for tests to
 * inspect. A call first meets the fault check, which may answer it at once, then its installed
 * handler, and is recorded before the answer goes out. The request log and the fault state are
 * shared between the server's threads and the test, so both are used under one mutex. Handlers are
 * installed by other classes through the exposed server object.
 */
#include "fake_service/fake_service.hpp"

#include <httplib.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <stdexcept>
#include <string_view>

namespace fake_service {

namespace {

// An empty type means the answer is sent without content. The views refer to string literals, so
// they stay valid for the whole run.
struct Answer {
    int status;
    std::string_view type;
    std::string_view body;
};

constexpr std::array server_errors{
    Answer{500, "application/json", R"({"error":"InternalServerError","message":"Internal Server Error"})"},
    Answer{502, "", ""},
    Answer{503, "text/html", "<html><body><h1>503 Service Temporarily Unavailable</h1></body></html>"},
};

using namespace std::string_view_literals;
// The sv suffix keeps the length of the literal that holds zero bytes; a plain literal would end
// at the first of them.
constexpr std::array garbage{
    Answer{200, "application/json", R"({"messages":[{"$type":"chat.bsky.convo.defs#messageView","id":"m)"},
    Answer{200, "application/json", R"({"messages":7,"convos":"none","feed":{},"cursor":12,"did":[],"posts":null})"},
    Answer{200, "text/html", "<html><body>Bad Gateway</body></html>"},
    Answer{200, "application/json", "\xff\xfe\x00\x01\x9c\x80garbage\x00"sv},
    Answer{200, "application/json", R"({"messages":[],"convos":[],"feed":[],"lists":[],"follows":[],"cursor":1e999})"},
};

}  // namespace

std::string RecordedRequest::header(const std::string& name) const {
    // Recorded names are lower-cased, so the name asked for must be too, and "Atproto-Proxy" finds
    // "atproto-proxy".
    std::string lower(name);
    std::ranges::transform(lower, lower.begin(), [](unsigned char c) { return std::tolower(c); });
    const auto it = headers.find(lower);
    return it == headers.end() ? std::string() : it->second;
}

Server::Server() : http_(std::make_unique<httplib::Server>()) {
    // Recorded after routing, when the body has been read, and before the
    // answer is written, so a client that has its answer finds its request.
    http_->set_post_routing_handler([this](const httplib::Request& request, httplib::Response&) { record(request); });
    // A fault set answers every XRPC call in its handler's stead.
    http_->set_pre_routing_handler([this](const httplib::Request& request, httplib::Response& response) {
        // Paths outside /xrpc/ are never faulted, so the health check answers even while a fault
        // is set.
        if (!request.path.starts_with("/xrpc/")) return httplib::Server::HandlerResponse::Unhandled;
        Answer answer{};
        {
            std::lock_guard lock(mutex_);
            if (fault_ == Fault::None) return httplib::Server::HandlerResponse::Unhandled;
            // The turn goes on across fault changes and is not reset. Four ServerError calls give
            // 500, 502, 503, 500; switching to Garbage then starts at index 4, its last entry.
            const std::size_t turn = faults_answered_++;
            answer = fault_ == Fault::ServerError ? server_errors[turn % server_errors.size()]
                                                  : garbage[turn % garbage.size()];
        }
        response.status = answer.status;
        if (!answer.type.empty()) response.set_content(std::string(answer.body), std::string(answer.type));
        return httplib::Server::HandlerResponse::Handled;
    });
    // Each write goes out at once: an answer's body, written after its
    // header, does not wait for the client's delayed acknowledgement.
    http_->set_tcp_nodelay(true);
    http_->Get("/_health",
               [](const httplib::Request&, httplib::Response& response) { response.set_content("ok", "text/plain"); });
    // Bound before the thread starts, so the port is known, and a failure can be thrown to whoever
    // constructs the server.
    port_ = http_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) {
        throw std::runtime_error("fake service: cannot bind 127.0.0.1");
    }
    thread_ = std::thread([this] { http_->listen_after_bind(); });
    // This httplib has no ready signal; listen_after_bind flips is_running at once.
    while (!http_->is_running()) {
        std::this_thread::yield();
    }
}

Server::~Server() { stop(); }

void Server::stop() {
    http_->stop();
    // Lets stop run twice, as when a test stops the server and the destructor follows.
    if (thread_.joinable()) {
        thread_.join();
    }
}

std::string Server::url() const { return "http://127.0.0.1:" + std::to_string(port_); }

void Server::record(const httplib::Request& request) {
    RecordedRequest r;
    r.method = request.method;
    r.path = request.path;
    for (const auto& [k, v] : request.params) {
        // A multimap keeps repeated parameters, such as several "members", as separate entries.
        r.query.emplace(k, v);
    }
    for (const auto& [k, v] : request.headers) {
        std::string lower(k);
        std::ranges::transform(lower, lower.begin(), [](unsigned char c) { return std::tolower(c); });
        r.headers.emplace(std::move(lower), v);
    }
    r.body = request.body;
    // Taken only for the append; the copy above is built without holding up other calls.
    std::lock_guard lock(mutex_);
    requests_.push_back(std::move(r));
}

void Server::set_fault(Fault fault) {
    std::lock_guard lock(mutex_);
    fault_ = fault;
}

std::vector<RecordedRequest> Server::requests() const {
    std::lock_guard lock(mutex_);
    // A copy, so later calls do not disturb a test that is walking the list.
    return requests_;
}

std::size_t Server::count(const std::string& path) const {
    std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(std::ranges::count(requests_, path, &RecordedRequest::path));
}

void Server::clear_requests() {
    std::lock_guard lock(mutex_);
    requests_.clear();
}

}  // namespace fake_service
