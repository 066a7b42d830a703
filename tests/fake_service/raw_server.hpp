#pragma once
// A bare HTTP/1.1 server on 127.0.0.1 for fault injection: each request is
// read (head and Content-Length body), recorded, and handed to a script
// that writes whatever bytes it likes (or none), stalls, trickles, resets or
// closes. One thread per connection; keep-alive unless the script closes.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace fake_service {

struct RawRequest {
    std::string method;
    std::string target;  // path and query as sent
    std::string head;    // request line and headers
    std::string body;
    int connection = 0;     // 1 for the first connection accepted, and so on
    int on_connection = 0;  // 1 for the first request on its connection
};

class RawServer;

// One accepted connection, as the script sees it.
class RawConnection {
public:
    // Writes all of `bytes`; false once the peer is gone.
    bool write(std::string_view bytes);
    // Writes `bytes` one at a time, `gap` apart, until done or the server stops.
    bool trickle(std::string_view bytes, std::chrono::milliseconds gap);
    // Waits until the server stops (a stall that never answers).
    void stall();
    // Ends the connection with a TCP reset instead of a close.
    void reset();
    // Ends the connection with an orderly close.
    void close();

private:
    friend class RawServer;
    RawConnection(RawServer& server, int fd) : server_(server), fd_(fd) {}
    RawServer& server_;
    int fd_;
    bool done_ = false;
};

// What the script does after a request; `close` or `reset` on the connection
// end it, otherwise the next request is read on it.
using RawScript = std::function<void(const RawRequest&, RawConnection&)>;

class RawServer {
public:
    explicit RawServer(RawScript script);
    ~RawServer();  // stops stalls and trickles, closes every connection
    RawServer(const RawServer&) = delete;
    RawServer& operator=(const RawServer&) = delete;

    std::string url() const;  // "http://127.0.0.1:<port>"
    std::vector<RawRequest> requests() const;
    std::size_t count(std::string_view path) const;  // requests whose target starts with `path`

    // A complete answer with a Content-Length.
    static std::string answer(int status, std::string_view body,
                              std::string_view headers = "Content-Type: application/json\r\n");

private:
    friend class RawConnection;
    void accept_loop();
    void serve(int fd, int connection);
    // Waits up to `gap`; false when the server is stopping.
    bool wait(std::chrono::milliseconds gap);

    RawScript script_;
    int listen_fd_ = -1;
    int port_ = 0;
    std::thread acceptor_;
    mutable std::mutex mutex_;
    std::condition_variable stopped_;
    bool stopping_ = false;
    std::vector<int> open_fds_;
    std::vector<std::thread> workers_;
    std::vector<RawRequest> requests_;
};

}  // namespace fake_service
