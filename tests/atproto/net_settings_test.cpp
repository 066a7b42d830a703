// Settings: defaults and environment overrides.

#include <atproto/settings.hpp>

#include <gtest/gtest.h>

#include <map>

namespace {

using atproto::Settings;

// Rows compare whole Settings values, so a row that sets some variables also checks that the
// others keep their defaults. A malformed value must make the whole lookup fail, not fall back to
// the default.
TEST(Settings, OverridesReplaceDefaultsAndBadValuesAreErrors) {
    const Settings defaults;
    // The table below compares against `defaults` itself and would not notice a changed default,
    // so the literal values are pinned here first.
    EXPECT_EQ(defaults.service_url, "https://bsky.social");
    EXPECT_EQ(defaults.chat_proxy(), "did:web:api.bsky.chat#bsky_chat");
    EXPECT_EQ(defaults.moderation_proxy(), "did:plc:ar7c4by46qjdydhdevvrndac#atproto_labeler");

    struct Case {
        std::string name;
        std::map<std::string, std::string> environment;
        std::optional<Settings> expected;  // nullopt: an error naming the first bad variable
        std::string bad_variable = {};
    };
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
        {"URL of another scheme", {{"QUEV_REGION_CONFIG_URL", "ftp://host/config"}}, std::nullopt, "QUEV_REGION_CONFIG_URL"},
        {"URL without host", {{"QUEV_WEB_URL", "https:///path"}}, std::nullopt, "QUEV_WEB_URL"},
        {"URL with a space", {{"QUEV_WEB_URL", "https://a b"}}, std::nullopt, "QUEV_WEB_URL"},
        {"DID that is no DID", {{"QUEV_CHAT_SERVICE_DID", "api.bsky.chat"}}, std::nullopt, "QUEV_CHAT_SERVICE_DID"},
        {"DID with a service id", {{"QUEV_MODERATION_SERVICE_DID", "did:plc:abc#atproto_labeler"}}, std::nullopt,
         "QUEV_MODERATION_SERVICE_DID"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The callable stands in for the environment, so the table runs without touching
        // process-wide state. It returns nullopt for an absent name but an engaged empty string
        // for a name set to "", which lets the second row reach the empty-value rule.
        auto settings = Settings::from_lookup([&](std::string_view name) -> std::optional<std::string> {
            const auto it = c.environment.find(std::string(name));
            if (it == c.environment.end()) return std::nullopt;
            return it->second;
        });
        if (c.expected) {
            ASSERT_TRUE(settings) << settings.error().message;
            EXPECT_EQ(*settings, *c.expected);
        } else {
            ASSERT_FALSE(settings);
            EXPECT_EQ(settings.error().kind, atproto::Error::Kind::Invalid);
            // The message has to begin with the variable's name, so the user sees at once which
            // setting to correct.
            EXPECT_TRUE(settings.error().message.starts_with(c.bad_variable)) << settings.error().message;
        }
    }
}

TEST(Settings, ReadsTheProcessEnvironment) {
    ::setenv("QUEV_SERVICE_URL", "http://127.0.0.1:1234", 1);
    // The result is held while the variable is removed, and asserted only afterwards: a failing
    // ASSERT returns from the test at once and would leave the variable set for later tests in
    // this process.
    auto settings = Settings::from_environment();
    ::unsetenv("QUEV_SERVICE_URL");
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->service_url, "http://127.0.0.1:1234");
}

}  // namespace
