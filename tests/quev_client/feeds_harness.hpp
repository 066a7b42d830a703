/*
 * Gives feed and related tests a fixture that runs one client action to its end against an
 * in-process fake service. A test first sets up the fake services, then calls run or run_with,
 * which drives the update coroutine on the fixture's io_context, drains the result channel and
 * returns results and log lines together as an Outcome. Requests stay recorded on the server, so
 * tests query them on the fixture instead. They add up over all runs of one test.
 */
#pragma once
// Runs one action of the client against the fake service and collects what
// it sent and logged.

#include "support.hpp"

#include <quev_client/bluesky/handlers.hpp>
#include <quev_client/client.hpp>

#include "fake_service/fake_service.hpp"
#include "fake_service/feeds.hpp"
#include "fake_service/moderation.hpp"
#include "fake_service/records.hpp"
#include "fake_service/sessions.hpp"
#include "fake_service/social.hpp"

#include <logging/sinks.hpp>

#include <boost/asio/io_context.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace quev_client::testing {

using bluesky::BoxedMessage;

inline const std::string alice_did = "did:plc:alice0000000000000000000";
// Used twice in the fixture: in the client's settings and, with #atproto_labeler appended, in the
// fake moderation service. The two have to agree, so change it here only.
inline const std::string moderation_did = "did:plc:moderation000000000000000";

// A JSON text as a string, or "<not text>".
inline std::string text(const boost::json::value& v) {
    return v.is_string() ? std::string(v.get_string()) : std::string("<not text>");
}

// Results keep the order in which the action sent them, and the lines are those captured during
// that run alone, so two outcomes in one test can be checked separately.
struct Outcome {
    std::vector<BoxedMessage> results;
    std::vector<logging::CaptureSink::Record> lines;

    // Lines of `level` and `target` that begin with `prefix`.
    std::vector<std::string> logged(logging::Level level, std::string_view prefix,
                                    std::string_view target = "quev_client::bluesky") const {
        // Level and target must match exactly, while the message needs only the prefix. Lines from
        // another component, such as atproto::lexicon, appear only when the caller names that
        // target.
        std::vector<std::string> out;
        for (const auto& line : lines) {
            if (line.level == level && line.target == target && line.message.starts_with(prefix)) {
                out.push_back(line.message);
            }
        }
        return out;
    }
    std::size_t errors() const {
        // Counts across all targets, unlike logged(), so an error from a lower layer counts as
        // well.
        return std::ranges::count(lines, logging::Level::Error, &logging::CaptureSink::Record::level);
    }
    // The results as plain messages, for comparison.
    std::vector<bluesky::Message> messages() const {
        std::vector<bluesky::Message> out;
        for (const auto& r : results) out.push_back(*r);
        return out;
    }
};

class ActionTest : public ::testing::Test {
protected:
    // Runs after all members are built, so sessions_ is ready. The account has to exist before
    // client() asks for a session for it.
    ActionTest() { sessions_.add_account({alice_did, "alice.test", "correct horse battery"}); }

    // Each call makes fresh watch sets holding just the built-in entry, and copies settings_ at
    // that moment; a test that changes settings_ must do so first.
    Client client(bool signed_on = true) {
        atproto::Config config{.endpoint = server_.url()};
        if (signed_on) config.session = issued_session(sessions_, alice_did, "alice.test");
        return Client{.service = std::make_shared<atproto::Agent>(std::move(config)),
                      .watched_chats = std::make_shared<WatchSet>(),
                      .watched_feeds = std::make_shared<WatchSet>(std::set<std::string>{"Mutuals"}),
                      .watched_lists = std::make_shared<WatchSet>(std::set<std::string>{"Following"}),
                      .config_id = 0,
                      .settings = std::make_shared<const Settings>(settings_)};
    }

    Outcome run(bluesky::Action action, bool signed_on = true) {
        return run_with(client(signed_on), std::move(action));
    }

    // Copies of a Client share their watch sets through shared pointers, so passing the same
    // client to several runs carries watch changes from one to the next.
    Outcome run_with(Client with, bluesky::Action action) {
        auto [tx, rx] = unbounded_channel<BoxedMessage>();
        // Capture has to begin before the action runs, or its first lines would be lost.
        logging::ScopedCapture capture;
        testing::run(io_, Client::update(std::move(with), std::move(tx), std::move(action)));
        Outcome out;
        while (auto item = rx.try_recv()) out.results.push_back(std::move(*item));
        out.lines = capture.sink().records();
        return out;
    }

    // The requests to `nsid`, in the order made.
    std::vector<fake_service::RecordedRequest> requests_to(std::string_view nsid) const {
        std::vector<fake_service::RecordedRequest> found;
        for (auto& r : server_.requests()) {
            if (r.path == "/xrpc/" + std::string(nsid)) found.push_back(std::move(r));
        }
        return found;
    }

    // The ids in a watch set now.
    std::set<std::string> contents(WatchSet& set) {
        std::set<std::string> out;
        // The lambda captures by reference and is a temporary, which lasts until this statement
        // ends; the coroutine has to finish within run, as it does here.
        testing::run(io_, [&]() -> boost::asio::awaitable<void> { out = *co_await set.read(); }());
        return out;
    }

    std::size_t calls(std::string_view nsid) const { return server_.count("/xrpc/" + std::string(nsid)); }

    // The one request to `nsid`.
    fake_service::RecordedRequest only_request(std::string_view nsid) const {
        const auto found = requests_to(nsid);
        // A wrong count is recorded as a failure and an empty request is returned, so the caller
        // carries on and its own checks may fail too.
        if (found.size() != 1) {
            ADD_FAILURE() << "expected one request to " << nsid << ", got " << found.size();
            return {};
        }
        return found.front();
    }

    Settings settings_ = Settings{.moderation_service_did = moderation_did};
    // Declaration order matters: the services below take references to the server, sessions or
    // records, and members are built from top to bottom.
    fake_service::Server server_;
    fake_service::Sessions sessions_{server_};
    fake_service::Records records_{server_, sessions_};
    fake_service::Feeds feeds_{server_, sessions_, records_};
    fake_service::Social social_{server_, sessions_};
    fake_service::Moderation moderation_{server_, sessions_, moderation_did + "#atproto_labeler"};
    boost::asio::io_context io_;
};

}  // namespace quev_client::testing
