#pragma once
// An HTTP server on 127.0.0.1 with an ephemeral port that plays the service
// in tests. Tests install handlers; every request is recorded.

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace fake_service {

struct RecordedRequest {
    std::string method;
    std::string path;
    std::multimap<std::string, std::string> query;
    std::multimap<std::string, std::string> headers;  // names lower-cased
    std::string body;

    std::string header(const std::string& name) const;  // first value or ""
};

// How the service answers every XRPC call while set, whatever its handler
// would answer (the call is still recorded; the handler does not run).
enum class Fault {
    None,
    // In turn: 500 with an XRPC error, 502 without a body, 503 with a page.
    ServerError,
    // In turn, all with status 200: JSON cut short, JSON of the wrong shape,
    // a page, bytes that are no text, a value out of range.
    Garbage,
};

class Server {
public:
    Server();
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Stops serving and waits for the calls under way (the destructor does
    // too); a service made of parts stops before they go.
    void stop();

    // "http://127.0.0.1:<port>"
    std::string url() const;
    int port() const { return port_; }

    httplib::Server& http() { return *http_; }

    void set_fault(Fault fault);

    std::vector<RecordedRequest> requests() const;
    std::size_t count(const std::string& path) const;
    void clear_requests();

private:
    void record(const httplib::Request& request);

    std::unique_ptr<httplib::Server> http_;
    std::thread thread_;
    int port_ = 0;
    mutable std::mutex mutex_;
    std::vector<RecordedRequest> requests_;
    Fault fault_ = Fault::None;
    std::size_t faults_answered_ = 0;
};

}  // namespace fake_service
