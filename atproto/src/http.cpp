#include <atproto/http.hpp>

#include "curl_library.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <deque>
#include <limits>
#include <list>
#include <mutex>
#include <optional>
#include <pthread.h>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace atproto::http {

namespace {

// As many as the connections kept per host: the most transfers that usually run at once.
constexpr std::size_t max_idle_handles = 6;

bool iequals(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b,
                              [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

}  // namespace

std::string_view Response::header(std::string_view name) const {
    for (const auto& [k, v] : headers) {
        if (iequals(k, name)) {
            return v;
        }
    }
    return {};
}

// One request in flight: owns everything libcurl points into.
struct Transfer {
    Request request;
    Response response;
    std::move_only_function<void(Result<Response>)> done;
    const Curl* curl = nullptr;  // set with `easy`
    CURL* easy = nullptr;
    curl_slist* header_list = nullptr;
    std::size_t max_body = 0;
    bool too_large = false;
    char error_buffer[CURL_ERROR_SIZE] = {};

    ~Transfer() {
        if (easy) curl->easy_cleanup(easy);
        if (header_list) curl->slist_free_all(header_list);
    }

    // Counts the decoded bytes, so a small compressed body cannot grow without bound.
    static size_t on_body(char* data, size_t size, size_t count, void* self) {
        auto& t = *static_cast<Transfer*>(self);
        const size_t n = size * count;
        if (n > t.max_body - t.response.body.size()) {
            t.too_large = true;
            return CURL_WRITEFUNC_ERROR;
        }
        t.response.body.append(data, n);
        return n;
    }

    static size_t on_header(char* data, size_t size, size_t count, void* self) {
        auto& response = static_cast<Transfer*>(self)->response;
        const std::string_view line(data, size * count);
        if (line.starts_with("HTTP/")) {
            // A new status line (after a 100 Continue, say): drop earlier headers.
            response.headers.clear();
        } else if (const auto colon = line.find(':'); colon != std::string_view::npos) {
            response.headers.emplace_back(std::string(trim(line.substr(0, colon))),
                                          std::string(trim(line.substr(colon + 1))));
        }
        return size * count;
    }
};

struct Client::Impl {
    Timeouts timeouts;
    std::mutex mutex;
    std::condition_variable first_request;           // wakes the thread until `multi` exists
    std::deque<std::unique_ptr<Transfer>> incoming;  // guarded by mutex
    std::atomic<bool> stopping = false;              // set under mutex
    // Set by the transport thread under mutex once libcurl is loaded, with the
    // first request; `broken` instead when it cannot be, and then every request fails so.
    const Curl* curl = nullptr;
    CURLM* multi = nullptr;
    std::optional<std::string> broken;
    std::list<std::unique_ptr<Transfer>> running;  // transport thread only
    // Handles of finished transfers, reset, for the next requests: a poll does
    // not build a handle (and its buffers) anew. TLS sessions are shared, so a
    // new connection resumes one instead of a full handshake; the multi handle
    // already shares connections and resolved names. Transport thread only.
    std::vector<CURL*> idle;
    CURLSH* share = nullptr;
    std::thread thread;

    explicit Impl(Timeouts t) : timeouts(t) {}

    ~Impl() {
        if (thread.joinable()) {
            {
                std::lock_guard lock(mutex);
                stopping = true;
            }
            wake();
            thread.join();
        }
        for (CURL* easy : idle) curl->easy_cleanup(easy);
        if (multi) curl->multi_cleanup(multi);
        if (share) curl->share_cleanup(share);
    }

    // Wakes the transport thread, whether it waits for its first request or in libcurl.
    void wake() {
        CURLM* waiting_in = nullptr;
        {
            std::lock_guard lock(mutex);
            waiting_in = multi;
        }
        if (waiting_in) {
            curl->multi_wakeup(waiting_in);
        } else {
            first_request.notify_one();
        }
    }

    void fail(std::unique_ptr<Transfer> t, std::string message) {
        t->done(std::unexpected(Error::transport(std::move(message))));
    }

    bool configure(Transfer& t) {
        t.curl = curl;
        if (idle.empty()) {
            t.easy = curl->easy_init();
        } else {
            t.easy = idle.back();
            idle.pop_back();
        }
        if (!t.easy) return false;
        CURL* e = t.easy;
        const auto& r = t.request;
        if (share) curl->easy_setopt(e, CURLOPT_SHARE, share);
        curl->easy_setopt(e, CURLOPT_URL, r.url.c_str());
        curl->easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
        curl->easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
        curl->easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "gzip, zstd, deflate");
        curl->easy_setopt(e, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS));
        // Over TLS a new transfer waits for a connection still being made, to
        // share it if the service speaks HTTP/2. Plain HTTP is HTTP/1.1 here,
        // where that wait would last until the other transfer's whole answer.
        if (iequals(std::string_view(r.url).substr(0, 8), "https://")) {
            curl->easy_setopt(e, CURLOPT_PIPEWAIT, 1L);
        }
        curl->easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, timeouts.connect_ms);
        curl->easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, timeouts.low_speed_bytes);
        curl->easy_setopt(e, CURLOPT_LOW_SPEED_TIME, timeouts.low_speed_seconds);
        curl->easy_setopt(e, CURLOPT_TIMEOUT_MS, timeouts.total_ms);
        t.max_body = timeouts.max_body_bytes;
        curl->easy_setopt(e, CURLOPT_ERRORBUFFER, t.error_buffer);
        curl->easy_setopt(e, CURLOPT_WRITEFUNCTION, &Transfer::on_body);
        curl->easy_setopt(e, CURLOPT_WRITEDATA, &t);
        curl->easy_setopt(e, CURLOPT_HEADERFUNCTION, &Transfer::on_header);
        curl->easy_setopt(e, CURLOPT_HEADERDATA, &t);
        curl->easy_setopt(e, CURLOPT_PRIVATE, &t);

        if (r.method == "POST" || !r.body.empty()) {
            curl->easy_setopt(e, CURLOPT_POSTFIELDS, r.body.data());
            curl->easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r.body.size()));
        }
        if (r.method != "GET" && r.method != "POST") {
            curl->easy_setopt(e, CURLOPT_CUSTOMREQUEST, r.method.c_str());
        }
        // libcurl sends a request again on a new connection when a reused one
        // dies before the answer, although the server may have acted on it. A
        // connection of its own is never "reused", so this one goes out once.
        if (r.method == "POST" || r.method == "PATCH") {
            curl->easy_setopt(e, CURLOPT_FRESH_CONNECT, 1L);
        }
        for (const auto& [name, value] : r.headers) {
            const std::string line = name + ": " + value;
            curl_slist* next = curl->slist_append(t.header_list, line.c_str());
            if (!next) return false;
            t.header_list = next;
        }
        // No "Expect: 100-continue" round trip before larger bodies, and no
        // form content type that the caller did not ask for.
        const bool typed =
            std::ranges::any_of(r.headers, [](const auto& h) { return iequals(h.first, "Content-Type"); });
        for (const char* removal : {"Expect:", typed ? nullptr : "Content-Type:"}) {
            if (!removal) continue;
            curl_slist* next = curl->slist_append(t.header_list, removal);
            if (!next) return false;
            t.header_list = next;
        }
        curl->easy_setopt(e, CURLOPT_HTTPHEADER, t.header_list);
        return true;
    }

    void take_incoming() {
        std::deque<std::unique_ptr<Transfer>> batch;
        {
            std::lock_guard lock(mutex);
            batch.swap(incoming);
        }
        for (auto& t : batch) {
            if (!configure(*t)) {
                fail(std::move(t), "cannot set up the request");
                continue;
            }
            if (const CURLMcode rc = curl->multi_add_handle(multi, t->easy); rc != CURLM_OK) {
                fail(std::move(t), curl->multi_error(rc));
                continue;
            }
            running.push_back(std::move(t));
        }
    }

    void finish(CURL* easy, CURLcode code) {
        const auto it = std::ranges::find_if(running, [easy](const auto& t) { return t->easy == easy; });
        if (it == running.end()) return;
        std::unique_ptr<Transfer> t = std::move(*it);
        running.erase(it);
        curl->multi_remove_handle(multi, easy);
        long status = 0;
        curl->easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        keep_idle(std::exchange(t->easy, nullptr));
        if (code != CURLE_OK) {
            std::string message = t->too_large         ? fmt::format("the answer is longer than {} bytes", t->max_body)
                                  : t->error_buffer[0] ? std::string(t->error_buffer)
                                                       : curl->easy_error(code);
            fail(std::move(t), std::move(message));
            return;
        }
        t->response.status = static_cast<int>(status);
        auto done = std::move(t->done);
        Response response = std::move(t->response);
        t.reset();
        done(std::move(response));
    }

    // A handle whose transfer has ended, back to its defaults for the next
    // one (its options point into the ended transfer). A few are kept.
    void keep_idle(CURL* easy) {
        if (idle.size() >= max_idle_handles) {
            curl->easy_cleanup(easy);
            return;
        }
        curl->easy_reset(easy);
        idle.push_back(easy);
    }

    // Loads libcurl and makes the multi handle; why not, when it cannot.
    std::optional<std::string> open_multi() {
        auto loaded = http::curl();
        if (!loaded) return "no HTTP client: " + loaded.error();
        CURLM* made = (*loaded)->multi_init();
        if (!made) return std::string("no HTTP client: curl_multi_init failed");
        // Like browsers: a few connections per host, reused; HTTP/2 multiplexes
        // on one. Also keeps thread-per-connection servers from starving.
        (*loaded)->multi_setopt(made, CURLMOPT_MAX_HOST_CONNECTIONS, 6L);
        // Without it, every new connection makes a full TLS handshake.
        if (CURLSH* made_share = (*loaded)->share_init()) {
            (*loaded)->share_setopt(made_share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
            share = made_share;
        }
        std::lock_guard lock(mutex);
        curl = *loaded;
        multi = made;
        return std::nullopt;
    }

    void fail_incoming(const std::string& message) {
        std::deque<std::unique_ptr<Transfer>> batch;
        {
            std::lock_guard lock(mutex);
            batch.swap(incoming);
        }
        for (auto& t : batch) fail(std::move(t), message);
    }

    void run() {
        pthread_setname_np(pthread_self(), "http");
        // Nothing of libcurl until the first request: a program that never
        // sends one never loads it.
        {
            std::unique_lock lock(mutex);
            first_request.wait(lock, [this] { return stopping || !incoming.empty(); });
        }
        if (stopping) {
            fail_incoming("the transport was shut down");
            return;
        }
        if (auto why = open_multi()) {
            {
                std::lock_guard lock(mutex);
                broken = why;
            }
            fail_incoming(*why);
            return;
        }
        while (!stopping) {
            take_incoming();
            int still_running = 0;
            curl->multi_perform(multi, &still_running);
            int queued = 0;
            while (CURLMsg* msg = curl->multi_info_read(multi, &queued)) {
                if (msg->msg == CURLMSG_DONE) {
                    finish(msg->easy_handle, msg->data.result);
                }
            }
            // With nothing running, sleep until a request or the shutdown wakes
            // the thread; libcurl shortens the wait for its own timers.
            curl->multi_poll(multi, nullptr, 0, still_running ? 1000 : std::numeric_limits<int>::max(), nullptr);
        }
        // Shutting down: nothing may be left waiting forever.
        take_incoming();
        for (auto& t : running) {
            curl->multi_remove_handle(multi, t->easy);
            fail(std::move(t), "the transport was shut down");
        }
        running.clear();
    }
};

Result<std::unique_ptr<Client>> Client::create(Timeouts timeouts) {
    auto impl = std::make_unique<Impl>(timeouts);
    try {
        impl->thread = std::thread([raw = impl.get()] { raw->run(); });
    } catch (const std::system_error& e) {
        return std::unexpected(Error::transport(fmt::format("no HTTP client: {}", e.what())));
    }
    return std::unique_ptr<Client>(new Client(std::move(impl)));
}

Client::Client(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Client::~Client() = default;

void Client::start(Request request, std::move_only_function<void(Result<Response>)> done) {
    auto t = std::make_unique<Transfer>();
    t->request = std::move(request);
    t->done = std::move(done);
    std::optional<std::string> refused;
    bool first = false;
    {
        std::lock_guard lock(impl_->mutex);
        if (impl_->stopping) {
            refused = "the transport was shut down";
        } else if (impl_->broken) {
            refused = *impl_->broken;
        } else {
            first = impl_->incoming.empty();
            impl_->incoming.push_back(std::move(t));
        }
    }
    if (refused) {
        t->done(std::unexpected(Error::transport(std::move(*refused))));
        return;
    }
    // The thread takes all that waits at once: requests made together (a
    // tick's polls) wake it once, with the first of them.
    if (first) impl_->wake();
}

Result<std::shared_ptr<Client>> shared_client() {
    static std::mutex mutex;
    static std::weak_ptr<Client> weak;
    std::lock_guard lock(mutex);
    if (auto client = weak.lock()) return client;
    auto created = Client::create();
    if (!created) return std::unexpected(std::move(created.error()));
    std::shared_ptr<Client> client = std::move(*created);
    weak = client;
    return client;
}

}  // namespace atproto::http
