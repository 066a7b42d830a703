// The client against a service that rotates tokens, ends sessions and pages
// without end: tokens kept on disk, dead sessions logged out, watches in the
// order sent, paging bounded, secrets out of the log.

#include "support.hpp"

#include <quev_client/client.hpp>
#include <quev_client/session_stream.hpp>

#include "fake_service/chat.hpp"
#include "fake_service/fake_service.hpp"
#include "fake_service/sessions.hpp"
#include "fake_service/social.hpp"
#include "fake_service/xrpc.hpp"

#include <atproto/store.hpp>
#include <logging/sinks.hpp>

#include <boost/asio/io_context.hpp>
#include <boost/json.hpp>
#include <gtest/gtest.h>
#include <httplib.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/asio/post.hpp>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

namespace quev_client {
namespace {

namespace fs = std::filesystem;
namespace bj = boost::json;
using bluesky::Action;
using bluesky::BoxedMessage;
using boost::asio::awaitable;
namespace action = bluesky::action;
namespace message = bluesky::message;
using testing::ScopedEnv;

const std::string alice = "did:plc:alice0000000000000000000";
const std::string bob = "did:plc:bob000000000000000000000";
const std::string password = "correct horse battery";

unsigned mode_of(const fs::path& path) {
    struct stat st{};
    ::stat(path.c_str(), &st);
    return st.st_mode & 07777;
}

// A session stream with the real action handlers, its session file in a
// directory of the test's own, against the fake service and chat service.
class Reliability : public ::testing::Test {
protected:
    Reliability() {
        sessions_.add_account({alice, "alice.test", password});
        sessions_.add_account({bob, "bob.test", "bobs password"});
        social_.add_profile({alice, "alice.test"});
        social_.add_profile({bob, "bob.test"});
        chat_.add_convo(
            {.id = "c1", .members = {alice, bob}, .messages = {{"m1", bob, "hello", "2024-05-01T10:00:00Z"}}});
    }
    // The stream's tasks still under way end first: their answers are posted
    // to the runtime, which must outlive them, and they send to the stream.
    ~Reliability() override {
        io_.restart();
        io_.run();
        fs::remove_all(home_);
    }

    static fs::path make_temp_dir() {
        std::string pattern = (fs::temp_directory_path() / "quev-reliability-XXXXXX").string();
        return ::mkdtemp(pattern.data());
    }

    fs::path file() const { return home_ / "quevdesk" / "config.json"; }

    // A session file holding a session the service issued to alice.
    void store_session() {
        fs::create_directories(file().parent_path());
        ASSERT_TRUE(atproto::FileStore(file()).save(
            {.endpoint = server_.url(), .session = testing::issued_session(sessions_, alice, "alice.test")}));
    }

    SessionStream& connect() {
        StreamOptions options{.clock = clock_, .run_action = {}, .settings = Settings{.service_url = server_.url()}};
        testing::run(io_, [&]() -> awaitable<void> {
            auto connected = co_await Client::connect_old(0, std::move(options));
            stream_.emplace(std::move(connected));
        }());
        return *stream_;
    }

    BoxedMessage next(SessionStream& stream) {
        BoxedMessage item;
        testing::run(io_, [&]() -> awaitable<void> { item = co_await stream.next(); }());
        return item;
    }

    // Items up to and including the first that `stop` accepts.
    template <typename Stop>
    std::vector<BoxedMessage> until(SessionStream& stream, Stop stop) {
        std::vector<BoxedMessage> items;
        do {
            items.push_back(next(stream));
        } while (!stop(*items.back()));
        return items;
    }

    std::set<std::string> ids(WatchSet& set) {
        std::set<std::string> out;
        testing::run(io_, [&]() -> awaitable<void> { out = *co_await set.read(); }());
        return out;
    }

    fs::path home_ = make_temp_dir();
    ScopedEnv xdg_{"XDG_CONFIG_HOME", home_.c_str()};
    fake_service::Server server_;
    fake_service::Sessions sessions_{server_};
    fake_service::Social social_{server_, sessions_};
    fake_service::Chat chat_{server_, sessions_, social_};
    std::shared_ptr<testing::ManualClock> clock_ = std::make_shared<testing::ManualClock>();
    boost::asio::io_context io_;
    std::optional<SessionStream> stream_;
    logging::ScopedCapture capture_;
};

template <typename T>
bool is(const bluesky::Message& m) {
    return std::holds_alternative<T>(m);
}

TEST_F(Reliability, RefreshedTokensAreSavedBeforeTheyAreUsed) {
    store_session();
    auto& stream = connect();
    const auto before = *stream.client().service->session();
    sessions_.expire_access_tokens();
    std::get<message::Ready>(*next(stream)).sender.send(action::GetChats{});
    until(stream, is<message::ChatUpdated>);  // answered after a refresh
    const auto now = *stream.client().service->session();
    ASSERT_NE(now.refresh_jwt, before.refresh_jwt);
    const auto saved = atproto::FileStore(file()).load();
    ASSERT_TRUE(saved && saved->session);
    EXPECT_EQ(saved->session->refresh_jwt, now.refresh_jwt);
    EXPECT_EQ(saved->session->access_jwt, now.access_jwt);
    EXPECT_EQ(mode_of(file()), 0600u);
}

// The service refuses the refresh token (a revoked password): the session
// ends the way log-out ends it, once, and nothing retries the refresh.
TEST_F(Reliability, ASessionTheServiceEndedIsLoggedOut) {
    store_session();
    auto& stream = connect();
    auto sender = std::get<message::Ready>(*next(stream)).sender;
    sessions_.expire_access_tokens();
    sessions_.expire_refresh_tokens();
    sender.send(action::GetChats{});
    sender.send(action::WatchChat{"c1"});
    until(stream, is<message::LoggedOut>);
    EXPECT_FALSE(fs::exists(file()));
    EXPECT_FALSE(stream.client().service->session());
    EXPECT_TRUE(ids(*stream.client().watched_chats).empty());
    // Later ticks find no session and ask for no refresh.
    clock_->advance(std::chrono::seconds(30));
    sender.send(action::GetLists{});
    until(stream, [](const bluesky::Message& m) {
        const auto* list = std::get_if<message::NewList>(&m);
        return list && list->list.id == "Following";
    });
    EXPECT_EQ(server_.count("/xrpc/com.atproto.server.refreshSession"), 1u);
}

// The service lost its state: every call answers InvalidToken (not
// ExpiredToken). One refresh is tried, refused the same way, and the session
// ends as a revoked one does.
TEST_F(Reliability, ASessionTheServiceForgotIsRefreshedOnceThenLoggedOut) {
    store_session();
    auto& stream = connect();
    auto sender = std::get<message::Ready>(*next(stream)).sender;
    until(stream, is<message::SignOnSuccess>);
    sessions_.forget_tokens();
    sender.send(action::GetChats{});
    until(stream, is<message::LoggedOut>);
    EXPECT_FALSE(fs::exists(file()));
    EXPECT_FALSE(stream.client().service->session());
    EXPECT_EQ(server_.count("/xrpc/com.atproto.server.refreshSession"), 1u);
}

TEST_F(Reliability, WatchAndUnwatchApplyInTheOrderSentAndLogOutClearsTheSets) {
    store_session();
    auto& stream = connect();
    auto sender = std::get<message::Ready>(*next(stream)).sender;
    until(stream, is<message::SignOnSuccess>);
    sender.send(action::WatchChat{"c1"});
    sender.send(action::UnWatchChat{"c1"});
    sender.send(action::WatchList{"at://did:plc:alice0000000000000000000/app.bsky.graph.list/l1"});
    // The watch's own fetch ends with the page's messages; it must not watch again. Only a
    // watch's fetch sends a cursor, just before its messages: the tick's first poll, queued
    // while c1 was watched, may bring m1 earlier.
    until(stream, is<message::NewChatCursor>);
    until(stream, [](const bluesky::Message& m) {
        const auto* sent = std::get_if<message::NewChatMessage>(&m);
        return sent && sent->message.id == "m1";
    });
    EXPECT_TRUE(ids(*stream.client().watched_chats).empty());

    // That poll may also bring m1 after the watch's fetch: again the cursor tells this watch's fetch.
    sender.send(action::WatchChat{"c1"});
    until(stream, is<message::NewChatCursor>);
    EXPECT_EQ(ids(*stream.client().watched_chats), std::set<std::string>{"c1"});
    sender.send(action::LogOut{});
    until(stream, is<message::LoggedOut>);
    EXPECT_TRUE(ids(*stream.client().watched_chats).empty());
    EXPECT_EQ(ids(*stream.client().watched_lists), std::set<std::string>{"Following"});
    EXPECT_EQ(ids(*stream.client().watched_feeds), std::set<std::string>{"Mutuals"});
}

TEST_F(Reliability, SecretsNeverReachTheLogAtTraceLevel) {
    auto& stream = connect();
    auto sender = std::get<message::Ready>(*next(stream)).sender;
    sender.send(action::SignOn{"alice.test", password});
    until(stream, is<message::SignOnSuccess>);
    std::vector<std::string> secrets = {password};
    const auto remember = [&] {
        if (auto s = stream.client().service->session()) {
            secrets.push_back(s->access_jwt);
            secrets.push_back(s->refresh_jwt);
        }
    };
    remember();
    sessions_.expire_access_tokens();
    sender.send(action::GetChats{});
    until(stream, is<message::ChatUpdated>);  // after a refresh
    remember();
    sessions_.expire_access_tokens();
    sessions_.expire_refresh_tokens();
    sender.send(action::GetChats{});
    until(stream, is<message::LoggedOut>);  // a refresh that failed
    ASSERT_EQ(server_.count("/xrpc/com.atproto.server.refreshSession"), 2u);
    ASSERT_GE(secrets.size(), 5u);
    const auto records = capture_.sink().records();
    ASSERT_FALSE(records.empty());
    for (const auto& r : records) {
        for (const auto& secret : secrets) {
            EXPECT_EQ(r.message.find(secret), std::string::npos) << r.message;
        }
    }
}

TEST_F(Reliability, TheConfigurationDirectoryIsPrivateWhateverTheUmask) {
    fs::create_directories(home_ / "quevdesk");
    fs::permissions(home_ / "quevdesk", fs::perms::all);
    const mode_t old_umask = ::umask(0);
    std::optional<atproto::Result<atproto::FileStore>> store;
    testing::run(io_, [&]() -> awaitable<void> { store = co_await Client::new_filestore(0); }());
    const fs::path nested = home_ / "fresh" / "config";
    {
        ScopedEnv other{"XDG_CONFIG_HOME", nested.c_str()};
        testing::run(io_, [&]() -> awaitable<void> { (void)co_await Client::new_filestore(3); }());
    }
    ::umask(old_umask);
    ASSERT_TRUE(*store);
    EXPECT_EQ(mode_of(home_ / "quevdesk"), 0700u);
    EXPECT_EQ(mode_of(nested / "quevdesk"), 0700u);
    EXPECT_EQ(mode_of(nested), 0700u);
    EXPECT_EQ(mode_of(nested / "quevdesk" / "config.3.json"), 0600u);
}

// Reading the session file may block (a slow disk, a network home): it is
// done on the blocking pool, and the runtime's thread goes on meanwhile. The
// file is a FIFO here, so the read waits until the test writes it; the test
// writes only once a handler posted to the runtime has run.
TEST_F(Reliability, TheSessionFileIsReadOffTheRuntimesThread) {
    fs::create_directories(file().parent_path());
    ASSERT_EQ(::mkfifo(file().c_str(), 0600), 0);
    std::mutex mutex;
    std::condition_variable ran;
    bool runtime_free = false;
    std::thread writer([&] {
        const int fd = ::open(file().c_str(), O_WRONLY);  // until the reader opens it
        boost::asio::post(io_, [&] {
            std::lock_guard lock(mutex);
            runtime_free = true;
            ran.notify_all();
        });
        {
            // A bound, not a wait: a free runtime runs the handler at once.
            std::unique_lock lock(mutex);
            ran.wait_for(lock, std::chrono::seconds(10), [&] { return runtime_free; });
        }
        const std::string content = atproto::FileStore::serialize({.endpoint = server_.url()});
        EXPECT_EQ(::write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
        ::close(fd);
    });
    std::shared_ptr<atproto::Agent> agent;
    const Settings settings;
    testing::run(io_, [&]() -> awaitable<void> { agent = co_await Client::agent(settings, 0); }());
    writer.join();
    EXPECT_TRUE(runtime_free);
    ASSERT_TRUE(agent);
    EXPECT_EQ(agent->endpoint(), server_.url());  // the file was read
}

// A service that never stops paging: empty pages with ever new cursors, or
// the same cursor again.
class EndlessPages : public ::testing::TestWithParam<bool> {
protected:
    EndlessPages() {
        sessions_.add_account({alice, "alice.test", password});
        const bool repeat = GetParam();
        const auto cursor = [repeat, this] { return repeat ? std::string("same") : fmt::format("c{}", ++served_); };
        server_.http().Get(fake_service::xrpc_path("app.bsky.graph.getFollows"), [=, this](const httplib::Request& req,
                                                                                           httplib::Response& res) {
            if (!sessions_.authorize(req, res)) return;
            fake_service::reply_json(res, bj::object{{"subject", {{"did", alice}, {"handle", "alice.test"}}},
                                                     {"follows", bj::array{}},
                                                     {"cursor", cursor()}});
        });
        server_.http().Get(fake_service::xrpc_path("app.bsky.graph.getLists"),
                           [=, this](const httplib::Request& req, httplib::Response& res) {
                               if (!sessions_.authorize(req, res)) return;
                               fake_service::reply_json(res, bj::object{{"lists", bj::array{}}, {"cursor", cursor()}});
                           });
        client_ = Client{
            .service = std::make_shared<atproto::Agent>(atproto::Config{
                .endpoint = server_.url(), .session = testing::issued_session(sessions_, alice, "alice.test")}),
            .watched_chats = std::make_shared<WatchSet>(),
            .watched_feeds = std::make_shared<WatchSet>(std::set<std::string>{"Mutuals"}),
            .watched_lists = std::make_shared<WatchSet>(std::set<std::string>{"Following"}),
            .config_id = 0,
        };
    }

    fake_service::Server server_;
    fake_service::Sessions sessions_{server_};
    std::atomic<int> served_ = 0;
    Client client_;
    boost::asio::io_context io_;
    logging::ScopedCapture capture_;
};

TEST_P(EndlessPages, RefreshBuddiesAndGetListsStop) {
    const bool repeat = GetParam();
    for (const auto& [act, nsid] :
         {std::pair<Action, std::string>{action::RefreshBuddies{}, "app.bsky.graph.getFollows"},
          {action::GetLists{}, "app.bsky.graph.getLists"}}) {
        SCOPED_TRACE(nsid);
        server_.clear_requests();
        auto [tx, rx] = unbounded_channel<BoxedMessage>();
        testing::run(io_, Client::update(client_, tx, act));
        const auto asked = server_.count("/xrpc/" + nsid);
        // The same cursor twice ends the paging; new cursors end at the bound.
        EXPECT_EQ(asked, repeat ? 2u : cursed::max_pages);
    }
}

INSTANTIATE_TEST_SUITE_P(Cursors, EndlessPages, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Repeated" : "New"; });

}  // namespace
}  // namespace quev_client
