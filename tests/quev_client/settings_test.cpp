// Settings: defaults and environment overrides.

#include <quev_client/settings.hpp>

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

using quev_client::Settings;

// The error of a read: of the whole read, else of the first setting that holds one.
std::optional<atproto::Error> first_error(const atproto::Result<Settings>& settings) {
    // A failed read holds no Settings, so this has to come before the members are reached through
    // the result below.
    if (!settings) return settings.error();
    // The order decides which error is returned when several settings are bad: chat, moderation,
    // region, web. The service URL is absent because a bad one fails the whole read and is caught
    // above.
    for (const auto* setting : {&settings->chat_service_did, &settings->moderation_service_did,
                                &settings->region_config_url, &settings->web_url}) {
        if (!*setting) return setting->error();
    }
    return std::nullopt;
}

TEST(Settings, OverridesReplaceDefaultsAndBadValuesAreErrors) {
    // Built without any lookup, so the literals below pin the defaults themselves, and the table
    // can reuse this object as its expected value.
    const Settings defaults;
    EXPECT_EQ(defaults.service_url, "https://bsky.social");
    // The setting holds the bare DID and the accessor adds the service id after "#". A DID that
    // already carries one is therefore among the bad values below.
    EXPECT_EQ(defaults.chat_proxy(), "did:web:api.bsky.chat#bsky_chat");
    EXPECT_EQ(defaults.moderation_proxy(), "did:plc:ar7c4by46qjdydhdevvrndac#atproto_labeler");

    struct Case {
        std::string name;
        std::map<std::string, std::string> environment;
        std::optional<Settings> expected;  // nullopt: an error naming the first bad variable
        std::string bad_variable = {};
    };
    // Each failing row sets a single variable, so the error can only stem from that one. The rows
    // with an expected value compare the whole Settings, which also catches an override landing in
    // the wrong member.
    const std::vector<Case> cases = {
        {"nothing set", {}, defaults},
        {"empty values count as unset", {{"QUEV_SERVICE_URL", ""}, {"QUEV_CHAT_SERVICE_DID", ""}}, defaults},
        {"every override",
         {{"QUEV_SERVICE_URL", "http://127.0.0.1:2583"},
          {"QUEV_CHAT_SERVICE_DID", "did:plc:chat"},
          {"QUEV_MODERATION_SERVICE_DID", "did:plc:5quu3u7igo2kxyclofroe2qr"},
          {"QUEV_REGION_CONFIG_URL", "http://127.0.0.1:9/config"},
          {"QUEV_WEB_URL", "https://web.example:8443/"}},
         Settings{"http://127.0.0.1:2583", "did:plc:chat", "did:plc:5quu3u7igo2kxyclofroe2qr",
                  "http://127.0.0.1:9/config", "https://web.example:8443/"}},
        {"URL without scheme", {{"QUEV_SERVICE_URL", "127.0.0.1:2583"}}, std::nullopt, "QUEV_SERVICE_URL"},
        {"URL of another scheme",
         {{"QUEV_REGION_CONFIG_URL", "ftp://host/config"}},
         std::nullopt,
         "QUEV_REGION_CONFIG_URL"},
        {"URL without host", {{"QUEV_WEB_URL", "https:///path"}}, std::nullopt, "QUEV_WEB_URL"},
        {"URL with a space", {{"QUEV_WEB_URL", "https://a b"}}, std::nullopt, "QUEV_WEB_URL"},
        {"DID that is no DID", {{"QUEV_CHAT_SERVICE_DID", "api.bsky.chat"}}, std::nullopt, "QUEV_CHAT_SERVICE_DID"},
        {"DID with a service id",
         {{"QUEV_MODERATION_SERVICE_DID", "did:plc:abc#atproto_labeler"}},
         std::nullopt,
         "QUEV_MODERATION_SERVICE_DID"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The lookup reads the row's map instead of the process environment, so rows cannot affect
        // each other. An empty value is handed over as it is; treating it as unset is left to
        // from_lookup.
        auto settings = Settings::from_lookup([&](std::string_view name) -> std::optional<std::string> {
            const auto it = c.environment.find(std::string(name));
            if (it == c.environment.end()) return std::nullopt;
            return it->second;
        });
        const auto error = first_error(settings);
        if (c.expected) {
            // Must stop the test here on an error, because the next line dereferences the result.
            ASSERT_FALSE(error) << error->message;
            EXPECT_EQ(*settings, *c.expected);
        } else {
            ASSERT_TRUE(error);
            // The kind is the same whether the whole read failed, as with a bad service URL, or
            // one setting holds the error.
            EXPECT_EQ(error->kind, atproto::Error::Kind::Invalid);
            // The message has to open with the variable's name, so whoever set it can tell which
            // one to correct.
            EXPECT_TRUE(error->message.starts_with(c.bad_variable)) << error->message;
        }
    }
}

// Only the service's address is needed to build the agent; any other bad
// value is the error of what uses it, the rest of the settings still read.
TEST(Settings, OnlyABadServiceUrlFailsTheRead) {
    auto bad_url = Settings::from_lookup([](std::string_view name) -> std::optional<std::string> {
        if (name == "QUEV_SERVICE_URL") return "127.0.0.1:2583";
        return std::nullopt;
    });
    EXPECT_FALSE(bad_url);

    auto bad_dids = Settings::from_lookup([](std::string_view name) -> std::optional<std::string> {
        if (name == "QUEV_SERVICE_URL") return "http://127.0.0.1:2583";
        if (name == "QUEV_CHAT_SERVICE_DID") return "api.bsky.chat";
        if (name == "QUEV_MODERATION_SERVICE_DID") return "labeler";
        return std::nullopt;
    });
    // Two bad values at once still give a usable result, and each proxy below reports its own
    // error rather than the first one found.
    ASSERT_TRUE(bad_dids);
    EXPECT_EQ(bad_dids->service_url, "http://127.0.0.1:2583");
    ASSERT_FALSE(bad_dids->chat_proxy());
    EXPECT_EQ(bad_dids->chat_proxy().error().message, R"(QUEV_CHAT_SERVICE_DID is not a DID: "api.bsky.chat")");
    ASSERT_FALSE(bad_dids->moderation_proxy());
    EXPECT_EQ(bad_dids->moderation_proxy().error().message, R"(QUEV_MODERATION_SERVICE_DID is not a DID: "labeler")");
    // A variable that was not set keeps its default even when its neighbours are bad.
    EXPECT_EQ(bad_dids->web_url, Settings{}.web_url);
}

TEST(Settings, ReadsTheProcessEnvironment) {
    ::setenv("QUEV_SERVICE_URL", "http://127.0.0.1:1234", 1);
    // The variable is removed right after this read and before the assertions, because a failing
    // ASSERT returns from the test and would leave the value set for later tests in the process.
    auto settings = Settings::from_environment();
    ::unsetenv("QUEV_SERVICE_URL");
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->service_url, "http://127.0.0.1:1234");
}

}  // namespace
