// The moderation service of the local network: its labeler record as the
// AppView shows it, reports sent to it through the PDS's service proxy, and
// the preferences that name it.

#include "devnet.hpp"

#include "../atproto/net_run.hpp"

#include <atproto/agent.hpp>

#include <boost/json.hpp>
#include <gtest/gtest.h>

namespace {

namespace bj = boost::json;
using devnet::at;
using devnet::error_of;
using net_test::run;

TEST(NetworkModeration, LabelerServiceIsDescribed) {
    const auto& net = devnet::Network::get();
    const auto agent = devnet::agent_of(devnet::create_account());
    auto services = run(agent->query("app.bsky.labeler.getServices",
                                     {{"dids", net.moderation_did}, {"detailed", "true"}}));
    ASSERT_TRUE(services) << error_of(services);
    EXPECT_EQ(at(*services, "/views/0/$type"), bj::value("app.bsky.labeler.defs#labelerViewDetailed")) << *services;
    EXPECT_EQ(at(*services, "/views/0/creator/did"), bj::value(net.moderation_did));
    EXPECT_TRUE(at(*services, "/views/0/policies/labelValues").is_array());
    EXPECT_EQ(at(*services, "/views/1"), bj::value(nullptr));
}

TEST(NetworkModeration, ReportsGoThroughTheServiceProxy) {
    const auto& net = devnet::Network::get();
    const auto reporter = devnet::create_account();
    const auto reported = devnet::create_account();
    const auto agent = devnet::agent_of(reporter);
    const bj::object report{{"reasonType", "com.atproto.moderation.defs#reasonSpam"},
                            {"reason", "sends the same reply everywhere"},
                            {"subject", bj::object{{"$type", "com.atproto.admin.defs#repoRef"},
                                                   {"did", reported.session.did}}}};

    auto sent = run(agent->procedure("com.atproto.moderation.createReport", report,
                                     {.proxy = net.moderation_did + "#atproto_labeler"}));
    ASSERT_TRUE(sent) << error_of(sent);
    EXPECT_TRUE(at(*sent, "/id").is_int64()) << *sent;
    EXPECT_EQ(at(*sent, "/reportedBy"), bj::value(reporter.session.did));
    EXPECT_EQ(at(*sent, "/subject/did"), bj::value(reported.session.did));
    EXPECT_EQ(at(*sent, "/reasonType"), bj::value("com.atproto.moderation.defs#reasonSpam"));

    // The header is honoured: a service the DID does not offer, or a DID
    // nobody has, is refused rather than sent elsewhere.
    for (const std::string& proxy : {net.moderation_did + "#atproto_nothing",
                                    std::string("did:plc:aaaaaaaaaaaaaaaaaaaaaaaa#atproto_labeler")}) {
        SCOPED_TRACE(proxy);
        auto refused = run(agent->procedure("com.atproto.moderation.createReport", report, {.proxy = proxy}));
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().kind, atproto::Error::Kind::Http) << error_of(refused);
        EXPECT_EQ(refused.error().status, 400) << error_of(refused);
    }
}

TEST(NetworkModeration, PreferencesKeepTheLabelersAndContentSettings) {
    const auto& net = devnet::Network::get();
    const auto agent = devnet::agent_of(devnet::create_account());

    auto initial = run(agent->query("app.bsky.actor.getPreferences", {}));
    ASSERT_TRUE(initial) << error_of(initial);
    EXPECT_TRUE(at(*initial, "/preferences").is_array()) << *initial;

    const bj::array preferences{
        bj::object{{"$type", "app.bsky.actor.defs#adultContentPref"}, {"enabled", false}},
        bj::object{{"$type", "app.bsky.actor.defs#labelersPref"},
                   {"labelers", bj::array{bj::object{{"did", net.moderation_did}}}}},
        bj::object{{"$type", "app.bsky.actor.defs#contentLabelPref"},
                   {"labelerDid", net.moderation_did},
                   {"label", "spam"},
                   {"visibility", "hide"}},
    };
    auto put = run(agent->procedure("app.bsky.actor.putPreferences", bj::object{{"preferences", preferences}}));
    ASSERT_TRUE(put) << error_of(put);
    auto stored = run(agent->query("app.bsky.actor.getPreferences", {}));
    ASSERT_TRUE(stored) << error_of(stored);
    EXPECT_EQ(at(*stored, "/preferences"), bj::value(preferences));
}

}  // namespace
