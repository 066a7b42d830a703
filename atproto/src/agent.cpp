/*
 * Sends XRPC requests over HTTP for one account and keeps its session alive. A query or procedure
 * becomes a Call, which send_once turns into a request from the current configuration; the
 * answer's body then comes back as text or JSON. When the service says that the access token is no
 * longer good, the call refreshes the session and is sent a second time. Concurrent calls share
 * one refresh. Configuration, session and callbacks are guarded by mutex_, which is released
 * before each co_await, so code that resumes must check again that the session is still the one it
 * started with.
 */
#include <atproto/agent.hpp>

#include <atproto/json.hpp>
#include <atproto/syntax.hpp>

#include <boost/asio/use_awaitable.hpp>
#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include <fmt/format.h>

namespace atproto {

namespace bj = boost::json;

namespace {

// Works on bytes, so a UTF-8 character becomes one escape per byte: a space gives "%20", "é" gives
// "%C3%A9".
std::string percent_encode(std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        // A plain char may be negative; without the cast, c >> 4 would then index before the start
        // of hex.
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~') {
            out += ch;
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// For the parameters limit=50 and cursor="a b" the URL ends in "?limit=50&cursor=a%20b". Trailing
// slashes of the endpoint go first, so that the path does not begin with a double slash.
std::string xrpc_url(std::string_view endpoint, std::string_view nsid, const Params& params) {
    while (endpoint.ends_with('/')) endpoint.remove_suffix(1);
    std::string url = fmt::format("{}/xrpc/{}", endpoint, nsid);
    char separator = '?';
    for (const auto& [name, value] : params) {
        if (name.empty()) continue;
        url += separator;
        url += percent_encode(name);
        url += '=';
        url += percent_encode(value);
        // Changed only after a parameter was written: when the first ones are skipped for an empty
        // name, the next still gets the "?".
        separator = '&';
    }
    return url;
}

// An error answer: the service's `error` and `message` when the body is the
// usual JSON object, else the body's text (shortened) as the message.
Error error_of(const http::Response& response) {
    Error e{Error::Kind::Http, response.status, {}, {}};
    bj::error_code ec;
    const bj::value body = bj::parse(bj::string_view(response.body.data(), response.body.size()), ec);
    if (!ec && body.is_object()) {
        const bj::object& o = body.get_object();
        // Each member counts only when it is a string; otherwise its field stays empty, and the
        // status still tells the caller what happened.
        if (const auto* error = o.if_contains("error"); error && error->is_string()) e.error = error->get_string();
        if (const auto* message = o.if_contains("message"); message && message->is_string()) {
            e.message = message->get_string();
        }
        return e;
    }
    constexpr std::size_t max_message = 512;
    e.message = response.body.substr(0, max_message);
    // An empty body would leave nothing to show, so a bare 502 reads "HTTP status 502".
    if (e.message.empty()) e.message = fmt::format("HTTP status {}", response.status);
    return e;
}

// An answer that says the session's access token is not (or no longer)
// good: any 401, or a 400 naming a token or authentication error. One
// refresh follows; when the service refuses that too, the session is over.
bool says_session_invalid(const Error& error) {
    if (error.kind != Error::Kind::Http) return false;
    // "ExpiredToken" counts whatever the status is; the names below count only with a 400.
    if (error.status == 401 || error.error == "ExpiredToken") return true;
    return error.status == 400 &&
           (error.error == "InvalidToken" || error.error == "AuthenticationRequired" || error.error == "AuthMissing" ||
            error.error == "BadJwt" || error.error == "BadJwtSignature");
}

// The body of a successful answer; an error answer as its error.
Result<std::string> body_of(http::Response& response) {
    // Redirect answers that reach this point are errors too, as is everything else outside 200 to
    // 299.
    if (response.status < 200 || response.status >= 300) {
        return std::unexpected(error_of(response));
    }
    // Moves the text out of the response, which is of no further use to the caller.
    return std::move(response.body);
}

// An answer's body as JSON, null when it is empty.
Result<bj::value> json_of(Result<std::string> body) {
    if (!body) return std::unexpected(std::move(body.error()));
    if (body->empty()) return bj::value(nullptr);
    return json::parse(*body);
}

// Lets query and procedure reuse the text versions. The awaitable is a by-value parameter, so this
// coroutine's frame owns it until it has been awaited.
boost::asio::awaitable<Result<bj::value>> json_of(boost::asio::awaitable<Result<std::string>> answer) {
    auto body = co_await std::move(answer);
    co_return json_of(std::move(body));
}

}  // namespace

// One request, independent of endpoint and session, so that it can be sent again after a refresh.
// Access takes whatever token the session holds at the moment of sending, None sends no token, and
// Given sends `bearer`.
struct Agent::Call {
    enum class Auth { Access, None, Given };
    std::string method = {};
    std::string nsid = {};
    Params params = {};
    std::optional<std::string> body = {};
    Auth auth = Auth::Access;
    std::string bearer = {};  // for Auth::Given
    std::optional<std::string> proxy = {};
};

// Does not fail when the shared client is unavailable: http_ then holds the error, and each
// request returns it from send_once.
Agent::Agent(Config config, std::shared_ptr<http::Client> http)
    : http_(http ? Result<std::shared_ptr<http::Client>>(std::move(http)) : http::shared_client()),
      config_(std::move(config)) {}

Config Agent::config() const {
    std::lock_guard lock(mutex_);
    return config_;
}

// Replaces endpoint, session and headers in one step. A refresh under way compares refresh tokens
// before it stores anything, so it does not put its tokens into a different session.
void Agent::set_config(Config config) {
    std::lock_guard lock(mutex_);
    config_ = std::move(config);
}

std::string Agent::endpoint() const {
    std::lock_guard lock(mutex_);
    return config_.endpoint;
}

// Applies from the next send on, including the second send of a call that is waiting for a
// refresh.
void Agent::set_endpoint(std::string endpoint) {
    std::lock_guard lock(mutex_);
    config_.endpoint = std::move(endpoint);
}

std::optional<Session> Agent::session() const {
    std::lock_guard lock(mutex_);
    return config_.session;
}

std::optional<std::string> Agent::did() const {
    std::lock_guard lock(mutex_);
    if (!config_.session) return std::nullopt;
    return config_.session->did;
}

// With no value the header is left out; with an empty list it is still added, with empty text.
void Agent::set_labelers_header(std::optional<std::vector<std::string>> labelers) {
    std::lock_guard lock(mutex_);
    config_.labelers_header = std::move(labelers);
}

void Agent::set_proxy_header(std::optional<std::string> proxy) {
    std::lock_guard lock(mutex_);
    config_.proxy_header = std::move(proxy);
}

void Agent::set_session_keeper(SessionKeeper keeper) {
    std::lock_guard lock(mutex_);
    keeper_ = std::move(keeper);
}

void Agent::set_on_session_ended(std::function<void()> ended) {
    std::lock_guard lock(mutex_);
    ended_ = std::move(ended);
}

// Builds the request under the lock and sends it without. `token` receives the access token that
// was used, or nothing; call needs it to tell whether a refresh can help and which token was
// refused. `call` is a reference, so the caller must keep it alive until this has finished.
boost::asio::awaitable<Result<std::string>> Agent::send_once(const Call& call, std::optional<std::string>* token) {
    http::Request request;
    request.method = call.method;
    {
        // This scope must end before the co_await below: the coroutine may resume on another
        // thread, and a mutex has to be unlocked by the thread that locked it.
        std::lock_guard lock(mutex_);
        request.url = xrpc_url(config_.endpoint, call.nsid, call.params);
        *token = std::nullopt;
        // Without a session the request goes out with no Authorization header and the token stays
        // empty, so a 401 is handed to the caller and starts no refresh.
        if (call.auth == Call::Auth::Access && config_.session) {
            *token = config_.session->access_jwt;
            request.headers.emplace_back("Authorization", "Bearer " + **token);
        } else if (call.auth == Call::Auth::Given) {
            request.headers.emplace_back("Authorization", "Bearer " + call.bearer);
        }
        // The proxy given for this call wins over the configured one.
        if (const auto& proxy = call.proxy ? call.proxy : config_.proxy_header) {
            request.headers.emplace_back("atproto-proxy", *proxy);
        }
        if (config_.labelers_header) {
            request.headers.emplace_back("atproto-accept-labelers",
                                         fmt::format("{}", fmt::join(*config_.labelers_header, ", ")));
        }
    }
    if (call.body) {
        request.headers.emplace_back("Content-Type", "application/json");
        // Copied, not moved: the same Call may be sent a second time.
        request.body = *call.body;
    }
    if (!http_) co_return std::unexpected(http_.error());
    // Named: g++ 12 mishandles temporaries inside co_await expressions.
    http::Client& transport = **http_;
    auto response = co_await transport.send(std::move(request));
    if (!response) co_return std::unexpected(std::move(response.error()));
    co_return body_of(*response);
}

// Sends, and on a refused access token refreshes and sends again. The second send picks up the new
// token by itself, because send_once reads the session afresh. If the refresh fails, the caller
// gets the refresh's error in place of the first answer's.
boost::asio::awaitable<Result<std::string>> Agent::call(Call call) {
    std::optional<std::string> token;
    auto answer = co_await send_once(call, &token);
    if (answer || !says_session_invalid(answer.error()) || !token) {
        co_return answer;
    }
    if (auto refreshed = co_await refresh_after(*token); !refreshed) {
        co_return std::unexpected(std::move(refreshed.error()));
    }
    co_return co_await send_once(call, &token);  // once only, whatever it answers
}

// Makes sure that a refused token is refreshed by one call only. Say A and B were both sent with
// token T1 and both get a 401: A starts the refresh, B finds refreshing_ set and waits for A's
// result. C, whose 401 arrives after that, sees T2 in the session and returns at once to send
// again.
boost::asio::awaitable<Result<void>> Agent::refresh_after(std::string expired_access) {
    std::shared_ptr<Flight> flight;
    std::string refresh_jwt;
    {
        std::lock_guard lock(mutex_);
        if (!config_.session) co_return std::unexpected(Error::no_session());
        // Another call refreshed since this one was sent: its tokens will do.
        if (config_.session->access_jwt != expired_access) co_return Result<void>();
        if (refreshing_) {
            flight = refreshing_;
        } else {
            // Set under the same lock as the checks above, so two calls cannot both become the one
            // that refreshes.
            refreshing_ = std::make_shared<Flight>();
            refresh_jwt = config_.session->refresh_jwt;
        }
    }
    // Waits with the lock released; the refreshing call needs it to store its result.
    if (flight) co_return co_await flight->wait();

    Result<void> result = co_await refresh(std::move(refresh_jwt));
    {
        std::lock_guard lock(mutex_);
        // Emptied before the result is handed out. After a failed refresh that left the session in
        // place, a later call can therefore start a new attempt.
        flight = std::move(refreshing_);
    }
    flight->set(result);
    co_return result;
}

// Trades the refresh token for new tokens. It uses send_once and not call, so a 401 here cannot
// start another refresh. The token passed in also identifies the session: each later step compares
// it with the current one and leaves a session that has been replaced alone.
boost::asio::awaitable<Result<void>> Agent::refresh(std::string refresh_jwt) {
    Call call{.method = "POST",
              .nsid = "com.atproto.server.refreshSession",
              .auth = Call::Auth::Given,
              .bearer = refresh_jwt};
    std::optional<std::string> unused;
    auto refreshed = co_await send_once(call, &unused);
    auto answer = json_of(std::move(refreshed));
    if (!answer) {
        // A refresh token that the service refuses stays refused: the session
        // is over. Transport failures and server errors may pass.
        const Error& e = answer.error();
        std::lock_guard lock(mutex_);
        if (e.kind == Error::Kind::Http && (e.status == 400 || e.status == 401 || e.status == 403) && config_.session &&
            config_.session->refresh_jwt == refresh_jwt) {
            // Calls that come later find no session and go out without a token. The exchange
            // empties ended_, so a callback runs at most once for each time it is set.
            config_.session.reset();
            if (auto ended = std::exchange(ended_, nullptr)) ended();
        }
        co_return std::unexpected(std::move(answer.error()));
    }
    if (!answer->is_object()) co_return std::unexpected(Error::decode("refreshSession: expected an object"));
    SessionKeeper keeper;
    Config kept;
    {
        // A replaced session is reported as success: the waiting call is simply sent again with
        // whatever session is there now.
        std::lock_guard lock(mutex_);
        // Keep the new tokens unless the session was replaced meanwhile.
        if (!config_.session || config_.session->refresh_jwt != refresh_jwt) co_return Result<void>();
        auto updated = config_.session->updated_by(answer->get_object());
        if (!updated) co_return std::unexpected(std::move(updated.error()));
        // A copy with the new tokens goes to the keeper, while config_ keeps the old ones until
        // the keeper has finished.
        kept = config_;
        kept.session = std::move(*updated);
        keeper = keeper_;
    }
    // The service has retired the old refresh token: the new one is kept
    // before any call can use it (calls that meet the old, expired access
    // token meanwhile wait for this refresh).
    if (keeper) co_await keeper(kept);
    // Checked again, since the session may have ended or been replaced while the keeper ran. Only
    // the session is written back, so an endpoint or header changed in that time survives.
    std::lock_guard lock(mutex_);
    if (config_.session && config_.session->refresh_jwt == refresh_jwt) config_.session = std::move(kept.session);
    co_return Result<void>();
}

// Stores the session and, if it names a PDS endpoint, sends later requests there; otherwise the
// endpoint stays as it is. Both change under one lock, so no request pairs the new token with the
// old endpoint.
Result<Session> Agent::adopt(const Session& session) {
    std::lock_guard lock(mutex_);
    config_.session = session;
    if (auto pds = session.pds_endpoint()) config_.endpoint = std::move(*pds);
    return session;
}

// Signs in without sending a token, so a 401 for a wrong password comes straight back and does not
// refresh an older session. That older session is replaced only once the answer has been decoded.
boost::asio::awaitable<Result<Session>> Agent::create_session(std::string identifier, std::string password) {
    bj::object input;
    input["identifier"] = std::move(identifier);
    input["password"] = std::move(password);
    Call call{.method = "POST",
              .nsid = "com.atproto.server.createSession",
              .body = bj::serialize(input),
              .auth = Call::Auth::None};
    // The local variable `call` hides the method of that name, hence this->.
    auto body = co_await this->call(std::move(call));
    auto answer = json_of(std::move(body));
    if (!answer) co_return std::unexpected(std::move(answer.error()));
    auto session = Session::from_json(*answer);
    if (!session) co_return std::unexpected(std::move(session.error()));
    co_return adopt(*session);
}

// Installs the session before it is checked, because getSession takes its token from the
// configuration and may need to refresh it. Any failure, a transport error included, leaves the
// agent with no session.
boost::asio::awaitable<Result<Session>> Agent::resume_session(Session session) {
    {
        std::lock_guard lock(mutex_);
        config_.session = std::move(session);
    }
    const auto fail = [this](Error e) -> Result<Session> {
        std::lock_guard lock(mutex_);
        config_.session.reset();
        return std::unexpected(std::move(e));
    };
    auto answer = co_await query("com.atproto.server.getSession", {});
    if (!answer) co_return fail(std::move(answer.error()));
    if (!answer->is_object()) co_return fail(Error::decode("getSession: expected an object"));
    // Laid over the current session: the tokens may have been refreshed meanwhile.
    auto current = this->session();
    // The session can be gone although the query succeeded, for instance when set_config was
    // called meanwhile.
    if (!current) co_return fail(Error::no_session());
    auto updated = current->updated_by(answer->get_object());
    if (!updated) co_return fail(std::move(updated.error()));
    co_return adopt(*updated);
}

// Not a coroutine itself: nsid is copied into the Call before this returns, so the caller's text
// need not outlive the awaitable.
boost::asio::awaitable<Result<std::string>> Agent::query_body(std::string_view nsid, Params params,
                                                              CallOptions options) {
    return call(Call{
        .method = "GET", .nsid = std::string(nsid), .params = std::move(params), .proxy = std::move(options.proxy)});
}

boost::asio::awaitable<Result<std::string>> Agent::procedure_body(std::string_view nsid, bj::value input,
                                                                  CallOptions options) {
    std::optional<std::string> body;
    // A null input means no body, and then send_once adds no Content-Type either.
    if (!input.is_null()) body = bj::serialize(input);
    return call(
        Call{.method = "POST", .nsid = std::string(nsid), .body = std::move(body), .proxy = std::move(options.proxy)});
}

boost::asio::awaitable<Result<bj::value>> Agent::query(std::string_view nsid, Params params, CallOptions options) {
    return json_of(query_body(nsid, std::move(params), std::move(options)));
}

boost::asio::awaitable<Result<bj::value>> Agent::procedure(std::string_view nsid, bj::value input,
                                                           CallOptions options) {
    return json_of(procedure_body(nsid, std::move(input), std::move(options)));
}

// An error does not prove that nothing was written: the service may have created the record and
// sent an answer whose uri or cid cannot be read.
boost::asio::awaitable<Result<CreatedRecord>> Agent::create_record(std::string repo, std::string collection,
                                                                   bj::value record) {
    bj::object input;
    input["repo"] = std::move(repo);
    input["collection"] = std::move(collection);
    input["record"] = std::move(record);
    auto answer = co_await procedure("com.atproto.repo.createRecord", std::move(input));
    if (!answer) co_return std::unexpected(std::move(answer.error()));
    auto object = json::object_of(*answer, "createRecord");
    if (!object) co_return std::unexpected(std::move(object.error()));
    auto uri = json::string_field(**object, "uri");
    if (!uri) co_return std::unexpected(std::move(uri.error()));
    auto cid = json::string_field(**object, "cid");
    if (!cid) co_return std::unexpected(std::move(cid.error()));
    co_return CreatedRecord{std::move(*uri), std::move(*cid)};
}

boost::asio::awaitable<Result<void>> Agent::delete_record(std::string at_uri) {
    constexpr std::string_view prefix = "at://";
    // The views below point into at_uri, a by-value parameter that lives in the coroutine frame.
    const std::string_view uri = at_uri;
    if (!uri.starts_with(prefix)) {
        co_return std::unexpected(Error::invalid(fmt::format("not an AT-URI: {:?}", uri)));
    }
    const std::string_view rest = uri.substr(prefix.size());
    const std::size_t first = rest.find('/');
    // For "alice.test/app.bsky.feed.post/3k" first is 10 and second is 29, so the collection is
    // the 18 characters from 11 and the key starts at 30.
    const std::size_t second = first == std::string_view::npos ? first : rest.find('/', first + 1);
    if (second == std::string_view::npos) {
        co_return std::unexpected(Error::invalid(fmt::format("no record key in {:?}", uri)));
    }
    const std::string_view repo = rest.substr(0, first);
    const std::string_view collection = rest.substr(first + 1, second - first - 1);
    const std::string_view rkey = rest.substr(second + 1);
    if (!is_valid_at_identifier(repo)) {
        co_return std::unexpected(Error::invalid(fmt::format("invalid repository {:?} in {:?}", repo, uri)));
    }
    if (!is_valid_nsid(collection)) {
        co_return std::unexpected(Error::invalid(fmt::format("invalid collection {:?} in {:?}", collection, uri)));
    }
    // Everything after the second slash is taken as the key, so a further path part or a "#"
    // fragment is refused here.
    if (!is_valid_record_key(rkey)) {
        co_return std::unexpected(Error::invalid(fmt::format("invalid record key {:?} in {:?}", rkey, uri)));
    }
    bj::object input;
    input["repo"] = repo;
    input["collection"] = collection;
    input["rkey"] = rkey;
    auto answer = co_await procedure("com.atproto.repo.deleteRecord", std::move(input));
    if (!answer) co_return std::unexpected(std::move(answer.error()));
    co_return Result<void>();
}

}  // namespace atproto
