#include "quev_client/region_features.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

using quev_client::region_features::ConfigResponse;
using quev_client::region_features::Geo;
using quev_client::region_features::Restriction;
using testing::HasSubstr;

struct DecisionCase {
    std::string_view name;
    std::string_view body;
    Restriction expected;
};

class Decision : public testing::TestWithParam<DecisionCase> {};

TEST_P(Decision, FollowsVerdictsThenRegionLists) {
    const auto config = ConfigResponse::parse(GetParam().body);
    ASSERT_TRUE(config.has_value()) << fmt::format("{}", config.error());
    EXPECT_EQ(ConfigResponse::restrictions(*config), GetParam().expected);
}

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
        DecisionCase{"SameRegionBlocked",
                     R"({"countryCode":"US","regionCode":"TX","ageBlockedGeos":[{"countryCode":"US","regionCode":"TX"}]})",
                     Restriction::Blocked},
        DecisionCase{"WholeCountryCoversRegion",
                     R"({"countryCode":"US","regionCode":"TX","ageBlockedGeos":[{"countryCode":"US"}]})",
                     Restriction::Blocked},
        DecisionCase{"OtherRegionOnly",
                     R"({"countryCode":"US","regionCode":"TX","ageBlockedGeos":[{"countryCode":"US","regionCode":"CA"}]})",
                     Restriction::None},
        DecisionCase{"RegionEntryMissesResponseWithoutRegion",
                     R"({"countryCode":"US","ageBlockedGeos":[{"countryCode":"US","regionCode":"TX"}]})",
                     Restriction::None},
        DecisionCase{"WholeCountryMatchesResponseWithoutRegion",
                     R"({"countryCode":"US","ageBlockedGeos":[{"countryCode":"US"}]})", Restriction::Blocked},
        DecisionCase{"InBothLists",
                     R"({"countryCode":"GB","ageRestrictedGeos":[{"countryCode":"GB"}],"ageBlockedGeos":[{"countryCode":"GB"}]})",
                     Restriction::Blocked},
        DecisionCase{"RestrictedListOnly",
                     R"({"countryCode":"US","regionCode":"TX","ageRestrictedGeos":[{"countryCode":"FR"},{"countryCode":"US","regionCode":"TX"}],"ageBlockedGeos":[]})",
                     Restriction::Restricted},
        DecisionCase{"CountryCaseMatters", R"({"countryCode":"US","ageBlockedGeos":[{"countryCode":"us"}]})",
                     Restriction::None},
        DecisionCase{"RegionCaseMatters",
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
    std::string_view error = {};
};

class Decoding : public testing::TestWithParam<DecodeCase> {};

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

const ConfigResponse us_tx{
    .country_code = "US",
    .region_code = "TX",
    .age_restricted_geos = std::vector<Geo>{{"GB", std::nullopt}},
    .age_blocked_geos = std::vector<Geo>{{"US", "TX"}, {std::nullopt, "CA"}},
    .is_age_restricted_geo = false,
    .is_age_blocked_geo = true,
};

INSTANTIATE_TEST_SUITE_P(
    RegionFeatures, Decoding,
    testing::Values(
        DecodeCase{"AllFields",
                   R"({"countryCode":"US","regionCode":"TX","ageRestrictedGeos":[{"countryCode":"GB"}],
                       "ageBlockedGeos":[{"countryCode":"US","regionCode":"TX"},{"regionCode":"CA"}],
                       "isAgeRestrictedGeo":false,"isAgeBlockedGeo":true})",
                   us_tx},
        DecodeCase{"ArraysInFieldOrder", R"(["US","TX",[["GB",null]],[["US","TX"],[null,"CA"]],false,true])", us_tx},
        DecodeCase{"NullIsAbsent",
                   R"({"countryCode":null,"regionCode":null,"ageRestrictedGeos":null,"ageBlockedGeos":[{"countryCode":null,"regionCode":null}],"isAgeRestrictedGeo":null,"isAgeBlockedGeo":null})",
                   ConfigResponse{.age_blocked_geos = std::vector<Geo>{{}}}},
        DecodeCase{"UnknownKeysIgnored",
                   R"({"error":"InternalServerError","message":"boom","countryCode":"FR","extra":{"a":[1,2]},"ageBlockedGeos":[{"countryCode":"FR","city":"Paris"}]})",
                   ConfigResponse{.country_code = "FR", .age_blocked_geos = std::vector<Geo>{{"FR", std::nullopt}}}},
        DecodeCase{"KeysAreCaseSensitive", R"({"countrycode":"US","IsAgeBlockedGeo":true})", ConfigResponse{}},
        DecodeCase{"DuplicateKey", R"({"countryCode":"US","countryCode":"FR"})", std::nullopt,
                   R"(duplicate key "countryCode")"},
        DecodeCase{"DuplicateKeyInGeo", R"({"ageBlockedGeos":[{"regionCode":"TX","regionCode":"CA"}]})",
                   std::nullopt, R"(duplicate key "regionCode")"},
        DecodeCase{"NumberForText", R"({"countryCode":840})", std::nullopt,
                   "invalid type: integer `840`, expected a string at `countryCode`"},
        DecodeCase{"TextForBoolean", R"({"isAgeBlockedGeo":"true"})", std::nullopt,
                   R"(invalid type: string "true", expected a boolean)"},
        DecodeCase{"ObjectForList", R"({"ageRestrictedGeos":{"countryCode":"US"}})", std::nullopt,
                   "expected a sequence"},
        DecodeCase{"WrongTypeInsideGeo", R"({"ageBlockedGeos":[{"countryCode":"US"},{"regionCode":1}]})",
                   std::nullopt, "at `ageBlockedGeos[1].regionCode`"},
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

}  // namespace
