#pragma once
// The service agent: endpoint, session and headers behind one lock, and the
// XRPC calls made with them. One agent is shared by many coroutines on any
// threads; calls whose answer says the access token is not good (an
// expired token, any 401, a 400 naming a token error) refresh the session
// once (one refresh for all calls that meet it together) and are repeated once.

#include <atproto/error.hpp>
#include <atproto/http.hpp>
#include <atproto/params.hpp>
#include <atproto/session.hpp>

#include <boost/asio/awaitable.hpp>
#include <boost/json/value.hpp>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace atproto {

struct CallOptions {
    // The "atproto-proxy" header for this call (a DID, "#" and a service id);
    // overrides the agent's configured proxy header.
    std::optional<std::string> proxy = {};
};

// What createRecord answers.
struct CreatedRecord {
    std::string uri = {};
    std::string cid = {};
    bool operator==(const CreatedRecord&) const = default;
};

class Agent {
public:
    // Without a transport of its own the agent uses the shared one; when that
    // cannot be had, every call fails with the reason.
    explicit Agent(Config config, std::shared_ptr<http::Client> http = nullptr);
    Agent(const Agent&) = delete;
    Agent& operator=(const Agent&) = delete;

    // The configuration as one value: a consistent snapshot, or replaced whole.
    Config config() const;
    void set_config(Config config);

    std::string endpoint() const;
    void set_endpoint(std::string endpoint);
    std::optional<Session> session() const;
    std::optional<std::string> did() const;  // of the session, if any
    void set_labelers_header(std::optional<std::vector<std::string>> labelers);
    void set_proxy_header(std::optional<std::string> proxy);

    // Awaited after every refresh that brought new tokens, with the
    // configuration as it then is, before the calls that waited for the
    // refresh go on: the service rotates refresh tokens, so they are kept
    // before they are used. Empty: nothing is kept.
    using SessionKeeper = std::function<boost::asio::awaitable<void>(Config)>;
    void set_session_keeper(SessionKeeper keeper);

    // Called once when the service rejects the refresh token: the session is
    // dropped at that moment, so no later answer starts another refresh. It
    // runs under the agent's lock and must neither block nor call the agent.
    void set_on_session_ended(std::function<void()> ended);

    // Signs on (com.atproto.server.createSession). On success the session is
    // kept and the endpoint becomes the account's own server when the answer
    // names one.
    boost::asio::awaitable<Result<Session>> create_session(std::string identifier, std::string password);

    // Takes a stored session and checks it with com.atproto.server.getSession
    // (refreshing once on an expired token), keeping what the answer updates
    // and moving to the account's own server. On failure the agent is left
    // without a session.
    boost::asio::awaitable<Result<Session>> resume_session(Session session);

    // GET /xrpc/<nsid>?params (pairs with an empty name are left out). The
    // answer's JSON, or null for an empty body.
    boost::asio::awaitable<Result<boost::json::value>> query(std::string_view nsid, Params params,
                                                             CallOptions options = {});
    // POST /xrpc/<nsid> with `input` as JSON body (no body when `input` is null).
    boost::asio::awaitable<Result<boost::json::value>> procedure(std::string_view nsid, boost::json::value input,
                                                                 CallOptions options = {});
    // The same two calls, answering with the body as it came (empty when
    // there was none), for callers that read it themselves.
    boost::asio::awaitable<Result<std::string>> query_body(std::string_view nsid, Params params,
                                                           CallOptions options = {});
    boost::asio::awaitable<Result<std::string>> procedure_body(std::string_view nsid, boost::json::value input,
                                                               CallOptions options = {});

    // com.atproto.repo.createRecord.
    boost::asio::awaitable<Result<CreatedRecord>> create_record(std::string repo, std::string collection,
                                                                boost::json::value record);

    // com.atproto.repo.deleteRecord of the record an AT-URI names
    // ("at://<repo>/<collection>/<rkey>"). A URI without the prefix, with a
    // part missing or a part that is not valid is an Invalid error, and
    // nothing is sent.
    boost::asio::awaitable<Result<void>> delete_record(std::string at_uri);

private:
    struct Call;
    using Flight = SharedResult<Result<void>>;

    // The body of the answer.
    boost::asio::awaitable<Result<std::string>> call(Call call);
    boost::asio::awaitable<Result<std::string>> send_once(const Call& call, std::optional<std::string>* token);
    boost::asio::awaitable<Result<void>> refresh_after(std::string expired_access);
    boost::asio::awaitable<Result<void>> refresh(std::string refresh_jwt);
    // Keeps the session of an answer (from create or resume) and its server.
    Result<Session> adopt(const Session& session);

    Result<std::shared_ptr<http::Client>> http_;
    mutable std::mutex mutex_;  // guards all below; never held across a suspension
    Config config_;
    std::shared_ptr<Flight> refreshing_;
    SessionKeeper keeper_;
    std::function<void()> ended_;
};

}  // namespace atproto
