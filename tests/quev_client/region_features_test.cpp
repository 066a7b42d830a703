/*
 * Checks how a region configuration body turns into a restriction, first by calling the parser
 * directly and then by running the client's action over HTTP. Two parameterised suites pass
 * literal bodies to ConfigResponse::parse: one goes on to the decision, the other compares the
 * decoded value or the error. The fixture at the end points a client at a local fake service, runs
 * one update and gathers the messages and debug lines it produced. Those tests show the order
 * inside the action: the configuration is fetched and decoded first, age assurance is asked next,
 * and a failure in the first step leaves a log line and no message.
 */
#include "quev_client/region_features.hpp"

#include "support.hpp"

#include <quev_client/client.hpp>

#include "fake_service/fake_service.hpp"
#include "fake_service/region.hpp"
#include "fake_service/sessions.hpp"

#include <logging/sinks.hpp>

#include <boost/asio/io_context.hpp>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace {

using quev_client::region_features::ConfigResponse;
using quev_client::region_features::Geo;
using quev_client::region_features::Restriction;
using testing::HasSubstr;

// One body and the decision it must lead to. The views point at string literals, which last as
// long as the program; a case built from a temporary string would dangle by the time the test
// runs.
struct DecisionCase {
    // Becomes the end of the test's name, so it has to be unique within the suite and made of
    // letters, digits or underscores, as GoogleTest requires.
    std::string_view name;
    std::string_view body;
    Restriction expected;
};

class Decision : public testing::TestWithParam<DecisionCase> {};

// Parses and decides in two steps, as restrictions takes an already decoded value. The assertion
// ends the test when parsing fails, before the missing value is dereferenced.
TEST_P(Decision, FollowsVerdictsThenRegionLists) {
    const auto config = ConfigResponse::parse(GetParam().body);
    ASSERT_TRUE(config.has_value()) << fmt::format("{}", config.error());
    EXPECT_EQ(ConfigResponse::restrictions(*config), GetParam().expected);
}

// The cases fix the precedence: a true verdict settles the matter even without a country, blocked
// wins over restricted, and the lists count only when the response names a country. An entry
// without a region covers the whole country, so {US} matches US/TX and also a response of just US.
// An entry with a region needs that same region, so {US, TX} matches neither US/CA nor a response
// of just US. Codes are compared exactly, with no case folding or trimming: "us" and "US " both
// miss "US".
INSTANTIATE_TEST_SUITE_P(
    RegionFeatures, Decision,
    testing::Values(
        DecisionCase{"BothVerdicts", R"({"isAgeBlockedGeo":true,"isAgeRestrictedGeo":true})", Restriction::Blocked},
        DecisionCase{"RestrictedVerdictWithoutCountry", R"({"isAgeRestrictedGeo":true})", Restriction::Restricted},
        DecisionCase{"BlockedVerdictBeatsRestrictedList",
                     R"({"countryCode":"US","isAgeBlockedGeo":true,"ageRestrictedGeos":[{"countryCode":"US"}]})",
                     Restriction::Blocked},
        DecisionCase{"EmptyObject", "{}", Restriction::None},
        DecisionCase{"FalseVerdictCountryNoLists", R"({"countryCode":"US","isAgeBlockedGeo":false})",
                     Restriction::None},
        DecisionCase{"ListsIgnoredWithoutCountry",
                     R"({"regionCode":"TX","ageBlockedGeos":[{"countryCode":"US","regionCode":"TX"}]})",
                     Restriction::None},
        DecisionCase{
            "SameRegionBlocked",
            R"({"countryCode":"US","regionCode":"TX","ageBlockedGeos":[{"countryCode":"US","regionCode":"TX"}]})",
            Restriction::Blocked},
        DecisionCase{"WholeCountryCoversRegion",
                     R"({"countryCode":"US","regionCode":"TX","ageBlockedGeos":[{"countryCode":"US"}]})",
                     Restriction::Blocked},
        DecisionCase{
            "OtherRegionOnly",
            R"({"countryCode":"US","regionCode":"TX","ageBlockedGeos":[{"countryCode":"US","regionCode":"CA"}]})",
            Restriction::None},
        DecisionCase{"RegionEntryMissesResponseWithoutRegion",
                     R"({"countryCode":"US","ageBlockedGeos":[{"countryCode":"US","regionCode":"TX"}]})",
                     Restriction::None},
        DecisionCase{"WholeCountryMatchesResponseWithoutRegion",
                     R"({"countryCode":"US","ageBlockedGeos":[{"countryCode":"US"}]})", Restriction::Blocked},
        DecisionCase{
            "InBothLists",
            R"({"countryCode":"GB","ageRestrictedGeos":[{"countryCode":"GB"}],"ageBlockedGeos":[{"countryCode":"GB"}]})",
            Restriction::Blocked},
        DecisionCase{
            "RestrictedListOnly",
            R"({"countryCode":"US","regionCode":"TX","ageRestrictedGeos":[{"countryCode":"FR"},{"countryCode":"US","regionCode":"TX"}],"ageBlockedGeos":[]})",
            Restriction::Restricted},
        DecisionCase{"CountryCaseMatters", R"({"countryCode":"US","ageBlockedGeos":[{"countryCode":"us"}]})",
                     Restriction::None},
        DecisionCase{
            "RegionCaseMatters",
            R"({"countryCode":"US","regionCode":"TX","ageBlockedGeos":[{"countryCode":"US","regionCode":"tx"}]})",
            Restriction::None},
        DecisionCase{"NoTrimming", R"({"countryCode":"US","ageBlockedGeos":[{"countryCode":"US "}]})",
                     Restriction::None},
        DecisionCase{"EntryWithoutCountryMatchesNothing",
                     R"({"countryCode":"US","regionCode":"TX","ageBlockedGeos":[{"regionCode":"TX"}]})",
                     Restriction::None}),
    [](const auto& info) { return std::string(info.param.name); });

// What a body decodes to, or a piece of the error it gives.
struct DecodeCase {
    std::string_view name;
    std::string_view body;
    std::optional<ConfigResponse> expected;  // absent: the decoding fails
    // A piece of the message rather than all of it, so a case can pin the part that matters and
    // leave out the rest. It is read only when expected is absent.
    std::string_view error = {};
};

class Decoding : public testing::TestWithParam<DecodeCase> {};

// Takes one of two paths, depending on whether the case carries an expected value. A failure must
// be of kind Decode as well as contain the given text, so an error of another kind with similar
// wording does not pass.
TEST_P(Decoding, AcceptsOnlyTheDocumentedShapes) {
    const auto& c = GetParam();
    const auto config = ConfigResponse::parse(c.body);
    if (c.expected) {
        ASSERT_TRUE(config.has_value()) << fmt::format("{}", config.error());
        EXPECT_EQ(*config, *c.expected);
    } else {
        ASSERT_FALSE(config.has_value());
        EXPECT_EQ(config.error().kind, atproto::Error::Kind::Decode);
        EXPECT_THAT(config.error().message, HasSubstr(c.error));
    }
}

// Shared by the object case and the array case, which proves that both forms decode to the same
// value. The second blocked entry has a region but no country: decoding keeps it, although the
// decision cases show that such an entry matches nothing.
const ConfigResponse us_tx{
    .country_code = "US",
    .region_code = "TX",
    .age_restricted_geos = std::vector<Geo>{{"GB", std::nullopt}},
    .age_blocked_geos = std::vector<Geo>{{"US", "TX"}, {std::nullopt, "CA"}},
    .is_age_restricted_geo = false,
    .is_age_blocked_geo = true,
};

// A struct may come as an object or as an array in field order: country, region, restricted list,
// blocked list, restricted verdict, blocked verdict. The array needs all 6 elements, and 2 for a
// Geo, with null for an absent one, so ["US","TX"] fails with "invalid length 2". In objects a
// null equals a missing key, unknown keys are skipped and a repeated known key is an error. Paths
// in messages count from zero: ageBlockedGeos[1] is the second entry.
INSTANTIATE_TEST_SUITE_P(
    RegionFeatures, Decoding,
    testing::Values(
        DecodeCase{"AllFields",
                   R"({"countryCode":"US","regionCode":"TX","ageRestrictedGeos":[{"countryCode":"GB"}],
                       "ageBlockedGeos":[{"countryCode":"US","regionCode":"TX"},{"regionCode":"CA"}],
                       "isAgeRestrictedGeo":false,"isAgeBlockedGeo":true})",
                   us_tx},
        DecodeCase{"ArraysInFieldOrder", R"(["US","TX",[["GB",null]],[["US","TX"],[null,"CA"]],false,true])", us_tx},
        DecodeCase{
            "NullIsAbsent",
            R"({"countryCode":null,"regionCode":null,"ageRestrictedGeos":null,"ageBlockedGeos":[{"countryCode":null,"regionCode":null}],"isAgeRestrictedGeo":null,"isAgeBlockedGeo":null})",
            ConfigResponse{.age_blocked_geos = std::vector<Geo>{{}}}},
        DecodeCase{
            "UnknownKeysIgnored",
            R"({"error":"InternalServerError","message":"boom","countryCode":"FR","extra":{"a":[1,2]},"ageBlockedGeos":[{"countryCode":"FR","city":"Paris"}]})",
            ConfigResponse{.country_code = "FR", .age_blocked_geos = std::vector<Geo>{{"FR", std::nullopt}}}},
        DecodeCase{"KeysAreCaseSensitive", R"({"countrycode":"US","IsAgeBlockedGeo":true})", ConfigResponse{}},
        DecodeCase{"DuplicateKey", R"({"countryCode":"US","countryCode":"FR"})", std::nullopt,
                   R"(duplicate key "countryCode")"},
        DecodeCase{"DuplicateKeyInGeo", R"({"ageBlockedGeos":[{"regionCode":"TX","regionCode":"CA"}]})", std::nullopt,
                   R"(duplicate key "regionCode")"},
        DecodeCase{"NumberForText", R"({"countryCode":840})", std::nullopt,
                   "invalid type: integer `840`, expected a string at `countryCode`"},
        DecodeCase{"TextForBoolean", R"({"isAgeBlockedGeo":"true"})", std::nullopt,
                   R"(invalid type: string "true", expected a boolean)"},
        DecodeCase{"ObjectForList", R"({"ageRestrictedGeos":{"countryCode":"US"}})", std::nullopt,
                   "expected a sequence"},
        DecodeCase{"WrongTypeInsideGeo", R"({"ageBlockedGeos":[{"countryCode":"US"},{"regionCode":1}]})", std::nullopt,
                   "at `ageBlockedGeos[1].regionCode`"},
        DecodeCase{"ShortArray", R"(["US","TX"])", std::nullopt,
                   "invalid length 2, expected struct ConfigResponse with 6 elements"},
        DecodeCase{"LongArray", R"(["US","TX",null,null,false,false,null])", std::nullopt,
                   "invalid length 7, expected struct ConfigResponse with 6 elements"},
        DecodeCase{"ShortGeoArray", R"({"ageBlockedGeos":[["US"]]})", std::nullopt,
                   "invalid length 1, expected struct Geo with 2 elements"},
        DecodeCase{"LongGeoArray", R"({"ageBlockedGeos":[["US","TX","x"]]})", std::nullopt,
                   "expected struct Geo with 2 elements"},
        DecodeCase{"TopLevelNull", "null", std::nullopt, "invalid type: null, expected struct ConfigResponse"},
        DecodeCase{"TopLevelString", R"("US")", std::nullopt, "expected struct ConfigResponse"},
        DecodeCase{"GeoNotAStruct", R"({"ageBlockedGeos":["US"]})", std::nullopt,
                   R"(invalid type: string "US", expected struct Geo)"},
        DecodeCase{"HtmlErrorPage", "<html><body>502 Bad Gateway</body></html>", std::nullopt, "invalid JSON"},
        DecodeCase{"EmptyBody", "", std::nullopt, "invalid JSON"},
        DecodeCase{"TrailingGarbage", "{}\n{}", std::nullopt, "invalid JSON"},
        DecodeCase{"Truncated", "{\"countryCode\":\n\"US\"", std::nullopt, "invalid JSON"}),
    [](const auto& info) { return std::string(info.param.name); });

// --- the GetRegionFeatures action against the fake service over HTTP

using quev_client::bluesky::BoxedMessage;
namespace message = quev_client::bluesky::message;

const std::string alice_did = "did:plc:alice0000000000000000000";

// What one run left behind, moved out of the channel and the log so that a test can examine it
// after the client and the capture are gone.
struct Outcome {
    std::vector<BoxedMessage> results;
    std::vector<logging::CaptureSink::Record> lines;  // debug lines of quev_client::bluesky

    // Compares only the start of a line, so a short prefix counts a kind of line whatever its
    // result, and a longer one pins the result too.
    std::size_t count_starting(std::string_view prefix) const {
        return std::ranges::count_if(lines, [&](const auto& line) { return line.message.starts_with(prefix); });
    }
};

// Each test gets a new fixture, but a test that loops over cases shares the server and its
// recorded requests between runs; the client, channel and log capture are made anew in each run.
class GetRegionFeatures : public testing::Test {
protected:
    GetRegionFeatures() { sessions_.add_account({alice_did, "alice.test", "correct horse battery"}); }

    // Runs the action once, signed on or not, and collects what it sent and logged.
    Outcome run(bool signed_on) {
        atproto::Config config{.endpoint = server_.url()};
        // The session is issued through sessions_, so that the fake service knows its tokens.
        // Without it the configuration holds no session and the age assurance call ends in
        // AuthMissing.
        if (signed_on) config.session = quev_client::testing::issued_session(sessions_, alice_did, "alice.test");
        // The region address as the environment would give it, checked on use.
        auto settings = quev_client::Settings::from_lookup([this](std::string_view name) -> std::optional<std::string> {
            // region_url_ is read at each run, so a test may change it between runs. Other names
            // are reported as unset.
            if (name == "QUEV_REGION_CONFIG_URL") return region_url_;
            return std::nullopt;
        });
        // A fatal assertion needs a function returning void, so this throws, which GoogleTest
        // reports as a failure of the test.
        if (!settings) throw std::runtime_error(settings.error().message);
        quev_client::Client client{.service = std::make_shared<atproto::Agent>(std::move(config)),
                                   .watched_chats = std::make_shared<quev_client::WatchSet>(),
                                   .watched_feeds = std::make_shared<quev_client::WatchSet>(),
                                   .watched_lists = std::make_shared<quev_client::WatchSet>(),
                                   .config_id = 0,
                                   .settings = std::make_shared<const quev_client::Settings>(std::move(*settings))};
        // Nothing reads the channel until the update has finished, so it has to take any number of
        // messages without making the sender wait.
        auto [tx, rx] = quev_client::unbounded_channel<BoxedMessage>();
        // Has to exist before the update starts, or its lines would be missed. Being local to one
        // run, it keeps the counts of earlier runs out of this one.
        logging::ScopedCapture capture;
        quev_client::testing::run(io_, quev_client::Client::update(std::move(client), std::move(tx),
                                                                   quev_client::bluesky::action::GetRegionFeatures{}));
        Outcome out;
        while (auto item = rx.try_recv()) out.results.push_back(std::move(*item));
        for (auto& line : capture.sink().records()) {
            // Records of other levels and targets are dropped, so the tests can ask for exact
            // counts without being upset by what else gets logged.
            if (line.level == logging::Level::Debug && line.target == "quev_client::bluesky") {
                out.lines.push_back(std::move(line));
            }
        }
        return out;
    }

    // Returns the restriction of the single message sent. Any other outcome records a failure and
    // gives nullopt, which then differs from the caller's expected value, so the test goes on
    // without reading a missing message.
    static std::optional<Restriction> only_result(const Outcome& run) {
        if (run.results.size() != 1) {
            ADD_FAILURE() << "expected one result, got " << run.results.size();
            return std::nullopt;
        }
        const auto* features = std::get_if<message::RegionFeatures>(run.results[0].get());
        if (features == nullptr) {
            ADD_FAILURE() << fmt::format("not RegionFeatures: {}", run.results[0]);
            return std::nullopt;
        }
        return features->restrictions;
    }

    // Counts recorded requests, not log lines, and so tells whether the question really reached
    // the service. Loops call clear_requests first to get a count for one run.
    std::size_t age_checks() const { return server_.count("/xrpc/app.bsky.unspecced.getAgeAssuranceState"); }

    // The order of these members matters: the next two are built from server_, and region_url_
    // from its address. They are destroyed in reverse, so the server outlives its users.
    fake_service::Server server_;
    fake_service::Sessions sessions_{server_};
    fake_service::Region region_{server_, sessions_};
    std::string region_url_ = server_.url() + "/config";
    boost::asio::io_context io_;
};

// The country and region equal those of the blocked entry, so this body alone decides Blocked.
constexpr std::string_view texas_blocked =
    R"({"countryCode":"US","regionCode":"TX","ageBlockedGeos":[{"countryCode":"US","regionCode":"TX"}]})";

// The configuration stays the same for all five statuses, so a different result can come only from
// the status. Exactly "assured" lifts the restriction; "Assured" does not, so the comparison
// respects case.
TEST_F(GetRegionFeatures, OnlyAnAssuredAccountEscapesItsRegionsRestriction) {
    struct Case {
        std::string status;
        Restriction expected;
    };
    region_.set_config(std::string(texas_blocked));
    for (const Case& c : {Case{"assured", Restriction::None}, Case{"pending", Restriction::Blocked},
                          Case{"blocked", Restriction::Blocked}, Case{"unknown", Restriction::Blocked},
                          Case{"Assured", Restriction::Blocked}}) {
        SCOPED_TRACE(c.status);
        server_.clear_requests();
        region_.set_age_assurance(c.status);
        const Outcome done = run(true);
        EXPECT_EQ(only_result(done), c.expected);
        // Together these two counts say that there is one such line and that it carries this
        // status in quotes, for example get_age_assurance_state = "pending".
        EXPECT_EQ(done.count_starting("get_age_assurance_state = "), 1u);
        EXPECT_EQ(done.count_starting(fmt::format("get_age_assurance_state = \"{}\"", c.status)), 1u);
        // This prefix belongs to the line written when the configuration step fails, so a run that
        // succeeds has none.
        EXPECT_EQ(done.count_starting("GetRegionFeatures = "), 0u);
        EXPECT_EQ(age_checks(), 1u);
    }
    // The configuration request is a plain GET: the session stays with the service.
    const auto requests = server_.requests();
    // The list was cleared at the start of each turn, so it holds the requests of the last case
    // only.
    const auto config = std::ranges::find(requests, "/config", &fake_service::RecordedRequest::path);
    ASSERT_NE(config, requests.end());
    EXPECT_EQ(config->method, "GET");
    EXPECT_EQ(config->header("authorization"), "");
    EXPECT_EQ(config->header("atproto-proxy"), "");
}

// With no session the age assurance call fails, and that failure leaves the region's decision
// standing instead of stopping the action. The 503 body is valid JSON with unknown keys only, so
// it decodes to an empty configuration and gives None.
TEST_F(GetRegionFeatures, BeforeSignOnTheConfigurationDecides) {
    struct Case {
        std::string body;
        int status;
        Restriction expected;
    };
    // Whatever the status code, the body is read.
    for (const Case& c : {Case{std::string(texas_blocked), 200, Restriction::Blocked},
                          Case{R"({"isAgeRestrictedGeo":true})", 500, Restriction::Restricted},
                          Case{R"({"error":"InternalServerError","message":"down"})", 503, Restriction::None}}) {
        SCOPED_TRACE(c.body);
        region_.set_config(c.body, c.status);
        region_.set_age_assurance("assured");  // not asked: nobody is signed on
        const Outcome done = run(false);
        EXPECT_EQ(only_result(done), c.expected);
        // Has to be fatal: the search below is dereferenced without a check, so a matching line
        // must be known to exist.
        ASSERT_EQ(done.count_starting("get_age_assurance_state = "), 1u);
        const auto line = std::ranges::find_if(
            done.lines, [](const auto& l) { return l.message.starts_with("get_age_assurance_state = "); });
        EXPECT_THAT(line->message, HasSubstr("AuthMissing"));
    }
}

// Covers bodies that don't decode, an address with no listener and text that is no address. All
// end the same way: one debug line, no message, and age assurance not asked.
TEST_F(GetRegionFeatures, AFailedRegionRequestIsLoggedAndSendsNothing) {
    struct Case {
        std::string name;
        std::string body;
        int status = 200;
        std::string url = {};  // another address than the fake service's
        std::string error = {};
    };
    // The repeated key fails even though both values are equal. Its expected text holds real
    // backslashes, since the log line shows the message quoted and escaped, unlike the bare
    // message in the decoding cases. The 502 page is refused for not being JSON, not for its
    // status code.
    const std::vector<Case> cases{
        {"html error page", "<html><body>502 Bad Gateway</body></html>", 502, {}, "invalid JSON"},
        {"repeated key", R"({"countryCode":"US","countryCode":"US"})", 200, {}, R"(duplicate key \"countryCode\")"},
        {"number for text", R"({"countryCode":"US","regionCode":48})", 200, {}, "expected a string"},
        {"short array", R"(["US"])", 200, {}, "struct ConfigResponse with 6 elements"},
        {"nobody listening", "{}", 200, "http://127.0.0.1:1/config", "Transport"},
        {"not an address", "{}", 200, "region config", "QUEV_REGION_CONFIG_URL"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server_.clear_requests();
        region_.set_config(c.body, c.status);
        // Set on every turn, because region_url_ would otherwise keep the address of the case
        // before.
        region_url_ = c.url.empty() ? server_.url() + "/config" : c.url;
        // Signed on, so the age assurance request could have been made; its absence below is then
        // due to the failed configuration step.
        const Outcome done = run(true);
        EXPECT_TRUE(done.results.empty());
        ASSERT_EQ(done.count_starting("GetRegionFeatures = "), 1u);
        const auto line = std::ranges::find_if(
            done.lines, [](const auto& l) { return l.message.starts_with("GetRegionFeatures = "); });
        EXPECT_THAT(line->message, HasSubstr(c.error));
        EXPECT_EQ(done.count_starting("get_age_assurance_state = "), 0u);
        EXPECT_EQ(age_checks(), 0u);
    }
}

}  // namespace
