#pragma once
// Accounts and sessions of the fake service: createSession, getSession and
// refreshSession, and the bearer check every authenticated handler uses.
// Tokens can be made to expire, so a call answers 400 ExpiredToken as the
// real service does.

#include "fake_service/fake_service.hpp"

#include <boost/json/object.hpp>

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace fake_service {

struct Account {
    std::string did;
    std::string handle;
    std::string password;
    std::string email = {};
};

// The tokens of one session, as issued.
struct Tokens {
    std::string access_jwt;
    std::string refresh_jwt;
};

class Sessions {
public:
    // Installs the three session handlers on the server.
    explicit Sessions(Server& server);
    Sessions(const Sessions&) = delete;
    Sessions& operator=(const Sessions&) = delete;

    void add_account(Account account);

    // A new session for an account, as createSession would give it.
    Tokens issue(const std::string& did);

    // From now on every access token issued so far answers ExpiredToken;
    // tokens issued later (by a refresh) work.
    void expire_access_tokens();
    // Same for refresh tokens: refreshSession answers ExpiredToken.
    void expire_refresh_tokens();
    // The account's sessions ended on the server (an app password revoked):
    // refreshSession answers 401 ExpiredToken "Token has been revoked" for
    // every refresh token issued so far, and the access tokens issued so far
    // answer ExpiredToken, as they do once their short life is over.
    void revoke(const std::string& did);
    // The service lost its state: no token issued so far is known any more,
    // and every call with one answers 400 InvalidToken, refreshSession too.
    void forget_tokens();
    // refreshSession answers only after this long (a slow service), so calls
    // that meet the expired token meanwhile find the refresh under way.
    void set_refresh_delay(std::chrono::milliseconds delay);
    // How many calls were answered ExpiredToken so far.
    std::size_t expired_answers() const;

    // The DID of the account whose valid access token the request carries;
    // otherwise answers the service's error (AuthMissing 401, InvalidToken
    // 400, ExpiredToken 400) and gives nullopt.
    std::optional<std::string> authorize(const httplib::Request& request, httplib::Response& response);

    // A handler for a call that needs an access token: it runs with the
    // caller's DID, after `authorize` has let the request through.
    using AuthorizedHandler =
        std::function<void(const httplib::Request& request, httplib::Response& response, const std::string& did)>;
    std::function<void(const httplib::Request&, httplib::Response&)> authorized(AuthorizedHandler handler);

    // The session answer for an account: did, handle, didDoc naming this
    // server as the account's own server, email, emailConfirmed, active.
    boost::json::object session_json(const std::string& did) const;

private:
    struct Token {
        std::string did;
        bool expired = false;
        bool revoked = false;
    };
    enum class Kind { Access, Refresh };

    std::optional<std::string> check(const httplib::Request& request, httplib::Response& response, Kind kind);
    Tokens issue_locked(const std::string& did);
    boost::json::object session_json_locked(const std::string& did) const;

    Server& server_;
    mutable std::mutex mutex_;
    std::map<std::string, Account> accounts_;  // by DID
    std::map<std::string, Token> access_;
    std::map<std::string, Token> refresh_;
    int serial_ = 0;
    std::chrono::milliseconds refresh_delay_{0};
    std::size_t expired_answers_ = 0;
};

}  // namespace fake_service
