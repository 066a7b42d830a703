// The moderation service of the local network: its labeler record as the
// AppView shows it, reports sent to it through the PDS's service proxy, and
// the preferences the client reads.

#include "devnet.hpp"

#include <atproto/agent.hpp>
#include <atproto/calls.hpp>
#include <atproto/datetime.hpp>

#include <boost/json.hpp>
#include <gtest/gtest.h>

#include <variant>

namespace {

namespace bj = boost::json;
namespace lex = atproto::lexicon;
using devnet::error_of;
using net_test::run;

// Asks for the same service twice, with and without the detailed flag, and expects another
// alternative of the view variant each time.
TEST(NetworkModeration, LabelerServiceIsDescribed) {
    const auto& moderation_did = devnet::settings().moderation_service_did;
    const auto agent = devnet::agent_with(devnet::create_account().session);

    auto services = run(atproto::get_services(*agent, {.dids = {moderation_did}, .detailed = true}));
    ASSERT_TRUE(services) << error_of(services);
    ASSERT_EQ(services->views.size(), 1u);
    // get_if gives null for another alternative instead of throwing, so the assertion can print
    // which one came.
    const auto* detailed = std::get_if<lex::labeler::LabelerViewDetailed>(&services->views[0]);
    ASSERT_NE(detailed, nullptr) << "views[0] is variant " << services->views[0].index();
    EXPECT_EQ(detailed->creator.did, moderation_did);
    EXPECT_FALSE(detailed->policies.label_values.empty());

    auto plain = run(atproto::get_services(*agent, {.dids = {moderation_did}}));
    ASSERT_TRUE(plain) << error_of(plain);
    ASSERT_EQ(plain->views.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<lex::labeler::LabelerView>(plain->views[0]));
}

// One account writes a post and another reports it. The report goes to the reporter's own PDS, and
// the proxy value tells the PDS which service to forward it to.
TEST(NetworkModeration, ReportsGoThroughTheServiceProxy) {
    const auto reporter = devnet::agent_with(devnet::create_account().session);
    const auto author_account = devnet::create_account();
    const auto author = devnet::agent_with(author_account.session);
    auto post = run(author->create_record(
        author_account.session.did, "app.bsky.feed.post",
        lex::feed::PostRecord{.text = "buy now", .created_at = atproto::Datetime::now()}.to_json()));
    ASSERT_TRUE(post) << error_of(post);
    // The report names this post, so the services must have taken it in first.
    devnet::catch_up();

    // The subject holds both URI and CID, which ties the report to this exact content of the post
    // and not just to its address.
    const lex::moderation::CreateReport report{.reason_type = "com.atproto.moderation.defs#reasonSpam",
                                               .reason = "the same reply everywhere",
                                               .subject = {.uri = post->uri, .cid = post->cid}};
    auto sent = run(atproto::call(*reporter, report, {.proxy = devnet::settings().moderation_proxy()}));
    ASSERT_TRUE(sent) << error_of(sent);
    EXPECT_GT(sent->id, 0);
    // The report above carries no reporter, so the service must have learned the DID from the
    // forwarded call.
    EXPECT_EQ(sent->reported_by, reporter->did());
    EXPECT_EQ(sent->reason_type, report.reason_type);
    EXPECT_EQ(sent->reason, report.reason);
    // The subject is plain JSON here, so the URI is wrapped in a value to compare like with like.
    EXPECT_EQ(sent->subject.at("uri"), bj::value(post->uri));

    // The header is honoured: a service the DID does not offer, or a DID
    // nobody has, is refused rather than sent elsewhere.
    const std::string refused_proxies[] = {devnet::settings().moderation_service_did + "#atproto_nothing",
                                           "did:plc:aaaaaaaaaaaaaaaaaaaaaaaa#atproto_labeler"};
    for (const auto& proxy : refused_proxies) {
        SCOPED_TRACE(proxy);
        // The report is the one accepted above, so the proxy value alone can be the cause of the
        // refusal.
        auto refused = run(atproto::call(*reporter, report, {.proxy = proxy}));
        ASSERT_FALSE(refused);
        // The kind is checked as well as the status: a request that got no HTTP answer must not
        // pass for a refusal.
        EXPECT_EQ(refused.error().kind, atproto::Error::Kind::Http) << error_of(refused);
        EXPECT_EQ(refused.error().status, 400) << error_of(refused);
    }
}

// Writes the preferences as raw JSON and reads them through the typed call, which shows what the
// client's parsing keeps. A new account makes sure no saved feeds are there beforehand.
TEST(NetworkModeration, PreferencesAsTheClientReadsThem) {
    const auto& moderation_did = devnet::settings().moderation_service_did;
    const auto agent = devnet::agent_with(devnet::create_account().session);

    auto initial = run(atproto::get_preferences(*agent));
    ASSERT_TRUE(initial) << error_of(initial);
    EXPECT_TRUE(initial->saved_feeds().empty());

    // The order matters: the checks below expect the labelers entry at index 2.
    const bj::array preferences{
        bj::object{{"$type", "app.bsky.actor.defs#adultContentPref"}, {"enabled", false}},
        bj::object{{"$type", "app.bsky.actor.defs#savedFeedsPrefV2"},
                   {"items", bj::array{bj::object{
                                 {"id", "t1"}, {"type", "timeline"}, {"value", "following"}, {"pinned", true}}}}},
        bj::object{{"$type", "app.bsky.actor.defs#labelersPref"},
                   {"labelers", bj::array{bj::object{{"did", moderation_did}}}}},
    };
    auto put = run(agent->procedure("app.bsky.actor.putPreferences", bj::object{{"preferences", preferences}}));
    ASSERT_TRUE(put) << error_of(put);

    auto stored = run(atproto::get_preferences(*agent));
    ASSERT_TRUE(stored) << error_of(stored);
    // Compared as a whole, so a change in id, type, value or pinned fails the test.
    const lex::actor::SavedFeed timeline{.id = "t1", .type = "timeline", .value = "following", .pinned = true};
    ASSERT_EQ(stored->saved_feeds().size(), 1u);
    EXPECT_EQ(stored->saved_feeds()[0], timeline);
    // The kinds the client does not read come back whole, in order.
    ASSERT_EQ(stored->preferences.size(), 3u);
    // Reading index 2 relies on the size asserted just before.
    const auto* labelers = std::get_if<lex::Unknown>(&stored->preferences[2]);
    ASSERT_NE(labelers, nullptr);
    EXPECT_EQ(labelers->type, "app.bsky.actor.defs#labelersPref");
    // The value still includes "$type", so it equals the object that was sent, not just its
    // remaining members.
    EXPECT_EQ(labelers->value, preferences[2]);
}

}  // namespace
