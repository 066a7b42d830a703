// Blocking accounts and reporting posts against the fake service.

#include "feeds_harness.hpp"

#include <boost/json/parse.hpp>

#include <gmock/gmock.h>

#include <regex>

namespace {

namespace bj = boost::json;
namespace message = quev_client::bluesky::message;
namespace action = quev_client::bluesky::action;
using logging::Level;
using quev_client::bluesky::Message;
using quev_client::bluesky::ReportReason;
using quev_client::testing::alice_did;
using quev_client::testing::moderation_did;
using quev_client::testing::text;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::SizeIs;

// Bob is the other party throughout: the account to block and the author of the reported post.
// Alice is the signed-on user, in whose repository the block record is written.
const std::string bob_did = "did:plc:bob00000000000000000000000";
const std::string post_uri = "at://" + bob_did + "/app.bsky.feed.post/3abc";
const std::string post_cid = "bafyreib6epubmabzlffdhckpmvsodmjuro6xuaei2qwevs3t52xnlhaatu";

using Moderation = quev_client::testing::ActionTest;

// A block is a record in the blocker's own repository, so the address must start with Alice's DID
// while the subject is Bob's. The message to the user interface repeats the DID that was asked
// for.
TEST_F(Moderation, BlockingWritesOneBlockRecordForADid) {
    const auto done = run(action::BlockUser{bob_did});
    EXPECT_THAT(done.messages(), ElementsAre(Message(message::UserBlocked{bob_did})));
    const auto all = records_.all();
    ASSERT_EQ(all.size(), 1u);
    // The reference points into the local copy named all, which has to outlive it. The size
    // assertion above makes sure that begin() has an element to give.
    const auto& [uri, record] = *all.begin();
    EXPECT_TRUE(uri.starts_with("at://" + alice_did + "/app.bsky.graph.block/")) << uri;
    EXPECT_EQ(text(record.at("$type")), "app.bsky.graph.block");
    EXPECT_EQ(text(record.at("subject")), bob_did);
    // regex_match must cover the whole string, so exactly six fraction digits and a closing Z are
    // required.
    EXPECT_TRUE(std::regex_match(std::string(record.at("createdAt").as_string()),
                                 std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}Z)")));
    EXPECT_THAT(done.logged(Level::Debug, "Blocked user: "), ElementsAre(fmt::format("Blocked user: \"{}\"", uri)));
}

// The subject has to be a full DID already. A handle such as "bob.test" is not looked up but
// refused, and "did:plc" fails because it lacks the part after the method. The failure carries the
// action with the subject as given.
TEST_F(Moderation, BlockingByAnythingButADidMakesNoRequest) {
    for (const std::string& subject : std::vector<std::string>{"bob.test", "", "not an identifier", "did:plc"}) {
        SCOPED_TRACE(subject);
        const auto done = run(action::BlockUser{subject});
        EXPECT_THAT(done.messages(), ElementsAre(Message(message::ActionFailed{
                                         action::BlockUser{subject}, "the account could not be identified"})));
        EXPECT_THAT(done.logged(Level::Error, ""), ElementsAre("Failed to parse identifier"));
    }
    // Stands after the loop, so it covers all four subjects at once.
    EXPECT_THAT(server_.requests(), IsEmpty());
}

TEST_F(Moderation, AFailedBlockSendsOnlyItsFailure) {
    // The second argument runs the action signed off. The reason sent to the user interface is
    // then the bare error text, while the log line puts "Failed to block user: " in front.
    const auto done = run(action::BlockUser{bob_did}, false);
    EXPECT_THAT(done.messages(),
                ElementsAre(Message(message::ActionFailed{action::BlockUser{bob_did}, "Authentication Required"})));
    EXPECT_THAT(done.logged(Level::Error, "Failed to block user: "), SizeIs(1));
    EXPECT_EQ(done.errors(), 1u);
}

// The request goes to the user's own service, which forwards it according to the proxy header: the
// DID of the moderation service followed by the name of the service entry in its DID document. A
// filed report sends no message back, so empty results mean success here.
TEST_F(Moderation, AReportGoesToTheModerationServiceThroughItsProxy) {
    const auto done = run(action::CreateReport{.reason = ReportReason::Spam, .cid = post_cid, .uri = post_uri});
    EXPECT_THAT(done.results, IsEmpty());
    EXPECT_EQ(done.errors(), 0u);
    const auto request = only_request("com.atproto.moderation.createReport");
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.header("atproto-proxy"), moderation_did + "#atproto_labeler");
    const auto body = bj::parse(request.body).as_object();
    EXPECT_EQ(text(body.at("reasonType")), quev_client::bluesky::labeler::token(ReportReason::Spam));
    EXPECT_EQ(text(body.at("subject").at("uri")), post_uri);
    EXPECT_EQ(text(body.at("subject").at("cid")), post_cid);
    // Optional fields that were not set must be missing from the body altogether, not sent as null
    // or as empty text.
    EXPECT_FALSE(body.contains("reason"));
    EXPECT_FALSE(body.contains("modTool"));
    EXPECT_THAT(moderation_.reports(), SizeIs(1));
}

TEST_F(Moderation, AReportIsFiledWhateverTheServiceAnswers) {
    // The id in the answer has the wrong type for a number. The report has been filed by the time
    // the answer is read, so a reply that does not decode must not be shown or logged as a
    // failure.
    moderation_.answer_reports_with(bj::object{{"id", "not a number"}});
    const auto done = run(action::CreateReport{.reason = ReportReason::Spam, .cid = post_cid, .uri = post_uri});
    EXPECT_THAT(done.results, IsEmpty());
    EXPECT_THAT(done.logged(Level::Error, ""), IsEmpty());
    EXPECT_THAT(moderation_.reports(), SizeIs(1));
}

// The cid is checked before anything is sent. The values range from empty through a bare prefix to
// a valid cid with one character too many, so a check of the first letters alone would not pass.
// The failure returns the whole action, bad cid included.
TEST_F(Moderation, AReportWithABadCidMakesNoRequest) {
    for (const std::string& cid : std::vector<std::string>{"", "bafy", "not a cid", post_cid + "x", "QmShort"}) {
        SCOPED_TRACE(cid);
        const auto done = run(action::CreateReport{.reason = ReportReason::Rude, .cid = cid, .uri = post_uri});
        EXPECT_THAT(done.messages(),
                    ElementsAre(Message(message::ActionFailed{
                        action::CreateReport{.reason = ReportReason::Rude, .cid = cid, .uri = post_uri},
                        "the post could not be identified"})));
        EXPECT_THAT(done.logged(Level::Error, "Failed to flag message: "), SizeIs(1));
    }
    EXPECT_THAT(server_.requests(), IsEmpty());
}

// A malformed moderation service DID does not stop the client at start; it
// is the error of the actions that need it, which then ask nothing.
TEST_F(Moderation, AMalformedModerationDidIsTheErrorOfTheActionsThatUseIt) {
    // The lookup answers for one variable and reports the others as unset, so just the moderation
    // DID differs from the defaults. Reading the settings must succeed despite the bad value,
    // which the next assertion checks.
    auto read = quev_client::Settings::from_lookup([](std::string_view name) -> std::optional<std::string> {
        if (name == "QUEV_MODERATION_SERVICE_DID") return "labeler";
        return std::nullopt;
    });
    ASSERT_TRUE(read);
    // Must come before the calls to run below, which work with the fixture's settings.
    settings_ = *read;
    const auto report = run(action::CreateReport{.reason = ReportReason::Spam, .cid = post_cid, .uri = post_uri});
    ASSERT_THAT(report.results, SizeIs(1));
    EXPECT_EQ(std::get<message::ActionFailed>(*report.results[0]).reason,
              R"(QUEV_MODERATION_SERVICE_DID is not a DID: "labeler")");
    // The log shows the error in its debug form, with the kind Invalid around it and the inner
    // quotes escaped, while the message above holds the plain text.
    EXPECT_THAT(
        report.logged(Level::Error, ""),
        ElementsAre(R"(Failed to flag message: Invalid("QUEV_MODERATION_SERVICE_DID is not a DID: \"labeler\""))"));
    // The same bad setting surfaces differently here: GetLabelers sends no ActionFailed, and its
    // log line uses the plain text after the action's name.
    const auto labelers = run(action::GetLabelers{});
    EXPECT_THAT(labelers.results, IsEmpty());
    EXPECT_THAT(labelers.logged(Level::Error, ""),
                ElementsAre(R"(GetLabelers QUEV_MODERATION_SERVICE_DID is not a DID: "labeler")"));
    // Has to stay ahead of the block below, which does reach the server.
    EXPECT_THAT(server_.requests(), IsEmpty());
    // Blocking does not need it.
    EXPECT_THAT(run(action::BlockUser{bob_did}).messages(), ElementsAre(Message(message::UserBlocked{bob_did})));
}

// Here the report is well formed and the service refuses it for lack of a session. The reason
// comes from the service, unlike the cases above that end before a request.
TEST_F(Moderation, AFailedReportIsLoggedAndSentBack) {
    const auto done = run(action::CreateReport{.reason = ReportReason::Other, .cid = post_cid, .uri = post_uri}, false);
    ASSERT_THAT(done.results, SizeIs(1));
    EXPECT_EQ(std::get<message::ActionFailed>(*done.results[0]).reason, "Authentication Required");
    EXPECT_THAT(done.logged(Level::Error, "Failed to flag message: "), SizeIs(1));
}

}  // namespace
