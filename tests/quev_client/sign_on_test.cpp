// Signing on: the session, the session file, and what a failure sends.

#include "cursed_fixture.hpp"

#include <atproto/store.hpp>

#include <filesystem>

namespace quev_client {
namespace {

using namespace testing;
namespace action = bluesky::action;
namespace message = bluesky::message;
namespace fs = std::filesystem;

// Signs on through the client's update and checks three things: the message sent back, the session
// the agent holds and the session file. Each test gets a configuration home of its own, which
// starts out absent. Saving is secondary: a missing directory or a failed save does not turn a
// sign-on into a failure.
class SignOnTest : public ServiceTest {
protected:
    // The process id keeps test processes running at the same time out of each other's files. It
    // must stay first, as the next two members are built from it.
    fs::path home = fs::path(::testing::TempDir()) / fmt::format("sign_on_{}", ::getpid());
    ScopedEnv xdg{"XDG_CONFIG_HOME", home.c_str()};
    fs::path file = home / "quevdesk" / "config.json";

    ~SignOnTest() override { fs::remove_all(home); }
};

TEST_F(SignOnTest, SuccessKeepsTheSessionAndSavesIt) {
    const auto results = update(action::SignOn{"me.test", "hunter2"});
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(std::get<message::SignOnSuccess>(results[0]).account_id, me);
    EXPECT_EQ(client.service->did(), me);
    // Loads through a separate store, so the check is on what reached the disk.
    auto saved = atproto::FileStore(file).load();
    ASSERT_TRUE(saved);
    ASSERT_TRUE(saved->session);
    EXPECT_EQ(saved->session->did, me);
    EXPECT_TRUE(capture.sink().records().empty());  // not even the debug line
}

TEST_F(SignOnTest, AWrongPasswordSendsTheFailureAndTouchesNoFile) {
    const auto results = update(action::SignOn{"me.test", "wrong"});
    ASSERT_EQ(results.size(), 1u);
    const auto& failure = std::get<message::SignOnFailure>(results[0]);
    EXPECT_EQ(failure.error, "Invalid identifier or password");
    // The home starts without the file, so a rejected sign-on must not even create an empty one.
    EXPECT_FALSE(fs::exists(file));
    EXPECT_TRUE(errors().empty());
    EXPECT_FALSE(client.service->did());
}

TEST_F(SignOnTest, WithoutAConfigDirectoryItStillSucceedsSilently) {
    ScopedEnv no_xdg("XDG_CONFIG_HOME", nullptr);
    ScopedEnv no_home("HOME", nullptr);
    const auto results = update(action::SignOn{"me.test", "hunter2"});
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(std::get<message::SignOnSuccess>(results[0]).account_id, me);
    EXPECT_TRUE(capture.sink().records().empty());
}

TEST_F(SignOnTest, AFailedSaveIsLoggedAndSignOnStillSucceeds) {
    // Opening a directory for writing fails, which makes the save fail while the configuration
    // directory itself is fine.
    fs::create_directories(file);  // a directory where the file should be
    const auto results = update(action::SignOn{"me.test", "hunter2"});
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(std::get<message::SignOnSuccess>(results[0]).account_id, me);
    const auto logged = errors();
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_TRUE(logged[0].starts_with("failed to save config = ")) << logged[0];
}

}  // namespace
}  // namespace quev_client
