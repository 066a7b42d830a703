/*
 * The constructor fills a fake server with accounts and follows and points a client at it, but
 * opens no session; a test calls sign_on before work that needs one. update and collect each open
 * a new channel, run a coroutine on io and then empty the channel, so a result list holds what
 * that one call sent. The remaining helpers read the other effects: the requests the server
 * recorded and the error lines the capture caught. Since gtest builds a new fixture object for
 * each test, none of this carries over.
 */
#pragma once
// A signed-on client against the fake service (accounts, follows, timelines
// and the chat service), with its results collected in order.

#include "support.hpp"

#include <quev_client/client.hpp>

#include "fake_service/chat.hpp"
#include "fake_service/fake_service.hpp"
#include "fake_service/sessions.hpp"
#include "fake_service/social.hpp"

#include <logging/sinks.hpp>

#include <boost/asio/io_context.hpp>

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace quev_client::testing {

inline const std::string me = "did:plc:me000000000000000000000000";
inline const std::string mutual = "did:plc:mutual0000000000000000000";
inline const std::string fan = "did:plc:fan00000000000000000000000";   // follows me; I do not follow back
inline const std::string idol = "did:plc:idol0000000000000000000000";  // I follow; no follow back
inline const std::string stranger = "did:plc:stranger00000000000000000";

class ServiceTest : public ::testing::Test {
protected:
    // Members are already built when this body runs, so server.url() can be used for the client's
    // endpoint. The stranger gets no follow in either direction. The password given here has to
    // match the one in sign_on.
    ServiceTest() {
        for (const auto& [did, handle] : {std::pair{me, "me.test"},
                                          {mutual, "mutual.test"},
                                          {fan, "fan.test"},
                                          {idol, "idol.test"},
                                          {stranger, "stranger.test"}}) {
            sessions.add_account({did, handle, "hunter2"});
            social.add_profile({did, handle});
        }
        social.follow(me, mutual);
        social.follow(mutual, me);
        social.follow(fan, me);
        social.follow(me, idol);
        client = Client{
            .service = std::make_shared<atproto::Agent>(atproto::Config{.endpoint = server.url()}),
            .watched_chats = std::make_shared<WatchSet>(),
            .watched_feeds = std::make_shared<WatchSet>(std::set<std::string>{"Mutuals"}),
            .watched_lists = std::make_shared<WatchSet>(std::set<std::string>{"Following"}),
            .config_id = 0,
        };
    }

    // Throws on failure, so a test stops here instead of going on to misread the empty results of
    // a client without a session.
    void sign_on() {
        run(io, [this]() -> boost::asio::awaitable<void> {
            auto session = co_await client.service->create_session(me, "hunter2");
            if (!session) throw std::runtime_error("sign-on failed");
        }());
    }

    // Runs one action through the client's handler; its results in order.
    std::vector<bluesky::Message> update(bluesky::Action action) {
        auto [tx, rx] = unbounded_channel<bluesky::BoxedMessage>();
        run(io, Client::update(client, tx, std::move(action)));
        return drain(rx);
    }

    // Runs a coroutine that takes the result sender.
    template <typename Make>
    std::vector<bluesky::Message> collect(Make make) {
        auto [tx, rx] = unbounded_channel<bluesky::BoxedMessage>();
        // make stays alive until run returns, so captures of a lambda that is itself a coroutine
        // remain valid throughout.
        run(io, make(tx));
        return drain(rx);
    }

    // Takes what is already queued and does not wait: the callers still hold the sender, so
    // waiting for the channel to close would not end. One dereference opens the received item, the
    // second the box.
    static std::vector<bluesky::Message> drain(Receiver<bluesky::BoxedMessage>& rx) {
        std::vector<bluesky::Message> out;
        while (auto item = rx.try_recv()) out.push_back(std::move(**item));
        return out;
    }

    // Keeps the relative order of the T messages but loses their place among other kinds; check
    // the full list where that matters.
    template <typename T>
    static std::vector<T> only(const std::vector<bluesky::Message>& messages) {
        std::vector<T> out;
        for (const auto& m : messages) {
            if (const auto* x = std::get_if<T>(&m)) out.push_back(*x);
        }
        return out;
    }

    std::size_t count(std::string_view nsid) const { return server.count(fmt::format("/xrpc/{}", nsid)); }

    std::vector<fake_service::RecordedRequest> requests_to(std::string_view nsid) const {
        std::vector<fake_service::RecordedRequest> out;
        for (auto& r : server.requests()) {
            if (r.path == fmt::format("/xrpc/{}", nsid)) out.push_back(r);
        }
        return out;
    }

    // Messages of the error lines under `target`, in order.
    std::vector<std::string> errors(std::string_view target = "quev_client::bluesky") {
        // The target must match exactly, so lines logged under quev_client::cursed are left out
        // unless asked for by name.
        std::vector<std::string> out;
        for (const auto& r : capture.sink().records()) {
            if (r.level == logging::Level::Error && r.target == target) out.push_back(r.message);
        }
        return out;
    }

    // The client's settings: the built-in chat service unless a test says otherwise.
    void use_settings(Settings settings) { client.settings = std::make_shared<const Settings>(std::move(settings)); }

    // Declaration order matters: sessions, social and chat are built from members above them, and
    // destruction runs in reverse, so the client goes before io and the server.
    fake_service::Server server;
    fake_service::Sessions sessions{server};
    fake_service::Social social{server, sessions};
    fake_service::Chat chat{server, sessions, social};
    boost::asio::io_context io;
    Client client;
    logging::ScopedCapture capture;
};

}  // namespace quev_client::testing
