/*
 * Reads the description of the local network once and builds from it the accounts, agents, service
 * calls and tokens the tests ask for. Network::get() loads the file on first use and settings()
 * takes from it the two values a client needs, so QUEV_DEVNET_INFO must be set before either is
 * called. Failures of the file, the HTTP client or a service are thrown as std::runtime_error,
 * which ends the test that asked.
 */
#include "devnet.hpp"

#include <atproto/json.hpp>

#include <boost/json/serialize.hpp>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <fmt/format.h>

#include <chrono>
#include <cstdlib>
#include <random>
#include <stdexcept>

namespace devnet {

namespace bj = boost::json;

namespace {

// Goes down one object per key: {"pds", "url"} finds "pds" at the top, then "url" inside it. A
// step into something that is not an object counts as a missing key, and the message names just
// the key that failed.
std::string field(const bj::value& info, std::initializer_list<std::string_view> path) {
    const bj::value* v = &info;
    for (const auto key : path) {
        const auto* object = v->if_object();
        v = object ? object->if_contains(key) : nullptr;
        if (!v) throw std::runtime_error(fmt::format("network file: no {}", key));
    }
    if (!v->is_string()) throw std::runtime_error("network file: a value is not a string");
    return std::string(v->get_string());
}

Network load() {
    const char* path = std::getenv("QUEV_DEVNET_INFO");
    if (!path) throw std::runtime_error("QUEV_DEVNET_INFO is not set: run these tests through ctest");
    const std::string text = net_test::read_file(path);
    auto info = atproto::json::parse(text);
    if (!info || text.empty()) {
        throw std::runtime_error(fmt::format("{} is missing or broken: is the local network running?", path));
    }
    // A key that is absent or not a string throws, so no caller gets a partly filled Network.
    return Network{
        .plc_url = field(*info, {"plc", "url"}),
        .pds_url = field(*info, {"pds", "url"}),
        .pds_did = field(*info, {"pds", "did"}),
        .jwt_secret = field(*info, {"pds", "jwtSecret"}),
        .moderation_did = field(*info, {"moderation", "did"}),
        .moderation_url = field(*info, {"moderation", "url"}),
        .admin_password = field(*info, {"adminPassword"}),
        .control_url = field(*info, {"control", "url"}),
        .handle_domain = field(*info, {"handleDomain"}),
    };
}

std::string base64(std::string_view bytes) {
    // Four characters for each started group of three bytes, plus the NUL that EVP_EncodeBlock
    // appends: 32 bytes need 4 * 11 + 1 = 45. The returned length, 44, leaves the NUL out, and the
    // resize cuts it off.
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(n));
    return out;
}

// The form a JWT needs: no padding and the URL alphabet. A 32-byte MAC becomes 44 characters, the
// last of them '=', and so 43 here.
std::string base64url(std::string_view bytes) {
    std::string out = base64(bytes);
    while (out.ends_with('=')) out.pop_back();
    for (char& c : out) {
        if (c == '+') c = '-';
        if (c == '/') c = '_';
    }
    return out;
}

std::shared_ptr<atproto::http::Client> shared_transport() {
    auto client = atproto::http::shared_client();
    if (!client) throw std::runtime_error(fmt::format("no HTTP client: {}", client.error()));
    return std::move(*client);
}

}  // namespace

const Network& Network::get() {
    // Initialised once even when threads race for it. If load() throws, the static stays
    // uninitialised and the next call tries again.
    static const Network network = load();
    return network;
}

const Settings& settings() {
    static const Settings settings = [] {
        const Network& net = Network::get();
        return Settings{.service_url = net.pds_url, .moderation_service_did = net.moderation_did};
    }();
    return settings;
}

Account create_account() {
    const Network& net = Network::get();
    // Handles stay unique across the processes of one run and across runs.
    static std::mt19937_64 random{std::random_device{}()};
    // The mask keeps 40 bits, which is ten hex digits with leading zeros: 0x2a gives
    // "t000000002a".
    const std::string name = fmt::format("t{:010x}", random() & 0xff'ffff'ffffULL);
    Account account{.handle = name + net.handle_domain, .password = "pw-" + name, .session = {}};

    // This agent has no session: the account's first one comes out of the answer.
    atproto::Agent agent(atproto::Config{.endpoint = settings().service_url});
    auto answer = net_test::run(agent.procedure(
        "com.atproto.server.createAccount",
        bj::object{{"handle", account.handle}, {"email", name + "@mail.test"}, {"password", account.password}}));
    if (!answer) throw std::runtime_error(fmt::format("createAccount {}: {}", account.handle, answer.error()));
    auto session = atproto::Session::from_json(*answer);
    if (!session) throw std::runtime_error(fmt::format("createAccount answer: {}", session.error()));
    account.session = std::move(*session);
    return account;
}

// Takes the session by value, so tokens the agent refreshes later do not change the Account it was
// copied from.
std::unique_ptr<atproto::Agent> agent_with(atproto::Session session) {
    return std::make_unique<atproto::Agent>(
        atproto::Config{.endpoint = settings().service_url, .session = std::move(session)});
}

void catch_up() {
    auto client = shared_transport();
    auto answer = net_test::run(client->send({.method = "POST", .url = Network::get().control_url + "/process-all"}));
    // Just 204 counts as done; another status, even 200, throws with the body as its message.
    if (!answer || answer->status != 204) {
        throw std::runtime_error(
            fmt::format("process-all: {}", answer ? answer->body : fmt::format("{}", answer.error())));
    }
}

// The path is appended as it stands, so the caller must have URL-encoded its query values.
bj::value moderation_admin_query(const std::string& path) {
    const Network& net = Network::get();
    auto client = shared_transport();
    // Basic credentials take standard base64 with its padding, hence base64() and not base64url().
    auto answer =
        net_test::run(client->send({.method = "GET",
                                    .url = net.moderation_url + "/xrpc/" + path,
                                    .headers = {{"Authorization", "Basic " + base64("admin:" + net.admin_password)}}}));
    if (!answer || answer->status != 200) {
        throw std::runtime_error(
            fmt::format("{}: {}", path, answer ? answer->body : fmt::format("{}", answer.error())));
    }
    auto json = atproto::json::parse(answer->body);
    if (!json) throw std::runtime_error(fmt::format("{}: not JSON: {}", path, answer->body));
    return std::move(*json);
}

std::string expired_access_token(const std::string& did) {
    const Network& net = Network::get();
    const auto now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    const std::string header = bj::serialize(bj::object{{"typ", "at+jwt"}, {"alg", "HS256"}});
    // Issued 7260 seconds ago and expired 60 seconds ago, a lifetime of 7200: at now = 10000, iat
    // is 2740 and exp 9940.
    const std::string claims = bj::serialize(bj::object{
        {"scope", "com.atproto.access"}, {"aud", net.pds_did}, {"sub", did}, {"iat", now - 7260}, {"exp", now - 60}});
    // The MAC covers these encoded characters, not the JSON, so the token must carry this very
    // string.
    const std::string signed_part = base64url(header) + "." + base64url(claims);
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int mac_size = 0;
    HMAC(EVP_sha256(), net.jwt_secret.data(), static_cast<int>(net.jwt_secret.size()),
         reinterpret_cast<const unsigned char*>(signed_part.data()), signed_part.size(), mac, &mac_size);
    // The length is passed along because the MAC is raw bytes and may contain zeros.
    return signed_part + "." + base64url({reinterpret_cast<const char*>(mac), mac_size});
}

}  // namespace devnet
