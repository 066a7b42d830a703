/*
 * Signs accounts in, issues numbered tokens for them and decides for each authenticated request
 * whether its token still counts. Access and refresh tokens live in two maps from the token text
 * to its DID and flags; issuing fills both, the expiry and revocation calls set flags, and the
 * bearer check reads them. All this state sits behind one non-recursive mutex, so code that
 * already holds it calls the methods ending in "_locked", while the public counterparts take it
 * themselves. The installed handlers capture this object, which must therefore outlive their use.
 */
#include "fake_service/sessions.hpp"

#include "fake_service/xrpc.hpp"

#include <httplib.h>

#include <thread>

namespace fake_service {

namespace bj = boost::json;

Sessions::Sessions(Server& server) : server_(server) {
    auto& http = server.http();
    http.Post(xrpc_path("com.atproto.server.createSession"), [this](const httplib::Request& req,
                                                                    httplib::Response& res) {
        auto body = json_body(req, res);
        if (!body) return;
        const auto* identifier = body->if_contains("identifier");
        const auto* password = body->if_contains("password");
        if (!identifier || !identifier->is_string() || !password || !password->is_string()) {
            reply_error(res, 400, "InvalidRequest", "Input must have the properties \"identifier\" and \"password\"");
            return;
        }
        std::lock_guard lock(mutex_);
        for (const auto& [did, account] : accounts_) {
            if ((identifier->get_string() == account.handle || identifier->get_string() == did) &&
                password->get_string() == account.password) {
                const Tokens tokens = issue_locked(did);
                bj::object answer{{"accessJwt", tokens.access_jwt}, {"refreshJwt", tokens.refresh_jwt}};
                // The tokens are already in the answer, and emplace adds the session fields
                // without replacing an existing key.
                for (auto& entry : session_json_locked(did)) answer.emplace(entry.key(), entry.value());
                reply_json(res, answer);
                return;
            }
        }
        reply_error(res, 401, "AuthenticationRequired", "Invalid identifier or password");
    });
    http.Get(xrpc_path("com.atproto.server.getSession"), [this](const httplib::Request& req, httplib::Response& res) {
        if (const auto did = check(req, res, Kind::Access)) reply_json(res, session_json(*did));
    });
    http.Post(xrpc_path("com.atproto.server.refreshSession"),
              [this](const httplib::Request& req, httplib::Response& res) {
                  std::chrono::milliseconds delay{0};
                  {
                      std::lock_guard lock(mutex_);
                      delay = refresh_delay_;
                  }
                  // The wait happens with the mutex released, so other calls are still answered
                  // meanwhile. The token is checked only afterwards, so one expired or revoked
                  // during the wait is refused.
                  std::this_thread::sleep_for(delay);
                  const auto did = check(req, res, Kind::Refresh);
                  if (!did) return;
                  // The check has released the mutex by now, so it can be taken again. Issuing
                  // adds a new pair and leaves the used refresh token in its map, where it keeps
                  // working until it is expired, revoked or forgotten.
                  std::lock_guard lock(mutex_);
                  const Tokens tokens = issue_locked(*did);
                  bj::object answer{{"accessJwt", tokens.access_jwt}, {"refreshJwt", tokens.refresh_jwt}};
                  for (auto& entry : session_json_locked(*did)) answer.emplace(entry.key(), entry.value());
                  reply_json(res, answer);
              });
}

void Sessions::add_account(Account account) {
    std::lock_guard lock(mutex_);
    // The key is copied out first because the account, its DID included, is moved away in the next
    // call.
    std::string did = account.did;
    accounts_.insert_or_assign(std::move(did), std::move(account));
}

Tokens Sessions::issue(const std::string& did) {
    std::lock_guard lock(mutex_);
    return issue_locked(did);
}

// The caller must hold the mutex. The serial makes each token text unique: the first pair for
// "did:plc:abc" is "access-1-did:plc:abc" and "refresh-1-did:plc:abc". It is not reset when tokens
// are forgotten, so a new token never equals a forgotten one.
Tokens Sessions::issue_locked(const std::string& did) {
    ++serial_;
    Tokens tokens{"access-" + std::to_string(serial_) + "-" + did, "refresh-" + std::to_string(serial_) + "-" + did};
    access_.insert_or_assign(tokens.access_jwt, Token{did});
    refresh_.insert_or_assign(tokens.refresh_jwt, Token{did});
    return tokens;
}

void Sessions::expire_access_tokens() {
    std::lock_guard lock(mutex_);
    // Tokens are flagged and not erased, because an unknown token would be answered InvalidToken
    // instead of ExpiredToken.
    for (auto& [_, token] : access_) token.expired = true;
}

void Sessions::expire_refresh_tokens() {
    std::lock_guard lock(mutex_);
    for (auto& [_, token] : refresh_) token.expired = true;
}

void Sessions::revoke(const std::string& did) {
    std::lock_guard lock(mutex_);
    for (auto& [_, token] : refresh_) {
        if (token.did == did) token.revoked = true;
    }
    for (auto& [_, token] : access_) {
        if (token.did == did) token.expired = true;
    }
}

void Sessions::forget_tokens() {
    std::lock_guard lock(mutex_);
    access_.clear();
    refresh_.clear();
}

void Sessions::set_refresh_delay(std::chrono::milliseconds delay) {
    std::lock_guard lock(mutex_);
    refresh_delay_ = delay;
}

std::size_t Sessions::expired_answers() const {
    std::lock_guard lock(mutex_);
    return expired_answers_;
}

std::optional<std::string> Sessions::authorize(const httplib::Request& request, httplib::Response& response) {
    return check(request, response, Kind::Access);
}

std::function<void(const httplib::Request&, httplib::Response&)> Sessions::authorized(AuthorizedHandler handler) {
    // The DID is a copy and the check's lock is gone before the handler runs, so a handler may
    // take its own locks or call back into this class.
    return [this, handler = std::move(handler)](const httplib::Request& request, httplib::Response& response) {
        if (const auto did = authorize(request, response)) handler(request, response, *did);
    };
}

// Refuses in a fixed order: no header, unknown token, revoked, expired. A header without the
// "Bearer " prefix counts as an unknown token, and so does an access token sent where a refresh
// token is needed, since each kind is looked up only in its own map.
std::optional<std::string> Sessions::check(const httplib::Request& request, httplib::Response& response, Kind kind) {
    const std::string header = request.get_header_value("Authorization");
    if (header.empty()) {
        reply_error(response, 401, "AuthMissing", "Authentication Required");
        return std::nullopt;
    }
    constexpr std::string_view bearer = "Bearer ";
    std::lock_guard lock(mutex_);
    const auto& tokens = kind == Kind::Access ? access_ : refresh_;
    const auto it = header.starts_with(bearer) ? tokens.find(header.substr(bearer.size())) : tokens.end();
    if (it == tokens.end()) {
        reply_error(response, 400, "InvalidToken", "Token could not be verified");
        return std::nullopt;
    }
    // Tested before expiry, so a token with both flags gets the 401 and is not counted in
    // expired_answers_.
    if (it->second.revoked) {
        reply_error(response, 401, "ExpiredToken", "Token has been revoked");
        return std::nullopt;
    }
    if (it->second.expired) {
        ++expired_answers_;
        reply_error(response, 400, "ExpiredToken", "Token has expired");
        return std::nullopt;
    }
    return it->second.did;
}

bj::object Sessions::session_json(const std::string& did) const {
    std::lock_guard lock(mutex_);
    return session_json_locked(did);
}

// The caller must hold the mutex. A DID without an account still gets an answer, with the
// placeholder handle and without the two email fields.
bj::object Sessions::session_json_locked(const std::string& did) const {
    const auto it = accounts_.find(did);
    const std::string handle = it == accounts_.end() ? "handle.invalid" : it->second.handle;
    const std::string email = it == accounts_.end() ? "" : it->second.email;
    bj::object doc{
        {"@context", bj::array{"https://www.w3.org/ns/did/v1"}},
        {"id", did},
        {"alsoKnownAs", bj::array{"at://" + handle}},
        {"service",
         bj::array{bj::object{
             {"id", "#atproto_pds"}, {"type", "AtprotoPersonalDataServer"}, {"serviceEndpoint", server_.url()}}}},
    };
    bj::object answer{{"handle", handle}, {"did", did}, {"didDoc", std::move(doc)}};
    if (!email.empty()) {
        answer["email"] = email;
        answer["emailConfirmed"] = false;
    }
    answer["active"] = true;
    return answer;
}

}  // namespace fake_service
