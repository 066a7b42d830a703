// The chat service behind the PDS's proxy: the PDS resolves it by its DID and
// forwards chat calls with a token it signs for the caller; the service takes
// exactly those calls and refuses tokens made for another service or method,
// expired ones and forged ones.

#include "devnet.hpp"

#include <fake_service/proxied_chat.hpp>

#include <atproto/http.hpp>
#include <atproto/json.hpp>

#include <boost/json/serialize.hpp>
#include <gtest/gtest.h>

#include <atomic>

namespace {

namespace bj = boost::json;
using fake_service::ProxiedChat;

std::string text_at(const bj::value& v, std::string_view key) {
    const auto* object = v.if_object();
    const auto* field = object ? object->if_contains(key) : nullptr;
    return field && field->is_string() ? std::string(field->get_string()) : std::string();
}

class ProxiedChatTest : public ::testing::Test {
protected:
    ProxiedChatTest()
        : chat_(devnet::Network::get().plc_url,
                [this] { return fake_service::ServiceAuth::system_clock() + skew_.load(); }) {
        chat_.add_profile({.did = alice_.session.did, .handle = alice_.handle, .display_name = "Alice"});
        chat_.add_convo(
            {.id = "convo-1",
             .members = {alice_.session.did, bob_.session.did},
             .messages =
                 {{.id = "m1", .sender = bob_.session.did, .text = "hi", .sent_at = "2024-06-01T10:00:00.000Z"}},
             .unread_count = 1});
    }

    std::string proxy() const { return chat_.did() + "#bsky_chat"; }

    // A service token the PDS signs for `account` on request.
    static std::string service_token(const devnet::Account& account, const std::string& aud, const std::string& lxm) {
        auto answer = net_test::run(devnet::agent_with(account.session)
                                        ->query("com.atproto.server.getServiceAuth", {{"aud", aud}, {"lxm", lxm}}));
        if (!answer) throw std::runtime_error(fmt::format("getServiceAuth: {}", answer.error()));
        return text_at(*answer, "token");
    }

    // listConvos called on the chat service itself, with this Authorization header.
    atproto::http::Response list_directly(const std::string& authorization) {
        atproto::http::Request request{.url = chat_.url() + "/xrpc/chat.bsky.convo.listConvos"};
        if (!authorization.empty()) request.headers.emplace_back("Authorization", authorization);
        auto client = atproto::http::shared_client();
        if (!client) throw std::runtime_error(fmt::format("no HTTP client: {}", client.error()));
        auto answer = net_test::run((*client)->send(std::move(request)));
        if (!answer) throw std::runtime_error(fmt::format("listConvos: {}", answer.error()));
        return std::move(*answer);
    }

    devnet::Account alice_ = devnet::create_account();
    devnet::Account bob_ = devnet::create_account();
    std::atomic<std::int64_t> skew_ = 0;  // seconds the chat service's clock runs ahead
    ProxiedChat chat_;
};

TEST_F(ProxiedChatTest, TakesCallsThePdsProxies) {
    auto agent = devnet::agent_with(alice_.session);
    const auto listed = net_test::run(agent->query("chat.bsky.convo.listConvos", {}, {.proxy = proxy()}));
    ASSERT_TRUE(listed) << devnet::error_of(listed);
    const auto& convo = listed->at("convos").at(0);
    EXPECT_EQ(text_at(convo, "id"), "convo-1");
    // Added profiles as given; the others with the handle their DID document names.
    EXPECT_EQ(text_at(convo.at("members").at(0), "displayName"), "Alice");
    EXPECT_EQ(text_at(convo.at("members").at(1), "handle"), bob_.handle);

    const auto sent = net_test::run(agent->procedure(
        "chat.bsky.convo.sendMessage", bj::object{{"convoId", "convo-1"}, {"message", bj::object{{"text", "hello"}}}},
        {.proxy = proxy()}));
    ASSERT_TRUE(sent) << devnet::error_of(sent);
    EXPECT_EQ(text_at(sent->at("sender"), "did"), alice_.session.did);
    EXPECT_EQ(chat_.convo("convo-1")->messages.back().text, "hello");
}

// What the demo signs on with: an app password allowed to use the chat.
TEST_F(ProxiedChatTest, TakesCallsOfAPrivilegedAppPassword) {
    const auto created = net_test::run(
        devnet::agent_with(alice_.session)
            ->procedure("com.atproto.server.createAppPassword", bj::object{{"name", "chat"}, {"privileged", true}}));
    ASSERT_TRUE(created) << devnet::error_of(created);
    atproto::Agent agent(atproto::Config{.endpoint = devnet::settings().service_url});
    ASSERT_TRUE(net_test::run(agent.create_session(alice_.handle, text_at(*created, "password"))));

    const auto convo =
        net_test::run(agent.query("chat.bsky.convo.getConvo", {{"convoId", "convo-1"}}, {.proxy = proxy()}));
    ASSERT_TRUE(convo) << devnet::error_of(convo);
    EXPECT_EQ(text_at(convo->at("convo"), "id"), "convo-1");
}

TEST_F(ProxiedChatTest, RefusesTokensNotMadeForThisCall) {
    const std::string list = "chat.bsky.convo.listConvos";
    const std::string valid = service_token(alice_, chat_.did(), list);
    // The signed part of Alice's token with the signature of Bob's for the same call.
    const std::string bobs = service_token(bob_, chat_.did(), list);
    const std::string forged = valid.substr(0, valid.rfind('.')) + bobs.substr(bobs.rfind('.'));
    struct Case {
        std::string name;
        std::string authorization;
        std::int64_t skew;
        std::string error;  // "" for accepted
    };
    const Case cases[] = {
        {"valid", "Bearer " + valid, 0, ""},
        {"with the service id", "Bearer " + service_token(alice_, proxy(), list), 0, ""},
        {"no token", "", 0, "AuthMissing"},
        {"another service", "Bearer " + service_token(alice_, "did:web:localhost%3A1", list), 0, "BadJwtAudience"},
        {"another method", "Bearer " + service_token(alice_, chat_.did(), "chat.bsky.convo.getMessages"), 0,
         "BadJwtLexiconMethod"},
        {"expired", "Bearer " + valid, 120, "JwtExpired"},
        {"forged", "Bearer " + forged, 0, "BadJwtSignature"},
        {"the PDS's access token", "Bearer " + alice_.session.access_jwt, 0, "BadJwtType"},
        {"not a JWT", "Bearer convo-1", 0, "BadJwt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        skew_ = c.skew;
        const auto answer = list_directly(c.authorization);
        if (c.error.empty()) {
            EXPECT_EQ(answer.status, 200) << answer.body;
            continue;
        }
        EXPECT_EQ(answer.status, 401) << answer.body;
        const auto body = atproto::json::parse(answer.body);
        ASSERT_TRUE(body) << answer.body;
        EXPECT_EQ(text_at(*body, "error"), c.error);
        EXPECT_FALSE(body->as_object().contains("convos"));
    }
}

}  // namespace
