#pragma once
// The local AT Protocol network the integration tests run against, as
// tests/integration/start.sh describes it in the file named by
// $QUEV_DEVNET_INFO, and the few things every test does with it.

#include "../atproto/net_run.hpp"

#include <atproto/agent.hpp>
#include <atproto/session.hpp>

#include <boost/json/value.hpp>
#include <fmt/format.h>

#include <memory>
#include <string>

namespace devnet {

struct Network {
    std::string plc_url;  // the PLC directory that holds the accounts' DID documents
    std::string pds_url;
    std::string pds_did;
    std::string jwt_secret;  // the PDS's token key: lets a test mint an expired token
    std::string moderation_did;
    std::string moderation_url;
    std::string admin_password;  // the moderation service's administrator
    std::string control_url;
    std::string handle_domain;  // ".test"

    // Read once; a missing or broken file fails the test that asked.
    static const Network& get();
};

// Where a client of this network talks to.
struct Settings {
    std::string service_url;             // the PDS
    std::string moderation_service_did;  // the moderation service (a labeler)

    // The "atproto-proxy" value of the moderation service.
    std::string moderation_proxy() const { return moderation_service_did + "#atproto_labeler"; }
};
const Settings& settings();

struct Account {
    std::string handle;
    std::string password;
    atproto::Session session;  // as createAccount answered
};

// A new account on the PDS (com.atproto.server.createAccount), with a handle
// no other test run uses.
Account create_account();

// An agent at the service URL holding the session.
std::unique_ptr<atproto::Agent> agent_with(atproto::Session session);

// Returns once the AppView and the moderation service have taken in every
// record written so far.
void catch_up();

// GET /xrpc/<path> (a method and its query) on the moderation service as its
// administrator: what the service recorded, for checking what a client sent it.
boost::json::value moderation_admin_query(const std::string& path);

// An access token for `did` that the PDS signed correctly but that expired a
// minute ago: what a session holds after two idle hours.
std::string expired_access_token(const std::string& did);

// For assertion messages: the error of a failed result.
template <typename T>
std::string error_of(const atproto::Result<T>& result) {
    return result ? std::string() : fmt::format("{:?}", result.error());
}

}  // namespace devnet
