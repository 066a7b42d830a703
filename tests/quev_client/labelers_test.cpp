// The moderation service's labeler, as the user interface gets it.

#include "feeds_harness.hpp"

#include <quev_client/bluesky/conversions.hpp>
#include <quev_client/bluesky/labeler.hpp>

#include <boost/json/parse.hpp>

#include <gmock/gmock.h>

namespace {

namespace bj = boost::json;
namespace lex = atproto::lexicon::labeler;
namespace message = quev_client::bluesky::message;
namespace action = quev_client::bluesky::action;
using logging::Level;
using quev_client::bluesky::Blurs;
using quev_client::bluesky::Label;
using quev_client::bluesky::Labeler;
using quev_client::bluesky::LabelValue;
using quev_client::bluesky::Message;
using quev_client::bluesky::Severity;
using quev_client::bluesky::to_labeler;
using quev_client::testing::moderation_did;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::SizeIs;

// All three strings come from lang, so "en" gives the name "en name" and the description "en
// description". A test can then tell from the mapped text which locale was taken.
lex::LabelValueStrings strings(std::string lang) { return {lang, lang + " name", lang + " description"}; }

// Builds a view with just the identity fields and the given definitions set; the rest keeps its
// defaults, so a test that needs labels adds them to the returned view. The definitions are taken
// by value and moved in, so callers can pass a braced list.
lex::LabelerViewDetailed view_with(std::vector<lex::LabelValueDefinition> definitions) {
    lex::LabelerViewDetailed view;
    view.uri = "at://" + moderation_did + "/app.bsky.labeler.service/self";
    view.cid = "bafyreib6epubmabzlffdhckpmvsodmjuro6xuaei2qwevs3t52xnlhaatu";
    view.policies.label_value_definitions = std::move(definitions);
    return view;
}

// The language tag is compared with "en" without regard to case, and the first match wins over
// earlier locales of other languages: {"de", "En", "en"} gives "En", not "de" and not "en".
// Without a match the first locale is used, so {"de", "fr"} gives "de". With no locales at all the
// label is still kept, with an empty name and description.
TEST(LabelerFromView, EnglishNamesFirstThenTheFirstLocale) {
    struct Case {
        std::vector<std::string> langs;
        std::string chosen;  // empty: no names
    };
    for (const auto& c : {Case{{"de", "EN"}, "EN"}, Case{{"de", "En", "en"}, "En"}, Case{{"de", "fr"}, "de"},
                          Case{{"en-US", "de"}, "en-US"}, Case{{"eng", "fr"}, "eng"}, Case{{}, ""}}) {
        SCOPED_TRACE(fmt::format("{}", fmt::join(c.langs, ",")));
        lex::LabelValueDefinition definition;
        definition.identifier = "spam";
        definition.severity = "inform";
        definition.blurs = "none";
        for (const auto& lang : c.langs) definition.locales.push_back(strings(lang));
        const auto out = to_labeler(view_with({definition}));
        // An assertion rather than an expectation, because the next lines index element 0 and
        // would read past the end of an empty vector.
        ASSERT_THAT(out.label_values, SizeIs(1));
        // An empty chosen stands for no locales. The ternary is needed because appending to it
        // would expect " name" with a leading space instead of an empty string.
        EXPECT_EQ(out.label_values[0].name, c.chosen.empty() ? "" : c.chosen + " name");
        EXPECT_EQ(out.label_values[0].description, c.chosen.empty() ? "" : c.chosen + " description");
    }
}

// The service sends blurs and severity as free strings, and they are matched with case: "content"
// maps to Blurs::Content, while "Content" ends as nullopt just as "none" does. An unmatched value
// does not drop the label. An absent adult_only becomes false, so the mapped field is a plain yes
// or no.
TEST(LabelerFromView, MapsBlursSeverityAndAdultOnlyExactly) {
    struct Case {
        std::string blurs;
        std::string severity;
        std::optional<bool> adult_only;
        std::optional<Blurs> expected_blurs;
        std::optional<Severity> expected_severity;
        bool expected_adult_only;
    };
    for (const auto& c : {Case{"content", "alert", true, Blurs::Content, Severity::Alert, true},
                          Case{"media", "inform", false, Blurs::Media, Severity::Inform, false},
                          Case{"none", "none", std::nullopt, std::nullopt, std::nullopt, false},
                          Case{"Content", "ALERT", std::nullopt, std::nullopt, std::nullopt, false}}) {
        SCOPED_TRACE(c.blurs + "/" + c.severity);
        lex::LabelValueDefinition definition;
        definition.identifier = "porn";
        definition.severity = c.severity;
        definition.blurs = c.blurs;
        definition.adult_only = c.adult_only;
        definition.locales = {strings("en")};
        const auto out = to_labeler(view_with({definition}));
        // Comparing the whole vector checks the count and all the fields at once. Designated
        // initializers must follow the order in which LabelValue declares its members, so
        // reordering that struct means reordering these lists too.
        EXPECT_EQ(out.label_values, (std::vector<LabelValue>{{.adult_only = c.expected_adult_only,
                                                              .blurs = c.expected_blurs,
                                                              .id = "porn",
                                                              .description = "en description",
                                                              .name = "en name",
                                                              .severity = c.expected_severity}}));
    }
}

// A label on a record carries the cid of one version, while a label on an account, such as the
// bare DID here, has none. The missing cid must stay nullopt and not turn into an empty string,
// and the labels must keep the order of the view.
TEST(LabelerFromView, KeepsLabelsInOrderWithOrWithoutCid) {
    auto view = view_with({});
    atproto::lexicon::label::Label with_cid;
    with_cid.uri = "at://a/b/c";
    with_cid.cid = "bafyx";
    atproto::lexicon::label::Label without_cid;
    without_cid.uri = "did:plc:someone";
    view.labels = {with_cid, without_cid};
    const auto out = to_labeler(view);
    EXPECT_EQ(out, (Labeler{.cid = view.cid,
                            .uri = view.uri,
                            .labels = {Label{"at://a/b/c", "bafyx"}, Label{"did:plc:someone", std::nullopt}},
                            .label_values = {}}));
}

using GetLabelers = quev_client::testing::ActionTest;

// The two definitions cover different paths through the mapping. "spam" lists German first, so
// English has to be searched for, and leaves out adultOnly, which then reads as false. "gore" has
// no locales, so its name and description come out empty.
const char* const definitions_json = R"([
    {"identifier":"spam","severity":"inform","blurs":"content","locales":[{"lang":"de","name":"Spam DE","description":"d"},{"lang":"en","name":"Spam","description":"Unwanted"}]},
    {"identifier":"gore","severity":"alert","blurs":"media","adultOnly":true,"locales":[]}
])";

// Runs the whole path: the fake service answers with JSON, the client decodes it, to_labeler's
// mapping is applied, and one NewLabeler message comes out. The mapping tests above skip the
// network and the JSON.
TEST_F(GetLabelers, ADetailedViewBecomesOneLabeler) {
    moderation_.set_labeler(
        moderation_did, fake_service::Moderation::labeler_view(moderation_did, bj::parse(definitions_json).as_array()));
    const auto done = run(action::GetLabelers{});
    ASSERT_THAT(done.results, SizeIs(1));
    // get_if gives null when the message holds another alternative, so the check on the next line
    // must stop the test before the pointer is used.
    const auto* labeler = std::get_if<message::NewLabeler>(done.results[0].get());
    ASSERT_NE(labeler, nullptr);
    EXPECT_EQ(labeler->labeler.uri, "at://" + moderation_did + "/app.bsky.labeler.service/self");
    EXPECT_EQ(labeler->labeler.label_values, (std::vector<LabelValue>{{.adult_only = false,
                                                                       .blurs = Blurs::Content,
                                                                       .id = "spam",
                                                                       .description = "Unwanted",
                                                                       .name = "Spam",
                                                                       .severity = Severity::Inform},
                                                                      {.adult_only = true,
                                                                       .blurs = Blurs::Media,
                                                                       .id = "gore",
                                                                       .description = "",
                                                                       .name = "",
                                                                       .severity = Severity::Alert}}));

    // Fetching the labeler is an ordinary request to the user's own service. Unlike a report, it
    // must not name the moderation service in the proxy header.
    const auto request = only_request("app.bsky.labeler.getServices");
    EXPECT_EQ(request.header("atproto-proxy"), "");
    // The query is a multimap sorted by key, so "detailed" comes before "dids" whatever order the
    // client wrote them in. ElementsAre also fails on an extra parameter.
    EXPECT_THAT(request.query, ElementsAre(std::pair<const std::string, std::string>{"detailed", "true"},
                                           std::pair<const std::string, std::string>{"dids", moderation_did}));
}

// The final false makes the fake service answer with the plain form of the view even though detail
// was asked for. That form yields no labeler message, and it does not count as an error either.
TEST_F(GetLabelers, APlainViewSendsNothing) {
    moderation_.set_labeler(
        moderation_did, fake_service::Moderation::labeler_view(moderation_did, bj::parse(definitions_json).as_array()),
        false);
    const auto done = run(action::GetLabelers{});
    EXPECT_THAT(done.results, IsEmpty());
    EXPECT_EQ(done.errors(), 0u);
}

TEST_F(GetLabelers, AFailedRequestIsLoggedWithTheActionsName) {
    // This client is pointed at a dead port, so the request fails in the transport before any
    // service can answer. That exercises a different failure from an error reply.
    auto nobody = client();
    nobody.service->set_endpoint("http://127.0.0.1:1");  // nothing listens there
    const auto done = run_with(nobody, action::GetLabelers{});
    // GetLabelers has no failure message for the user interface; the log line checked below is the
    // sole trace of the error.
    EXPECT_THAT(done.results, IsEmpty());
    const auto lines = done.logged(Level::Error, "GetLabelers ");
    ASSERT_THAT(lines, SizeIs(1));
    EXPECT_THAT(lines[0], ::testing::HasSubstr("connect"));  // the transport's own description
}

}  // namespace
