#pragma once
// The account session and the agent's whole configuration, with the JSON
// form in which they are stored and in which the service sends a session.

#include <atproto/error.hpp>

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include <fmt/format.h>

#include <optional>
#include <string>
#include <vector>

namespace atproto {

// The service's session record (the answer of createSession, kept current
// by getSession and refreshSession).
struct Session {
    std::string access_jwt = {};
    std::optional<bool> active = {};
    std::string did = {};
    std::optional<boost::json::object> did_doc = {};
    std::optional<std::string> email = {};
    std::optional<bool> email_auth_factor = {};
    std::optional<bool> email_confirmed = {};
    std::string handle = {};
    std::string refresh_jwt = {};
    std::optional<std::string> status = {};
    boost::json::object extra = {};  // further keys of the service's answer, unchanged and in order

    // Required: accessJwt, did, handle, refreshJwt (strings). Optional keys
    // that are null count as absent. Wrong types are errors.
    static Result<Session> from_json(const boost::json::value& value);
    // Known keys in a fixed order, absent optional ones left out, then `extra`.
    boost::json::object to_json() const;

    // This session with the keys of a later answer of the service laid over it
    // (getSession has no tokens; refreshSession brings new ones).
    Result<Session> updated_by(const boost::json::object& answer) const;

    // The account's own server: the DID document's `#atproto_pds` service of
    // type AtprotoPersonalDataServer, when it names an https URL, or a plain
    // http one on a loopback host (tokens never travel in clear elsewhere).
    std::optional<std::string> pds_endpoint() const;

    bool operator==(const Session&) const = default;
};

// Everything an agent needs to be rebuilt: what the session file holds.
struct Config {
    std::string endpoint = {};
    std::optional<Session> session = {};
    std::optional<std::vector<std::string>> labelers_header = {};
    std::optional<std::string> proxy_header = {};

    // `endpoint` required; the rest may be missing or null; unknown keys ignored.
    static Result<Config> from_json(const boost::json::value& value);
    boost::json::object to_json() const;

    bool operator==(const Config&) const = default;
};

}  // namespace atproto

// Debug forms: tokens are secrets and never shown.
template <>
struct fmt::formatter<atproto::Session> : fmt::formatter<std::string_view> {
    auto format(const atproto::Session& s, fmt::format_context& ctx) const -> decltype(ctx.out()) {
        return fmt::format_to(ctx.out(),
                              "Session {{ did: {:?}, handle: {:?}, access_jwt: \"***\", refresh_jwt: \"***\" }}", s.did,
                              s.handle);
    }
};
