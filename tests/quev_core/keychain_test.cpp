// The keychain against a real Secret Service: a gnome-keyring daemon on a
// D-Bus session of the test's own (tests/secret_service.hpp).

#include "app_support.hpp"
#include "desktop_support.hpp"

#include <quev_core/desktop/keychain.hpp>
#include <quev_core/theme.hpp>

#include <logging/log.hpp>
#include <logging/sinks.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>

namespace {

using namespace app_test;
using quev_core::desktop::Keychain;

std::string secret_tool_lookup(const std::string& service, const std::string& account) {
    const std::string command = "secret-tool lookup service '" + service + "' account '" + account + "'";
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
        ::pclose(pipe);
    }
    return out;
}

TEST(Keychain, StoresReplacesFindsAndRemovesItemsByServiceAndAccount) {
    const desktop_test::UniqueKeychain k;
    ASSERT_TRUE(k.keychain.set_password("__password__", "first"));
    ASSERT_TRUE(k.keychain.set_password("__password__",
                                        "s\xC3\xA9"
                                        "cond"));
    ASSERT_TRUE(k.keychain.set_password("__username__", "alice.test"));
    EXPECT_EQ(k.keychain.password("__password__").value(), std::optional<std::string>("s\xC3\xA9"
                                                                                      "cond"));
    EXPECT_EQ(k.keychain.password("__username__").value(), std::optional<std::string>("alice.test"));
    // Other programs find the items by the two attributes alone.
    EXPECT_EQ(secret_tool_lookup(k.keychain.service(), "__password__"),
              "s\xC3\xA9"
              "cond");
    EXPECT_EQ(Keychain(k.keychain.service() + "x").password("__password__").value(), std::optional<std::string>());
    ASSERT_TRUE(k.keychain.delete_password("__password__"));
    EXPECT_EQ(k.keychain.password("__password__").value(), std::optional<std::string>());
    EXPECT_TRUE(k.keychain.delete_password("__password__"));  // already gone: no error
}

// A keychain that cannot answer: the call fails within its bound, and a
// sign-on goes on all the same, with the two error lines and their reasons.
void fails_within_its_bound_and_sign_on_goes_on() {
    const Keychain keychain("quev_test_unavailable", std::chrono::milliseconds(1500));
    const auto start = std::chrono::steady_clock::now();
    const auto stored = keychain.set_password("__username__", "alice.test");
    EXPECT_FALSE(stored);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));

    logging::ScopedCapture log;
    Harness h(1, [&] {
        return std::make_unique<quev_core::sign_on::Window>(quev_core::classic_2000(), "Sign On", keychain);
    });
    const auto id = h.only("Sign On");
    h.deliver(am::SignOn{quev_core::sign_on::message::Submit{"alice.test", "app-pass-1234"}});
    h.result(bm::SignOnSuccess{"did:plc:alice"});
    EXPECT_FALSE(h.rt.is_open(id));
    EXPECT_EQ(h.titled("Buddy List").size(), 1u);
    // Each line says why, in the keychain's own words (the debug form of its error).
    ASSERT_FALSE(stored.error().display().empty());
    for (const std::string_view account : {"username", "password"}) {
        EXPECT_TRUE(log.sink().contains(logging::Level::Error, "quev_core::windows::sign_on",
                                        fmt::format("failed to save {}: {}(", account, stored.error().kind())))
            << account;
    }
}

// Each needs a process of its own (ctest gives every test one).
TEST(KeychainUnavailable, NoSecretServiceOnTheBus) {
    if (!test_support::use_secret_service(test_support::SecretService::Missing)) {
        GTEST_SKIP() << "this process already uses another keychain";
    }
    fails_within_its_bound_and_sign_on_goes_on();
}

TEST(KeychainUnavailable, LoginKeyringLocked) {
    if (!test_support::use_secret_service(test_support::SecretService::Locked)) {
        GTEST_SKIP() << "this process already uses another keychain";
    }
    fails_within_its_bound_and_sign_on_goes_on();
}

}  // namespace
