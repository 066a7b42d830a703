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

class Server {
public:
    Server();
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // "http://127.0.0.1:<port>"
    std::string url() const;
    int port() const { return port_; }

    httplib::Server& http() { return *http_; }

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
};

}  // namespace fake_service
