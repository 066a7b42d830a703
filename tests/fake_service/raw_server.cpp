/*
 * Accepts connections on a loopback port and gives each its own thread, which cuts the byte stream
 * into requests, records them and runs the script on each. One mutex guards the request log, the
 * open descriptors, the worker list and the stop flag, and a condition variable wakes waiting
 * scripts when the server stops. The script runs without that mutex, possibly on several threads
 * at once, so whatever state it shares needs its own protection.
 */
#include "fake_service/raw_server.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <stdexcept>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace fake_service {

namespace {

std::string lower(std::string_view s) {
    std::string out(s);
    // The unsigned char parameter matters: std::tolower is undefined for negative values other
    // than EOF.
    std::ranges::transform(out, out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

// The Content-Length of a request head, 0 when absent.
std::size_t content_length(std::string_view head) {
    const std::string text = lower(head);
    const auto at = text.find("\r\ncontent-length:");
    if (at == std::string::npos) return 0;
    // 17 is the length of the search text, CR and LF included; stoul skips the blank after the
    // colon and stops at the line's end.
    return std::stoul(text.substr(at + 17));
}

}  // namespace

bool RawConnection::write(std::string_view bytes) {
    while (!bytes.empty()) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error return; otherwise SIGPIPE
        // could end the whole test process. A short send loops on with the rest.
        const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

bool RawConnection::trickle(std::string_view bytes, std::chrono::milliseconds gap) {
    for (const char c : bytes) {
        if (!write(std::string_view(&c, 1)) || !server_.wait(gap)) return false;
    }
    return true;
}

void RawConnection::stall() {
    while (server_.wait(std::chrono::milliseconds(1000))) {
    }
}

void RawConnection::reset() {
    const linger hard{.l_onoff = 1, .l_linger = 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    close();
}

void RawConnection::close() {
    ::shutdown(fd_, SHUT_RDWR);
    // Only shuts the socket down and marks it done; serve closes the descriptor once the script
    // has returned.
    done_ = true;
}

RawServer::RawServer(RawScript script) : script_(std::move(script)) {
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port was left at 0, so the kernel picks a free one and getsockname reads it back.
    if (listen_fd_ < 0 || ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listen_fd_, 64) != 0 ||
        ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        throw std::runtime_error("raw server: cannot listen on 127.0.0.1");
    }
    port_ = ntohs(address.sin_port);
    // Started last, when the socket is listening and port_ is set.
    acceptor_ = std::thread([this] { accept_loop(); });
}

RawServer::~RawServer() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        for (const int fd : open_fds_) ::shutdown(fd, SHUT_RDWR);
    }
    // Wakes stalls and trickles; shutting down the listening socket then gets the acceptor out of
    // accept4. Once it is joined, no new worker can appear.
    stopped_.notify_all();
    ::shutdown(listen_fd_, SHUT_RDWR);
    acceptor_.join();
    ::close(listen_fd_);
    std::vector<std::thread> workers;
    {
        std::lock_guard lock(mutex_);
        workers.swap(workers_);
    }
    // Joined without the mutex, because each worker takes it before it ends.
    for (auto& worker : workers) worker.join();
}

std::string RawServer::url() const { return fmt::format("http://127.0.0.1:{}", port_); }

std::vector<RawRequest> RawServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::size_t RawServer::count(std::string_view path) const {
    std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(
        std::ranges::count_if(requests_, [&](const RawRequest& r) { return r.target.starts_with(path); }));
}

std::string RawServer::answer(int status, std::string_view body, std::string_view headers) {
    // Each line in headers must bring its own CRLF. With status 200, body "{}" and empty headers
    // this gives "HTTP/1.1 200 X", "Content-Length: 2", a blank line and the body.
    return fmt::format("HTTP/1.1 {} X\r\n{}Content-Length: {}\r\n\r\n{}", status, headers, body.size(), body);
}

bool RawServer::wait(std::chrono::milliseconds gap) {
    std::unique_lock lock(mutex_);
    // wait_for returns the predicate's value, so this is true after a full gap and false as soon
    // as stopping_ is set. The mutex is released while waiting.
    return !stopped_.wait_for(lock, gap, [this] { return stopping_; });
}

void RawServer::accept_loop() {
    for (int connection = 1;; ++connection) {
        const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        std::lock_guard lock(mutex_);
        // Checked under the lock: a connection accepted after the destructor went through
        // open_fds_ would otherwise never be shut down, and its worker could block the join.
        if (fd < 0 || stopping_) {
            if (fd >= 0) ::close(fd);
            return;
        }
        open_fds_.push_back(fd);
        workers_.emplace_back([this, fd, connection] { serve(fd, connection); });
    }
}

void RawServer::serve(int fd, int connection) {
    RawConnection conn(*this, fd);
    std::string buffer;
    char chunk[16384];
    for (int on_connection = 1; !conn.done_; ++on_connection) {
        std::size_t end;
        while ((end = buffer.find("\r\n\r\n")) == std::string::npos) {
            const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
            if (n <= 0) {
                conn.done_ = true;
                break;
            }
            buffer.append(chunk, static_cast<std::size_t>(n));
        }
        if (conn.done_) break;
        RawRequest request;
        // Keeps the CRLF of the last header line. If the blank line is found at end = 20, the head
        // is 22 bytes and the body starts at 24.
        request.head = buffer.substr(0, end + 2);
        const std::size_t length = content_length(request.head);
        while (buffer.size() < end + 4 + length) {
            const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
            if (n <= 0) break;
            buffer.append(chunk, static_cast<std::size_t>(n));
        }
        request.body = buffer.substr(end + 4, length);
        // Bytes past the body stay in the buffer as the start of the next request. The min covers
        // a peer that left before sending its whole body; such a request is still recorded and
        // scripted.
        buffer.erase(0, std::min(buffer.size(), end + 4 + length));
        const auto line_end = request.head.find("\r\n");
        const std::string_view line = std::string_view(request.head).substr(0, line_end);
        request.method = std::string(line.substr(0, line.find(' ')));
        const auto target_start = line.find(' ') + 1;
        // For "GET /a?b=1 HTTP/1.1" the target starts at 4 and the last blank is at 10, which
        // leaves the six characters "/a?b=1".
        request.target = std::string(line.substr(target_start, line.rfind(' ') - target_start));
        request.connection = connection;
        request.on_connection = on_connection;
        {
            std::lock_guard lock(mutex_);
            requests_.push_back(request);
        }
        script_(request, conn);
    }
    std::lock_guard lock(mutex_);
    // Removed from the list and closed under one lock, so the destructor cannot shut down a
    // descriptor number that has since been reused.
    std::erase(open_fds_, fd);
    ::close(fd);
}

}  // namespace fake_service
