#pragma once
// The service client against the local network: clients made as the program
// makes them (settings pointing at the network, a configuration directory of
// the test's own), accounts of each test's own, a chat service of the test's own
// behind the PDS's proxy, and the records a test writes through the protocol
// layer to set the scene.

#include "devnet.hpp"

#include <fake_service/proxied_chat.hpp>

#include "../quev_client/support.hpp"

#include <quev_client/bluesky/message.hpp>
#include <quev_client/client.hpp>
#include <quev_client/session_stream.hpp>

#include <atproto/lexicon/repo.hpp>
#include <logging/sinks.hpp>

#include <boost/asio/io_context.hpp>
#include <boost/json/value.hpp>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace quev_client::network {

using StrongRef = atproto::lexicon::repo::StrongRef;

// A record the test wrote: where it is, what it holds and the creation time it claims.
struct Written {
    StrongRef ref;
    boost::json::value record;
    Datetime created_at;

    const std::string& uri() const { return ref.uri; }
    const std::string& cid() const { return ref.cid; }
};

// An account and the agent the test writes its records with.
struct Person {
    devnet::Account account;
    std::shared_ptr<atproto::Agent> agent;

    const std::string& did() const { return account.session.did; }
    const std::string& handle() const { return account.handle; }
};

class NetworkTest : public ::testing::Test {
protected:
    NetworkTest();
    ~NetworkTest() override;

    static Person new_person();

    // A client as the program makes one: the agent from the settings, no
    // session, the initial watch sets.
    Client new_client(std::uint8_t config_id = 0) const;
    // A client signed on as `person` through its own SignOn.
    Client signed_on(const Person& person);
    // Runs one action to its end; its results in the order sent.
    std::vector<bluesky::Message> update(const Client& client, bluesky::Action action);

    // What a watch set holds now.
    std::set<std::string> contents(WatchSet& set);

    // The session stream of a new start with configuration `config_id`.
    SessionStream connect(std::uint8_t config_id = 0);
    bluesky::BoxedMessage next(SessionStream& stream);

public:
    // Scene setting, through the protocol layer. Each write is checked; a
    // refused one ends the test.
    static Written write(const Person& person, std::string collection, boost::json::value record);
    static Written post(const Person& author, const std::string& text);
    static Written reply(const Person& author, const std::string& text, const Written& root, const Written& parent);
    static Written like(const Person& person, const Written& post);
    static Written repost(const Person& person, const Written& post);
    static void follow(const Person& follower, const Person& followed);
    static void set_display_name(const Person& person, const std::string& name);

protected:
    // The message the client makes of `post` when it shows it to `viewer`
    // under `list_id`: no counts, no like, filed at the earlier of its claimed
    // creation and the service's indexing.
    static bluesky::FeedMessage message_for(const Person& viewer, const std::string& list_id, const Person& author,
                                            const Written& post);

    // The lines logged at `level` or more severe.
    std::vector<logging::CaptureSink::Record> lines_at_least(logging::Level level);

    std::filesystem::path config_home;  // the client's XDG_CONFIG_HOME, removed afterwards
    // The chat service the clients' settings name, so that no chat call is
    // proxied off this machine; without conversations until the test adds some.
    fake_service::ProxiedChat chat_service;

private:
    Settings settings_;
    testing::ScopedEnv xdg_;

protected:
    boost::asio::io_context io;
    logging::ScopedCapture capture;
};

// The messages of one kind, in order.
template <typename T>
std::vector<T> only(const std::vector<bluesky::Message>& messages) {
    std::vector<T> out;
    for (const auto& m : messages) {
        if (const auto* x = std::get_if<T>(&m)) out.push_back(*x);
    }
    return out;
}

// The posts sent for the feed or list `list_id`, in order.
std::vector<bluesky::FeedMessage> posts_of(const std::vector<bluesky::Message>& messages, std::string_view list_id);

// The texts of posts, in order: what a failed comparison shows best.
std::vector<std::string> texts_of(const std::vector<bluesky::FeedMessage>& posts);

}  // namespace quev_client::network

// Failed comparisons show the client's debug forms.
namespace quev_client::bluesky::message {
inline void PrintTo(const Message& value, std::ostream* os) { *os << logging::debug_form::to_string(value); }
}  // namespace quev_client::bluesky::message
namespace quev_client::bluesky::feed_message {
inline void PrintTo(const FeedMessage& value, std::ostream* os) { *os << logging::debug_form::to_string(value); }
}  // namespace quev_client::bluesky::feed_message
namespace quev_client::bluesky::buddy {
inline void PrintTo(const Buddy& value, std::ostream* os) { *os << logging::debug_form::to_string(value); }
}  // namespace quev_client::bluesky::buddy
