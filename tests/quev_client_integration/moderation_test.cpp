// Blocks, reports and the labeler against the local network: the client's
// answers, and what the PDS, the AppView and the moderation service recorded.

#include "network_fixture.hpp"

#include <atproto/calls.hpp>

namespace quev_client::network {
namespace {

namespace bj = boost::json;
namespace action = bluesky::action;
namespace message = bluesky::message;
using bluesky::Message;
using devnet::error_of;
using net_test::run;

using NetworkBlocksAndReports = NetworkTest;

// Tries the same block first by handle and then by DID, and afterwards asks the service for the
// blocks it holds, so that a record left by the refused attempt would show as a second entry.
TEST_F(NetworkBlocksAndReports, ABlockNamesItsSubjectByDid) {
    const Person me = new_person(), bee = new_person();
    devnet::catch_up();
    const Client client = signed_on(me);

    // A handle is refused before anything is written, and the refusal is sent back.
    const action::BlockUser by_handle{bee.handle()};
    // The failure carries the action that caused it, so the expected message is built from the
    // same by_handle value that was sent.
    EXPECT_EQ(update(client, by_handle),
              (std::vector<Message>{message::ActionFailed{by_handle, "the account could not be identified"}}));
    const auto errors = lines_at_least(logging::Level::Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].message, "Failed to parse identifier");

    EXPECT_EQ(update(client, action::BlockUser{bee.did()}), std::vector<Message>{message::UserBlocked{bee.did()}});
    devnet::catch_up();
    // Asked through the account's own agent and not through the client, so the check does not rest
    // on the client's own answer.
    auto blocks = run(me.agent->query("app.bsky.graph.getBlocks", {}));
    ASSERT_TRUE(blocks) << error_of(blocks);
    const auto& listed = blocks->at("blocks").as_array();
    ASSERT_EQ(listed.size(), 1u);  // one block: the handle made none
    EXPECT_EQ(listed[0].at("did"), bj::value(bee.did()));
    // The log keeps its lines from one update to the next, so the single line is still the one
    // from the handle, and the block by DID added none.
    EXPECT_EQ(lines_at_least(logging::Level::Error).size(), 1u);
}

// Sends one report with an unusable CID and one with the post's real CID, then looks in the
// moderation service's own event log, where just the second may appear.
TEST_F(NetworkBlocksAndReports, AReportReachesTheModerationService) {
    const Person me = new_person(), bee = new_person();
    const Written spam = post(bee, "buy now");
    devnet::catch_up();
    const Client client = signed_on(me);

    // A CID that does not parse sends nothing to the service; the refusal comes back.
    const action::CreateReport unparsed{bluesky::ReportReason::Spam, "not a cid", spam.uri()};
    EXPECT_EQ(update(client, unparsed),
              (std::vector<Message>{message::ActionFailed{unparsed, "the post could not be identified"}}));
    auto errors = lines_at_least(logging::Level::Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(errors[0].message.starts_with("Failed to flag message: ")) << errors[0].message;

    // A report that goes through gives no message back. The empty answer is therefore paired with
    // the unchanged log count and the query of the service below.
    EXPECT_TRUE(update(client, action::CreateReport{bluesky::ReportReason::Spam, spam.cid(), spam.uri()}).empty());
    EXPECT_EQ(lines_at_least(logging::Level::Warn).size(), 1u);  // nothing new
    devnet::catch_up();
    // Narrowed to this post's uri, so events about other subjects on the network do not enter the
    // count.
    const auto events = devnet::moderation_admin_query("tools.ozone.moderation.queryEvents?subject=" + spam.uri());
    // The service adds events of its own (tags); the report is the client's.
    std::vector<bj::value> reports;
    for (const auto& event : events.at("events").as_array()) {
        // Without this filter the service's own events on the same post would be counted too, and
        // the size check below would fail.
        if (event.at("event").at("$type") == "tools.ozone.moderation.defs#modEventReport") reports.push_back(event);
    }
    // One report, not two, shows that the unparsed CID left no event. The whole answer is printed
    // if the count is off.
    ASSERT_EQ(reports.size(), 1u) << events;
    const auto& event = reports[0];
    EXPECT_EQ(event.at("event").at("$type"), bj::value("tools.ozone.moderation.defs#modEventReport"));
    EXPECT_EQ(event.at("event").at("reportType"), bj::value("com.atproto.moderation.defs#reasonSpam"));
    EXPECT_FALSE(event.at("event").as_object().contains("comment")) << event;  // no free text is sent
    // The report is recorded under the reporter's DID, not under that of Bee, who wrote the post.
    EXPECT_EQ(event.at("createdBy"), bj::value(me.did()));
    EXPECT_EQ(event.at("subject").at("uri"), bj::value(spam.uri()));
    EXPECT_EQ(event.at("subject").at("cid"), bj::value(spam.cid()));
}

using NetworkLabelers = NetworkTest;

// Compares the client's labeler with what the service says of itself when asked directly, so no
// label names or CIDs are written into the test.
TEST_F(NetworkLabelers, TheModerationServiceDescribesItself) {
    const Person me = new_person();
    const Client client = signed_on(me);
    const std::string& moderation_did = devnet::settings().moderation_service_did;

    const auto results = update(client, action::GetLabelers{});
    ASSERT_EQ(results.size(), 1u);
    const auto* labeler = std::get_if<message::NewLabeler>(&results[0]);
    ASSERT_NE(labeler, nullptr) << fmt::format("{}", results[0]);
    // The uri is the service's DID followed by a fixed collection and the record key "self", so it
    // can be built from the settings alone.
    EXPECT_EQ(labeler->labeler.uri, "at://" + moderation_did + "/app.bsky.labeler.service/self");

    auto services = run(atproto::get_services(*me.agent, {.dids = {moderation_did}, .detailed = true}));
    ASSERT_TRUE(services) << error_of(services);
    ASSERT_EQ(services->views.size(), 1u);
    // The detailed flag in the query above matters here: std::get throws if the view is of another
    // kind, and the label definitions are read from this one.
    const auto& view = std::get<atproto::lexicon::labeler::LabelerViewDetailed>(services->views[0]);
    EXPECT_EQ(labeler->labeler.cid, view.cid);
    std::vector<std::string> expected_ids, ids;
    for (const auto& definition : view.policies.label_value_definitions) expected_ids.push_back(definition.identifier);
    for (const auto& value : labeler->labeler.label_values) ids.push_back(value.id);
    // Comparing the vectors checks order as well as content: the client must keep the label
    // definitions in the sequence the service gives.
    EXPECT_EQ(ids, expected_ids);
    EXPECT_TRUE(lines_at_least(logging::Level::Warn).empty());
}

}  // namespace
}  // namespace quev_client::network
