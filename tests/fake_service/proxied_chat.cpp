/*
 * Runs two servers: a front that checks service-auth tokens, and a back that holds the actual
 * conversations. A call to the front is verified, its caller gets a profile and a session at the
 * back, and the call is then repeated there with that session's token, the answer being copied
 * back. Profiles and tokens are made on first use and remembered under one mutex.
 */
#include "fake_service/proxied_chat.hpp"

#include "fake_service/xrpc.hpp"

#include <httplib.h>

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>

namespace fake_service {

namespace bj = boost::json;

namespace {

// What the front names in "atproto-proxy" to the conversations behind it. Not its own DID:
// httplib's server percent-decodes header values, so "%3A" would arrive as ':'.
constexpr std::string_view inner_proxy = "did:web:chat.invalid#bsky_chat";

}  // namespace

// The initialisers depend on the order the members are declared in: front_ must have its port
// before did_ is built from it, and directory_ copies plc_url before auth_ moves it away.
ProxiedChat::ProxiedChat(std::string plc_url, ServiceAuth::Clock clock)
    : did_("did:web:localhost%3A" + std::to_string(front_.port())),
      sessions_(back_),
      social_(back_, sessions_),
      chat_(back_, sessions_, social_, std::string(inner_proxy)),
      directory_(plc_url),
      auth_(PlcDirectory(std::move(plc_url)), did_, "bsky_chat", std::move(clock)) {
    auto& http = front_.http();
    http.Get("/.well-known/did.json", [this](const httplib::Request&, httplib::Response& res) {
        reply_json(
            res,
            bj::object{
                {"@context", bj::array{"https://www.w3.org/ns/did/v1"}},
                {"id", did_},
                {"service", bj::array{bj::object{
                                {"id", "#bsky_chat"}, {"type", "BskyChatService"}, {"serviceEndpoint", front_.url()}}}},
            });
    });
    const auto forward = [this](const httplib::Request& req, httplib::Response& res) { this->forward(req, res); };
    // The group captures the method name, which forward reads as matches[1] and checks the token
    // against.
    http.Get(R"(/xrpc/(chat\.bsky\.[A-Za-z.]+))", forward);
    http.Post(R"(/xrpc/(chat\.bsky\.[A-Za-z.]+))", forward);
}

void ProxiedChat::add_profile(Profile profile) {
    std::lock_guard lock(mutex_);
    profiled_.insert(profile.did);
    social_.add_profile(std::move(profile));
}

void ProxiedChat::add_convo(Convo convo) {
    for (const auto& member : convo.members) learn(member);
    chat_.add_convo(std::move(convo));
}

void ProxiedChat::forward(const httplib::Request& req, httplib::Response& res) {
    const std::string lxm = req.matches[1];
    const auto caller = auth_.verify(req.get_header_value("Authorization"), lxm);
    if (!caller) return reply_error(res, 401, caller.error().error, caller.error().message);
    // Profiles have to exist before the call reaches the conversations, so the caller, and below
    // any members the query names, are learned first.
    learn(*caller);
    if (lxm == "chat.bsky.convo.getConvoForMembers") {
        const auto members = req.params.equal_range("members");
        for (auto it = members.first; it != members.second; ++it) learn(it->second);
    }

    httplib::Client back(back_.url());
    const httplib::Headers headers{{"Authorization", "Bearer " + session_of(*caller)},
                                   {"atproto-proxy", std::string(inner_proxy)}};
    const auto answer = req.method == "POST"
                            ? back.Post(req.path, headers, req.body, req.get_header_value("Content-Type"))
                            : back.Get(req.path, req.params, headers);
    if (!answer) return reply_error(res, 502, "UpstreamFailure", "The conversations did not answer");
    res.status = answer->status;
    res.set_content(answer->body, answer->get_header_value("Content-Type"));
}

void ProxiedChat::learn(const std::string& did) {
    {
        std::lock_guard lock(mutex_);
        if (profiled_.contains(did)) return;
    }
    // The lookup runs with mutex_ released, so other calls need not wait for it. A failed one is
    // not remembered, and the next call with this DID tries again.
    auto identity = auth_.identity(did);
    if (!identity) {
        auto resolved = directory_.resolve(did);
        if (!resolved) return;  // shown as "handle.invalid", as an account that does not resolve is
        identity = std::move(*resolved);
    }
    std::lock_guard lock(mutex_);
    // Two threads may both get past the first check; only the one whose insert succeeds adds the
    // profile, so one set through add_profile in the meantime is not overwritten.
    if (profiled_.insert(did).second) social_.add_profile({.did = did, .handle = identity->handle});
}

std::string ProxiedChat::session_of(const std::string& did) {
    std::lock_guard lock(mutex_);
    // A new DID gets an empty entry here, which the next line fills; later calls reuse that token.
    auto& token = tokens_[did];
    if (token.empty()) token = sessions_.issue(did).access_jwt;
    return token;
}

}  // namespace fake_service
