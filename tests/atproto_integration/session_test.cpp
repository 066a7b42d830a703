// Signing on, resuming a stored session and refreshing an expired one, against
// the PDS of the local network.

#include "devnet.hpp"

#include <atproto/agent.hpp>
#include <atproto/calls.hpp>
#include <atproto/store.hpp>

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

namespace {

using atproto::Agent;
using atproto::Config;
using atproto::Error;
using devnet::error_of;
using net_test::run;
namespace lex = atproto::lexicon;

TEST(NetworkSession, SignOnStoreAndResume) {
    const auto account = devnet::create_account();
    const auto& service_url = devnet::settings().service_url;

    Agent agent(Config{.endpoint = service_url});
    auto signed_on = run(agent.create_session(account.handle, account.password));
    ASSERT_TRUE(signed_on) << error_of(signed_on);
    EXPECT_EQ(signed_on->did, account.session.did);
    EXPECT_EQ(signed_on->handle, account.handle);
    // The DID document names the account's server; the agent moves there.
    ASSERT_TRUE(signed_on->did_doc.has_value());
    EXPECT_EQ(signed_on->pds_endpoint(), service_url);
    EXPECT_EQ(agent.endpoint(), service_url);

    const auto path = std::filesystem::temp_directory_path() / fmt::format("quev-session-{}.json", getpid());
    const atproto::FileStore store(path);
    ASSERT_TRUE(store.save(agent.config()));
    auto stored = store.load();
    std::filesystem::remove(path);
    ASSERT_TRUE(stored) << error_of(stored);
    ASSERT_EQ(*stored, agent.config());

    // A later start: a fresh agent resumes the stored session with getSession.
    Agent resumed(Config{.endpoint = stored->endpoint});
    auto session = run(resumed.resume_session(*stored->session));
    ASSERT_TRUE(session) << error_of(session);
    EXPECT_EQ(session->did, account.session.did);
    EXPECT_EQ(session->access_jwt, stored->session->access_jwt);
    EXPECT_TRUE(session->email.has_value());
    auto preferences = run(atproto::get_preferences(resumed));
    EXPECT_TRUE(preferences) << error_of(preferences);
}

TEST(NetworkSession, RefusedSignOnsAndSessions) {
    const auto account = devnet::create_account();
    const auto& service_url = devnet::settings().service_url;

    struct SignOn {
        std::string name, identifier, password;
    };
    const SignOn sign_ons[] = {
        {"wrong password", account.handle, account.password + "x"},
        {"unknown handle", "nobody-here" + devnet::Network::get().handle_domain, account.password},
    };
    for (const auto& c : sign_ons) {
        SCOPED_TRACE(c.name);
        Agent agent(Config{.endpoint = service_url});
        auto session = run(agent.create_session(c.identifier, c.password));
        ASSERT_FALSE(session);
        EXPECT_EQ(session.error().kind, Error::Kind::Http);
        EXPECT_EQ(session.error().status, 401);
        EXPECT_EQ(session.error().error, "AuthenticationRequired");
        EXPECT_FALSE(agent.session());
    }

    // Tokens the PDS did not sign: the resume fails (the refresh it is given
    // one try of is refused too) and leaves no session behind.
    auto forged = account.session;
    forged.access_jwt = devnet::expired_access_token(account.session.did);
    // Change a character inside each signature, not the last one: its low bits
    // are base64url padding that a verifier may ignore.
    for (std::string* token : {&forged.access_jwt, &forged.refresh_jwt}) {
        auto& altered = (*token)[token->size() - 8];
        altered = altered == 'A' ? 'B' : 'A';
    }
    Agent agent(Config{.endpoint = service_url});
    auto resumed = run(agent.resume_session(forged));
    ASSERT_FALSE(resumed);
    EXPECT_EQ(resumed.error().error, "InvalidToken") << error_of(resumed);
    EXPECT_FALSE(agent.session());
}

TEST(NetworkSession, ExpiredAccessTokenIsRefreshedAndTheCallRepeated) {
    const auto account = devnet::create_account();
    auto stale = account.session;
    stale.access_jwt = devnet::expired_access_token(account.session.did);

    // On a call: the PDS answers ExpiredToken, the agent refreshes and repeats it.
    auto agent = devnet::agent_with(stale);
    auto timeline = run(atproto::get_timeline(*agent, {.limit = 5}));
    ASSERT_TRUE(timeline) << error_of(timeline);
    EXPECT_TRUE(timeline->feed.empty());
    const auto refreshed = agent->session();
    ASSERT_TRUE(refreshed);
    EXPECT_NE(refreshed->access_jwt, stale.access_jwt);
    EXPECT_NE(refreshed->refresh_jwt, stale.refresh_jwt);  // refresh tokens are used once
    EXPECT_EQ(refreshed->did, account.session.did);

    // On a resume: the same, and the session carries the new tokens.
    Agent resuming(Config{.endpoint = devnet::settings().service_url});
    auto stale_again = *refreshed;
    stale_again.access_jwt = devnet::expired_access_token(account.session.did);
    auto resumed = run(resuming.resume_session(stale_again));
    ASSERT_TRUE(resumed) << error_of(resumed);
    EXPECT_NE(resumed->access_jwt, stale_again.access_jwt);
    EXPECT_EQ(resuming.session(), resumed);

    // When the refresh itself is refused, the call fails with that answer.
    auto hopeless = stale;
    hopeless.refresh_jwt = "not.a.token";
    auto stuck = devnet::agent_with(hopeless);
    auto failed = run(atproto::get_timeline(*stuck, {}));
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().kind, Error::Kind::Http);
    EXPECT_EQ(failed.error().error, "InvalidToken") << error_of(failed);
}

}  // namespace
