// Signing on to the local network's PDS, the session file it leaves, and a
// later start that resumes it.

#include "network_fixture.hpp"

#include <atproto/store.hpp>

#include <sys/stat.h>

namespace quev_client::network {
namespace {

namespace fs = std::filesystem;
namespace action = bluesky::action;
namespace message = bluesky::message;
using bluesky::Message;

unsigned mode_of(const fs::path& path) {
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0) return 0;
    return st.st_mode & 07777;
}

using NetworkSignOn = NetworkTest;

TEST_F(NetworkSignOn, SignsOnSavesTheSessionAndALaterStartResumesIt) {
    const Person me = new_person();
    const Client client = new_client();
    const auto results = update(client, action::SignOn{me.handle(), me.account.password});
    ASSERT_EQ(results, std::vector<Message>{message::SignOnSuccess{me.did()}});
    EXPECT_EQ(client.service->did(), me.did());
    EXPECT_TRUE(lines_at_least(logging::Level::Trace).empty());  // a sign-on is never logged

    const fs::path file = config_home / "quevdesk" / "config.json";
    EXPECT_EQ(mode_of(file), 0600u);
    auto saved = atproto::FileStore(file).load();
    ASSERT_TRUE(saved) << fmt::format("{}", saved.error());
    EXPECT_EQ(*saved, client.service->config());
    // The account's own server, as its DID document names it.
    EXPECT_EQ(saved->endpoint, devnet::settings().service_url);
    ASSERT_TRUE(saved->session);
    EXPECT_EQ(saved->session->did, me.did());
    EXPECT_EQ(saved->session->handle, me.handle());
    EXPECT_TRUE(saved->session->did_doc);
    EXPECT_FALSE(saved->labelers_header);
    EXPECT_FALSE(saved->proxy_header);

    // The next start signs on from the file, without a password, and writes
    // the resumed session back.
    auto stream = connect();
    auto rewritten = atproto::FileStore(file).load();
    ASSERT_TRUE(rewritten) << fmt::format("{}", rewritten.error());
    EXPECT_EQ(*rewritten, stream.client().service->config());
    EXPECT_EQ(rewritten->session->did, me.did());
    EXPECT_TRUE(std::holds_alternative<message::Ready>(*next(stream)));
    const auto signed_on = next(stream);
    EXPECT_EQ(*signed_on, Message{message::SignOnSuccess{me.did()}});
    // And the resumed session is one the service serves: an account that
    // follows nobody gets the empty "Mutuals" feed and no error.
    devnet::catch_up();  // the AppView knows the account
    const auto refreshed = update(stream.client(), action::RefreshBuddies{});
    EXPECT_EQ(refreshed, (std::vector<Message>{message::NewListCursor{"Mutuals", std::nullopt}}));
    EXPECT_TRUE(lines_at_least(logging::Level::Warn).empty());
}

TEST_F(NetworkSignOn, RefusedSignOnsSendTheFailureAndKeepNoSession) {
    const Person me = new_person();
    struct Case {
        std::string name, username, password;
    };
    const Case cases[] = {
        {"a wrong password", me.handle(), me.account.password + "!"},
        {"an unknown account", "nobody" + devnet::Network::get().handle_domain, me.account.password},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Client client = new_client();
        const auto results = update(client, action::SignOn{c.username, c.password});
        ASSERT_EQ(results.size(), 1u);
        const auto* failure = std::get_if<message::SignOnFailure>(&results[0]);
        ASSERT_NE(failure, nullptr) << fmt::format("{}", results[0]);
        EXPECT_NE(failure->error.find("Invalid identifier or password"), std::string::npos) << failure->error;
        EXPECT_EQ(failure->error.find(c.password), std::string::npos) << failure->error;
        EXPECT_FALSE(client.service->session());
    }
    EXPECT_FALSE(fs::exists(config_home / "quevdesk" / "config.json"));
    EXPECT_TRUE(lines_at_least(logging::Level::Warn).empty());
}

}  // namespace
}  // namespace quev_client::network
