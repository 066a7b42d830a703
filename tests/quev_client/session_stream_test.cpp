// The client handle, the session file and the session stream, against the
// fake service on 127.0.0.1 and a configuration directory of the test's own.

#include "support.hpp"

#include <quev_client/bluesky/handlers.hpp>
#include <quev_client/client.hpp>
#include <quev_client/session_stream.hpp>

#include "fake_service/fake_service.hpp"
#include "fake_service/sessions.hpp"

#include <atproto/store.hpp>
#include <logging/sinks.hpp>

#include <boost/asio/io_context.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace quev_client {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using bluesky::Action;
using bluesky::BoxedMessage;
using boost::asio::awaitable;
using testing::ScopedEnv;
namespace action = bluesky::action;
namespace message = bluesky::message;

// Checks the client from the session file up to the messages a user interface would receive. A
// test lays a file down under a temporary configuration home, connect() builds a SessionStream
// over it, and next() pulls one message at a time. The coroutines spawned on io_ advance only
// inside testing::run, so a test can queue actions, move the manual clock or edit the watched ids
// between two pulls without a race. Unless a test passes its own runner, report answers for the
// actions, and the order of messages then shows the order of actions.
const std::string alice_did = "did:plc:alice0000000000000000000";

// Reads in binary so that comparisons are byte for byte. A file that cannot be opened gives an
// empty string, which is why the log-out test checks for absence with fs::exists instead.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream out;
    out << in.rdbuf();
    return out.str();
}

// The home directory starts empty, so the parent has to be made first. The stream is a temporary
// that closes at the end of its statement, so the bytes are in the file when this returns.
void write_file(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

unsigned mode_of(const fs::path& path) {
    struct stat st{};
    ::stat(path.c_str(), &st);
    // The mask drops the file type and keeps the permission bits with setuid, setgid and sticky: a
    // regular file's 0100600 becomes 0600. A failed stat leaves the zeroed struct, and 0 matches
    // none of the modes the tests expect.
    return st.st_mode & 07777;
}

// Stands in for the action handlers: every action answers with one message
// naming it, so the test sees which actions ran and in which order.
awaitable<void> report(Client, MessageTx message_tx, Action action) {
    // Sends without suspending first, so the reports come in the order in which the runner's
    // coroutines start.
    message_tx.send(bluesky::boxed(message::JustPostSuccess{fmt::format("{}", action)}));
    co_return;
}

// Another kind of message becomes readable text instead of an exception, so a failed comparison
// shows what arrived in place of the report.
std::string reported(const BoxedMessage& item) {
    if (const auto* done = std::get_if<message::JustPostSuccess>(item.get())) return done->id;
    return "not a report: " + fmt::format("{}", item);
}

// Gives each test its own configuration home, fake service, clock and io_context. GoogleTest
// builds a new fixture object per test, so session files and accounts do not carry over from one
// to the next.
class ClientTest : public ::testing::Test {
protected:
    ClientTest() { sessions_.add_account({alice_did, "alice.test", "correct horse battery"}); }

    static fs::path make_temp_dir() {
        // mkdtemp replaces the six X characters in place, so the pattern must be a writable
        // string, and its data() is what gets passed.
        std::string pattern = (fs::temp_directory_path() / "quev-client-XXXXXX").string();
        return ::mkdtemp(pattern.data());
    }
    // The body runs before the members are destroyed, so the directory goes while home_ still
    // holds its path.
    ~ClientTest() override { fs::remove_all(home_); }

    fs::path file(std::uint8_t id = 0) const { return home_ / "quevdesk" / config_file_name(id); }

    // A session file holding a session the service issued.
    std::string stored_session(const std::string& endpoint) {
        // The tokens come from sessions_, so the fake service recognises them. The endpoint is the
        // caller's choice, which lets a test pair a genuine session with an address where nobody
        // answers.
        return atproto::FileStore::serialize(
            {.endpoint = endpoint, .session = testing::issued_session(sessions_, alice_did, "alice.test")});
    }

    SessionStream connect(std::uint8_t id = 0, ActionRunner runner = report) {
        // testing::run discards a coroutine's result, so the stream leaves through this optional,
        // which also spares SessionStream a default constructor.
        std::optional<SessionStream> stream;
        // Named, not a temporary: g++ 12 mishandles temporaries inside co_await expressions.
        StreamOptions options{.clock = clock_, .run_action = std::move(runner), .settings = settings_};
        // The lambda is a temporary whose captures the coroutine reaches by reference. That works
        // because run drives the coroutine to its end within the same full expression; spawning it
        // and returning early would leave the references dangling.
        testing::run(io_, [&]() -> awaitable<void> {
            auto connected = co_await Client::connect_old(id, std::move(options));
            stream.emplace(std::move(connected));
        }());
        return std::move(*stream);
    }

    // Pulls exactly one message. If none comes, testing::run gives up once 20 seconds pass without
    // a handler to run and throws, so a missing message fails the test instead of hanging it.
    BoxedMessage next(SessionStream& stream) {
        BoxedMessage item;
        testing::run(io_, [&]() -> awaitable<void> { item = co_await stream.next(); }());
        return item;
    }

    template <typename T>
    T run(awaitable<T> work) {
        // The optional lets T be a type without a default constructor, such as a Result. The
        // awaitable is captured by reference and finishes before this function returns.
        std::optional<T> result;
        testing::run(io_, [&]() -> awaitable<void> {
            auto done = co_await std::move(work);
            result.emplace(std::move(done));
        }());
        return std::move(*result);
    }

    // Must stay above xdg_: members are initialised in declaration order, and xdg_ is built from
    // this path.
    fs::path home_ = make_temp_dir();
    ScopedEnv xdg_{"XDG_CONFIG_HOME", home_.c_str()};
    // Left at the defaults, which name the public service. A test that needs the fake service puts
    // its URL here or in the endpoint of a session file.
    Settings settings_;
    fake_service::Server server_;
    // Refers to server_, so it has to be declared after it.
    fake_service::Sessions sessions_{server_};
    boost::asio::io_context io_;
    // Shared between the fixture, which advances it, and the stream options, which hand it to the
    // stream.
    std::shared_ptr<testing::ManualClock> clock_ = std::make_shared<testing::ManualClock>();
};

// The settings are read once and handed to every task; a malformed value that
// the agent does not need does not keep the client from starting.
TEST_F(ClientTest, TheClientStartsWithMalformedServiceDidsAndKeepsItsSettings) {
    auto read = Settings::from_lookup([this](std::string_view name) -> std::optional<std::string> {
        if (name == "QUEV_SERVICE_URL") return server_.url();
        // Neither DID value is usable: this one lacks the "did:" prefix, and the next carries a
        // "#" fragment. The service URL is good, and that is enough for the read as a whole to
        // succeed.
        if (name == "QUEV_CHAT_SERVICE_DID") return "api.bsky.chat";
        if (name == "QUEV_MODERATION_SERVICE_DID") return "did:plc:abc#atproto_labeler";
        return std::nullopt;
    });
    ASSERT_TRUE(read);
    settings_ = *read;
    auto stream = connect();
    EXPECT_TRUE(std::holds_alternative<message::Ready>(*next(stream)));
    EXPECT_EQ(*stream.client().settings, settings_);
    EXPECT_EQ(stream.client().service->endpoint(), server_.url());
    // The malformed values are not quietly replaced by the defaults; asking for either proxy
    // yields the error.
    EXPECT_FALSE(stream.client().settings->chat_proxy());
    EXPECT_FALSE(stream.client().settings->moderation_proxy());
}

TEST_F(ClientTest, FirstRunMakesAnEmptyPrivateFileAndSignsNobodyOn) {
    auto stream = connect();
    ASSERT_TRUE(fs::is_regular_file(file()));
    // Connecting creates the file but writes nothing into it, since there is no session to save.
    EXPECT_EQ(fs::file_size(file()), 0u);
    EXPECT_EQ(mode_of(file()), 0600u);
    EXPECT_FALSE(stream.client().service->session());

    auto ready = next(stream);
    ASSERT_TRUE(std::holds_alternative<message::Ready>(*ready));
    // The App's first action is taken before the first 30-second tick's actions.
    std::get<message::Ready>(*ready).sender.send(action::GetRegionFeatures{});
    // No FetchNewChatMessages is expected because no chat is watched yet, whereas "Following" and
    // "Mutuals" are watched from the start.
    const std::vector<std::string> expected = {"GetRegionFeatures", "GetChats", R"(FetchNewListMessages("Following"))",
                                               R"(FetchNewFeedMessages("Mutuals"))"};
    for (const auto& name : expected) EXPECT_EQ(reported(next(stream)), name);  // no SignOnSuccess among them
    EXPECT_EQ(fs::file_size(file()), 0u);
    // With no session to resume and report standing in for the handlers, starting up does not
    // touch the network.
    EXPECT_EQ(server_.requests().size(), 0u);
}

TEST_F(ClientTest, AResumedSessionIsWrittenBackBeforeReadyAndSignsOn) {
    write_file(file(), stored_session(server_.url()));
    // Taken before connect(), which overwrites the file; the old access token could not be
    // compared afterwards.
    const auto before = atproto::FileStore(file()).load();
    sessions_.expire_access_tokens();  // resuming refreshes the tokens

    auto stream = connect();
    const auto after = atproto::FileStore(file()).load();  // before the first item is asked for
    ASSERT_TRUE(after) << fmt::format("{}", after.error());
    ASSERT_TRUE(after->session);
    EXPECT_NE(after->session->access_jwt, before->session->access_jwt);
    // The file and the running agent must hold the same token. A file left with the old one would
    // go stale as soon as the refresh was done.
    EXPECT_EQ(after->session->access_jwt, stream.client().service->session()->access_jwt);
    EXPECT_TRUE(after->session->did_doc);  // what getSession answered is kept
    // Optional fields the service did not send stay out of the file.
    EXPECT_EQ(read_file(file()).find("emailAuthFactor"), std::string::npos);
    EXPECT_EQ(read_file(file()).find("\"status\""), std::string::npos);

    EXPECT_TRUE(std::holds_alternative<message::Ready>(*next(stream)));
    auto signed_on = next(stream);
    ASSERT_TRUE(std::holds_alternative<message::SignOnSuccess>(*signed_on)) << fmt::format("{}", signed_on);
    EXPECT_EQ(std::get<message::SignOnSuccess>(*signed_on).account_id, alice_did);
}

TEST_F(ClientTest, ARejectedSessionOrADownServiceGivesReadyOnlyAndKeepsTheFile) {
    std::string down_url;
    {
        // The server lives only for this block. Its URL is copied out first and afterwards names
        // an address where nothing listens.
        fake_service::Server gone;
        down_url = gone.url();
    }
    struct Case {
        std::string name;
        std::string content;
    };
    const std::vector<Case> cases = {
        {"unknown tokens", atproto::FileStore::serialize({.endpoint = server_.url(),
                                                          .session = atproto::Session{.access_jwt = "nope",
                                                                                      .did = alice_did,
                                                                                      .handle = "alice.test",
                                                                                      .refresh_jwt = "nope"}})},
        {"service down", stored_session(down_url)},
    };
    // The index doubles as the configuration id, so the cases use separate files: config.json for
    // 0 and config.1.json for 1.
    for (std::uint8_t id = 0; id < cases.size(); ++id) {
        SCOPED_TRACE(cases[id].name);
        write_file(file(id), cases[id].content);
        logging::ScopedCapture capture;
        auto stream = connect(id);
        EXPECT_FALSE(stream.client().service->session());
        // The content must survive byte for byte, so that an outage at start-up does not cost the
        // user a stored session.
        EXPECT_EQ(read_file(file(id)), cases[id].content);
        EXPECT_TRUE(std::holds_alternative<message::Ready>(*next(stream)));
        // A resumed session would put SignOnSuccess here; going straight to the first tick's
        // GetChats shows that nobody was signed on.
        EXPECT_EQ(reported(next(stream)), "GetChats");
        // Only the client's own targets have to stay silent. Records from other targets, such as a
        // library reporting the failed request, are let through.
        for (const auto& line : capture.sink().records()) {
            EXPECT_FALSE(line.target.starts_with("quev_client")) << line.message;
        }
    }
}

TEST_F(ClientTest, FilesThatDoNotLoadFallBackSilentlyAndStayAsTheyWere) {
    // Supplies the tokens for the last two cases, so that the DID alone, or the handle alone, is
    // what makes the session invalid.
    const std::string session_of = R"("accessJwt": "a", "refreshJwt": "r")";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"empty", ""},
        {"not JSON", "endpoint = here"},
        {"a key given twice", R"({"endpoint": ")" + server_.url() + R"(", "endpoint": "x"})"},
        {"no endpoint", R"({"session": null})"},
        {"a session without its tokens", R"({"endpoint": ")" + server_.url() + R"(", "session": {"did": ")" +
                                             alice_did + R"(", "handle": "alice.test"}})"},
        {"an invalid DID", R"({"endpoint": ")" + server_.url() + R"(", "session": {)" + session_of +
                               R"(, "did": "plc:alice", "handle": "alice.test"}})"},
        {"an invalid handle", R"({"endpoint": ")" + server_.url() + R"(", "session": {)" + session_of +
                                  R"(, "did": ")" + alice_did + R"(", "handle": "alice..test"}})"},
    };
    for (const auto& [name, content] : cases) {
        SCOPED_TRACE(name);
        write_file(file(), content);
        logging::ScopedCapture capture;
        // Builds the agent directly, without a stream, so what is observed comes from loading the
        // file alone.
        auto agent = run(Client::agent(settings_, 0));
        EXPECT_FALSE(agent->session());
        // The fallback is the whole default agent. Several of these files name the fake service as
        // endpoint, and none of that may leak into the result.
        EXPECT_EQ(agent->endpoint(), default_agent(settings_)->endpoint());
        EXPECT_EQ(read_file(file()), content);
        EXPECT_TRUE(capture.sink().records().empty());
        // Checked in every round against the same server, so a request made for any case so far
        // would show.
        EXPECT_EQ(server_.requests().size(), 0u);
    }
}

TEST_F(ClientTest, ANullSessionLoadsAndIsWrittenBackWithNulls) {
    write_file(file(), R"({"endpoint": ")" + server_.url() + R"(", "session": null})");
    // The agent is built from the file's endpoint even without a session, and the file is then
    // written back. The input has no header keys, so finding them below proves the rewrite.
    auto agent = run(Client::agent(settings_, 0));
    EXPECT_FALSE(agent->session());
    const std::string written = read_file(file());
    EXPECT_EQ(written, atproto::FileStore::serialize({.endpoint = server_.url()}));
    for (const auto* key : {R"("session": null)", R"("labelers_header": null)", R"("proxy_header": null)"}) {
        EXPECT_NE(written.find(key), std::string::npos) << key << " in " << written;
    }
    // Connects over the file that the agent call just rewrote, so the written form is also shown
    // to load again.
    auto stream = connect();
    EXPECT_TRUE(std::holds_alternative<message::Ready>(*next(stream)));
    EXPECT_EQ(reported(next(stream)), "GetChats");  // and no SignOnSuccess
}

TEST_F(ClientTest, TheFileIsNamedByTheConfigurationId) {
    // Id 0 gets the plain name, other ids put their number before the extension, and 255 is the
    // largest value the type holds.
    const std::vector<std::pair<std::uint8_t, std::string>> cases = {
        {0, "config.json"}, {7, "config.7.json"}, {255, "config.255.json"}};
    for (const auto& [id, name] : cases) {
        auto store = run(Client::new_filestore(id));
        ASSERT_TRUE(store) << fmt::format("{:?}", store.error());
        EXPECT_EQ(store->path(), home_ / "quevdesk" / name);
        // The file did not exist before, so this is the mode that new_filestore gives to a file it
        // creates.
        EXPECT_EQ(mode_of(store->path()), 0600u);
    }
}

TEST_F(ClientTest, AnExistingFileKeepsItsContentAndPermissions) {
    // This content lacks an endpoint and would not load as a session, yet opening the store must
    // leave it alone.
    write_file(file(), "{}");
    fs::permissions(file(),
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
    ASSERT_TRUE(run(Client::new_filestore(0)));
    // Owner read and write plus group and others read make 0644. The private 0600 is for newly
    // made files and is not forced onto one that already exists.
    EXPECT_EQ(mode_of(file()), 0644u);
    EXPECT_EQ(read_file(file()), "{}");
}

TEST_F(ClientTest, TheConfigurationDirectoryComesFromXdgThenHome) {
    {
        ScopedEnv relative("XDG_CONFIG_HOME", "relative/dir");  // not absolute: ignored
        ScopedEnv home("HOME", home_.c_str());
        // HOME is used directly as the base, with ".config" appended, once the relative XDG value
        // has been passed over.
        EXPECT_EQ(config_dir(), home_ / ".config");
    }
    {
        ScopedEnv no_xdg("XDG_CONFIG_HOME", nullptr);
        ScopedEnv no_home("HOME", nullptr);
        EXPECT_EQ(config_dir(), std::unexpected(atproto::Error::io("no config dir")));
        // The file operations pass the lookup's error on unchanged, while the agent call below
        // turns the same condition into an agent without a session.
        EXPECT_EQ(run(Client::new_filestore(0)).error().message, "no config dir");
        EXPECT_EQ(run(Client::remove_config(0)).error().message, "no config dir");
        EXPECT_FALSE(run(Client::agent(settings_, 0))->session());
    }
}

TEST_F(ClientTest, LogOutRemovesTheFileAndDropsTheSession) {
    write_file(file(), stored_session(server_.url()));
    auto stream = connect();
    ASSERT_TRUE(stream.client().service->session());
    // Kept for the rest of the test because the sender for actions travels inside the Ready
    // message.
    auto ready = next(stream);
    // Takes the sign-on message out of the queue first; the loop below stops at the first message
    // that is not a report and would stop at this one.
    EXPECT_TRUE(std::holds_alternative<message::SignOnSuccess>(*next(stream)));
    std::get<message::Ready>(*ready).sender.send(action::LogOut{});
    BoxedMessage item;
    do {
        item = next(stream);
    } while (std::holds_alternative<message::JustPostSuccess>(*item));  // tick actions may come first
    // The stream handles LogOut itself. Had it gone to the runner, report would have answered with
    // JustPostSuccess and the loop would have skipped it.
    EXPECT_TRUE(std::holds_alternative<message::LoggedOut>(*item)) << fmt::format("{}", item);
    EXPECT_FALSE(fs::exists(file()));
    EXPECT_FALSE(stream.client().service->session());
}

TEST_F(ClientTest, LogOutWithoutAFileIsNoError) {
    auto stream = connect();
    // Connecting has just created an empty file, so it must be deleted to set up the case.
    fs::remove(file());
    logging::ScopedCapture capture;
    auto ready = next(stream);
    std::get<message::Ready>(*ready).sender.send(action::LogOut{});
    BoxedMessage item;
    do {
        item = next(stream);
    } while (std::holds_alternative<message::JustPostSuccess>(*item));
    EXPECT_TRUE(std::holds_alternative<message::LoggedOut>(*item));
    EXPECT_FALSE(capture.sink().contains(logging::Level::Error, "quev_client::bluesky", ""));
}

TEST_F(ClientTest, TasksRunningAtLogOutKeepTheOldAgentAndLaterOnesGetTheNewOne) {
    write_file(file(), stored_session(server_.url()));
    // Shared by the test and the runner's closure: the runner waits on it and the test releases
    // it.
    auto gate = std::make_shared<Wakeup>();
    // GetLabelers waits at the gate and then tells whose agent it holds; any
    // other action tells at once.
    auto runner = [gate](Client client, MessageTx message_tx, Action action) -> awaitable<void> {
        // The Client is a by-value parameter, so it stays with this coroutine across the
        // suspension. The DID is read only after the wait, so an agent emptied in place by the
        // log-out would be reported as "no session".
        if (std::holds_alternative<action::GetLabelers>(action)) co_await gate->wait();
        if (!std::holds_alternative<action::GetLabelers>(action) && !std::holds_alternative<action::GetLists>(action)) {
            co_return;  // tick actions stay quiet
        }
        message_tx.send(bluesky::boxed(
            message::JustPostSuccess{fmt::format("{} {}", action, client.service->did().value_or("no session"))}));
    };
    auto stream = connect(0, runner);
    auto ready = next(stream);
    EXPECT_TRUE(std::holds_alternative<message::SignOnSuccess>(*next(stream)));
    auto& actions = std::get<message::Ready>(*ready).sender;
    // All three are queued before the next pull, so GetLabelers starts with the old agent, LogOut
    // replaces it, and GetLists starts with the new one.
    actions.send(action::GetLabelers{});
    actions.send(action::LogOut{});
    actions.send(action::GetLists{});
    // Log-out does not wait for running actions: GetLabelers is still held at the gate when this
    // message arrives.
    EXPECT_TRUE(std::holds_alternative<message::LoggedOut>(*next(stream)));
    EXPECT_EQ(reported(next(stream)), "GetLists no session");
    // Releasing the gate only now proves that the old task outlived the log-out and still holds
    // the signed-on agent.
    gate->notify();
    EXPECT_EQ(reported(next(stream)), "GetLabelers " + alice_did);
}

TEST_F(ClientTest, TicksQueueTheWatchedIdsInByteOrder) {
    auto stream = connect();
    const Client& client = stream.client();
    // Given out of order on purpose. By first byte, "Zulu" is 0x5A, "alpha" 0x61, "zeta" 0x7A and
    // the UTF-8 "été" 0xC3, so capitals come before small letters and accented ones come last.
    const std::vector<std::string> chat_ids = {"zeta", "\xc3\xa9t\xc3\xa9", "alpha", "Zulu"};
    const std::vector<std::string> list_ids = {"at://b", "at://a"};
    // Filled before the first pull, because the first ticks read the sets. The write guards live
    // until the coroutine ends, which releases them before the stream needs to read.
    testing::run(io_, [&]() -> awaitable<void> {
        auto chats = co_await client.watched_chats->write();
        for (const auto& id : chat_ids) chats->insert(id);
        auto lists = co_await client.watched_lists->write();
        for (const auto& id : list_ids) lists->insert(id);
    }());
    EXPECT_TRUE(std::holds_alternative<message::Ready>(*next(stream)));
    // The short tick's chats come first, then the 30-second tick's chats, lists and feeds.
    // "Following" precedes the list addresses because "F" (0x46) sorts below "a" (0x61).
    const std::vector<std::string> first_ticks = {R"(FetchNewChatMessages("Zulu"))",
                                                  R"(FetchNewChatMessages("alpha"))",
                                                  R"(FetchNewChatMessages("zeta"))",
                                                  R"(FetchNewChatMessages("été"))",
                                                  "GetChats",
                                                  R"(FetchNewListMessages("Following"))",
                                                  R"(FetchNewListMessages("at://a"))",
                                                  R"(FetchNewListMessages("at://b"))",
                                                  R"(FetchNewFeedMessages("Mutuals"))"};
    for (const auto& name : first_ticks) EXPECT_EQ(reported(next(stream)), name);

    // Three seconds on, only the short tick is due.
    clock_->advance(3s);
    for (const auto* id : {"Zulu", "alpha", "zeta", "été"}) {
        EXPECT_EQ(reported(next(stream)), fmt::format("FetchNewChatMessages({:?})", id));
    }
}

TEST_F(ClientTest, ALateStreamGetsOneTickOfEachKindNotABurst) {
    auto stream = connect();
    testing::run(io_, [&]() -> awaitable<void> {
        auto chats = co_await stream.client().watched_chats->write();
        chats->insert("c");
    }());
    auto ready = next(stream);
    for (int i = 0; i < 4; ++i) next(stream);  // the first ticks: the chat, then the 30-second actions
    clock_->advance(95s);                      // 31 short and 3 long ticks missed
    std::vector<std::string> got;
    // Four is one short tick with its single chat plus one long tick with its three actions.
    // Replaying the missed ticks would give 31 chat fetches and three rounds of the long ones.
    for (int i = 0; i < 4; ++i) got.push_back(reported(next(stream)));
    // A marker sent now comes next: no further tick was queued.
    std::get<message::Ready>(*ready).sender.send(action::GetLists{});
    got.push_back(reported(next(stream)));
    // The order between the two kinds of tick is left open by sorting, but the last element stays
    // out of the sort: the marker has to arrive last.
    std::sort(got.begin(), got.end() - 1);
    const std::vector<std::string> expected = {R"(FetchNewChatMessages("c"))", R"(FetchNewFeedMessages("Mutuals"))",
                                               R"(FetchNewListMessages("Following"))", "GetChats", "GetLists"};
    EXPECT_EQ(got, expected);
}

TEST_F(ClientTest, UpdateLogsEveryActionButSignOnAndUnwatchLeavesTheBuiltInIds) {
    auto stream = connect();
    Client client = stream.client();
    // A channel of the test's own, so that it receives just what the update calls send and nothing
    // from the stream's ticks.
    auto [tx, rx] = unbounded_channel<BoxedMessage>();
    testing::run(io_, [&]() -> awaitable<void> {
        auto chats = co_await client.watched_chats->write();
        chats->insert("c1");
        auto lists = co_await client.watched_lists->write();
        lists->insert("at://l");
    }());
    logging::ScopedCapture capture;
    // The sign-on carries a password, which is why that action alone must leave no line in the
    // log.
    const std::vector<Action> actions = {action::SignOn{"alice.test", "secret password"},
                                         action::UnWatchChat{"c1"},
                                         action::UnWatchChat{"never watched"},
                                         action::UnWatchList{"Following"},
                                         action::UnWatchList{"at://l"},
                                         action::UnWatchFeed{"Mutuals"}};
    // Each update runs to its end before the next starts, so the log lines come in the order of
    // the list.
    for (const auto& a : actions) testing::run(io_, Client::update(client, tx, a));
    std::vector<std::string> lines;
    for (const auto& r : capture.sink().records()) {
        if (r.target != "quev_client::bluesky") continue;  // the sign-on's own request
        EXPECT_EQ(r.level, logging::Level::Debug);
        lines.push_back(r.message);
    }
    // Six actions give five lines. An id that was never watched is still logged, although there is
    // nothing to remove.
    const std::vector<std::string> expected = {R"(UnWatchChat("c1"))", R"(UnWatchChat("never watched"))",
                                               R"(UnWatchList("Following"))", R"(UnWatchList("at://l"))",
                                               R"(UnWatchFeed("Mutuals"))"};
    EXPECT_EQ(lines, expected);
    // (Braced lists inside coroutines trip g++ 12: the sets are made out here.)
    const std::set<std::string> following{"Following"}, mutuals{"Mutuals"};
    testing::run(io_, [&]() -> awaitable<void> {
        auto chats = co_await client.watched_chats->read();
        EXPECT_TRUE(chats->empty());
        auto lists = co_await client.watched_lists->read();
        EXPECT_EQ(*lists, following);
        auto feeds = co_await client.watched_feeds->read();
        EXPECT_EQ(*feeds, mutuals);
    }());
    auto signed_on = rx.try_recv();  // the sign-on's answer, and nothing from the others
    ASSERT_TRUE(signed_on);
    // Either outcome is accepted, since the point is that the sign-on gives one answer and the
    // unwatch actions give none.
    EXPECT_TRUE(std::holds_alternative<bluesky::message::SignOnFailure>(**signed_on) ||
                std::holds_alternative<bluesky::message::SignOnSuccess>(**signed_on));
    EXPECT_FALSE(rx.try_recv());
}

}  // namespace
}  // namespace quev_client
