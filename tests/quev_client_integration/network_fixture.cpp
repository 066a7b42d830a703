/*
 * Gives each test a world of its own and turns the client's asynchronous calls into plain blocking
 * ones. The constructor ties a temporary configuration directory and a chat service to one set of
 * settings, and every client or stream made here starts from those settings. Client actions, watch
 * set reads and stream reads are run on the fixture's own io context, while scene records go out
 * through a person's agent. Each written record comes back with its URI, CID and creation time,
 * from which later replies, likes and expected messages are built. Failures in these helpers
 * throw, so a test does not go on with half a scene.
 */
#include "network_fixture.hpp"

#include <atproto/calls.hpp>
#include <atproto/lexicon/feed.hpp>

#include <boost/json.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <stdexcept>

#include <stdlib.h>

namespace quev_client::network {

namespace bj = boost::json;
namespace fs = std::filesystem;
using boost::asio::awaitable;
using net_test::run;

namespace {

fs::path make_temp_dir() {
    // mkdtemp replaces the six X characters in place, so the template has to be a writable string;
    // after the call the same string holds the name of the created directory.
    std::string pattern = (fs::temp_directory_path() / "quev-client-network-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    return pattern;
}

std::string now_text() { return Datetime::now().to_record_string(); }

// A URI together with a CID pins one version of a record; replies, likes and reposts refer to
// posts in this form.
bj::object subject_of(const Written& record) { return bj::object{{"uri", record.uri()}, {"cid", record.cid()}}; }

}  // namespace

// Members are initialized in the order the class declares them, not the order written here.
// settings_ reads the DID of chat_service, and xdg_ reads the path in config_home, so both sources
// must stay declared before their users.
NetworkTest::NetworkTest()
    : config_home(make_temp_dir()),
      chat_service(devnet::Network::get().plc_url),
      settings_{.service_url = devnet::settings().service_url,
                .chat_service_did = chat_service.did(),
                .moderation_service_did = devnet::settings().moderation_service_did},
      xdg_("XDG_CONFIG_HOME", config_home.c_str()) {}

// The body runs before any member is destroyed, so config_home still holds the path here.
NetworkTest::~NetworkTest() { fs::remove_all(config_home); }

Person NetworkTest::new_person() {
    auto account = devnet::create_account();
    // The agent is made from the session before the account is moved into the result.
    std::shared_ptr<atproto::Agent> agent = devnet::agent_with(account.session);
    return Person{.account = std::move(account), .agent = std::move(agent)};
}

// Each call makes new watch sets and a new settings object, so two clients of one test do not see
// each other's watch changes.
Client NetworkTest::new_client(std::uint8_t config_id) const {
    return Client{
        .service = default_agent(settings_),
        .watched_chats = std::make_shared<WatchSet>(),
        .watched_feeds = std::make_shared<WatchSet>(std::set<std::string>{"Mutuals"}),
        .watched_lists = std::make_shared<WatchSet>(std::set<std::string>{"Following"}),
        .config_id = config_id,
        .settings = std::make_shared<const Settings>(settings_),
    };
}

// The client is passed as const, yet the session SignOn obtains is in the returned client, because
// it lives in the shared service object.
Client NetworkTest::signed_on(const Person& person) {
    Client client = new_client();
    const auto results = update(client, bluesky::action::SignOn{person.handle(), person.account.password});
    // Exactly one result is accepted: a success accompanied by any other message also throws, with
    // all the messages in the text.
    if (results.size() != 1 || !std::holds_alternative<bluesky::message::SignOnSuccess>(results[0])) {
        throw std::runtime_error(fmt::format("signing on as {} gave {}", person.handle(), fmt::join(results, ", ")));
    }
    return client;
}

std::vector<bluesky::Message> NetworkTest::update(const Client& client, bluesky::Action action) {
    auto [tx, rx] = unbounded_channel<bluesky::BoxedMessage>();
    // Results gather in the unbounded channel while the action runs; only those sent by the time
    // this returns are collected. The loop below takes what is queued without waiting and stops at
    // the first empty read.
    testing::run(io, Client::update(client, tx, std::move(action)));
    std::vector<bluesky::Message> out;
    while (auto item = rx.try_recv()) out.push_back(std::move(**item));
    return out;
}

std::set<std::string> NetworkTest::contents(WatchSet& set) {
    std::set<std::string> out;
    // The closure is a temporary that lives until run returns, so its captured references stay
    // valid while the coroutine is suspended. The set is copied out while the read access is held.
    testing::run(io, [&]() -> awaitable<void> {
        auto held = co_await set.read();
        out = *held;
    }());
    return out;
}

SessionStream NetworkTest::connect(std::uint8_t config_id) {
    // The optional lets the stream be built inside the coroutine and outlive it.
    std::optional<SessionStream> stream;
    // Named, not a temporary: g++ 12 mishandles temporaries inside co_await expressions.
    StreamOptions options{.clock = {}, .run_action = {}, .settings = settings_};
    testing::run(io, [&]() -> awaitable<void> {
        auto connected = co_await Client::connect_old(config_id, std::move(options));
        stream.emplace(std::move(connected));
    }());
    // Dereferencing the optional yields an lvalue, so the move has to be explicit.
    return std::move(*stream);
}

bluesky::BoxedMessage NetworkTest::next(SessionStream& stream) {
    bluesky::BoxedMessage item;
    testing::run(io, [&]() -> awaitable<void> { item = co_await stream.next(); }());
    return item;
}

Written NetworkTest::write(const Person& person, std::string collection, bj::value record) {
    // The creation time is parsed before anything is sent, so a record with a missing or malformed
    // createdAt throws without reaching the network.
    auto created_at = Datetime::parse(record.at("createdAt").as_string());
    if (!created_at) throw std::runtime_error("a record without its creation time");
    // The record is not moved here because the returned Written takes it afterwards.
    auto created = run(person.agent->create_record(person.did(), collection, record));
    if (!created) throw std::runtime_error(fmt::format("createRecord {}: {}", collection, created.error()));
    return Written{
        .ref = {.uri = created->uri, .cid = created->cid}, .record = std::move(record), .created_at = *created_at};
}

Written NetworkTest::post(const Person& author, const std::string& text) {
    return write(author, "app.bsky.feed.post",
                 bj::object{{"$type", "app.bsky.feed.post"}, {"text", text}, {"createdAt", now_text()}});
}

// The caller names the thread's root itself; nothing here derives it from the parent. For a reply
// to B, where B answers A, root is A and parent is B; for a direct reply to A both are A.
Written NetworkTest::reply(const Person& author, const std::string& text, const Written& root, const Written& parent) {
    return write(author, "app.bsky.feed.post",
                 bj::object{{"$type", "app.bsky.feed.post"},
                            {"text", text},
                            {"reply", bj::object{{"root", subject_of(root)}, {"parent", subject_of(parent)}}},
                            {"createdAt", now_text()}});
}

Written NetworkTest::like(const Person& person, const Written& post) {
    return write(person, "app.bsky.feed.like",
                 bj::object{{"$type", "app.bsky.feed.like"}, {"subject", subject_of(post)}, {"createdAt", now_text()}});
}

Written NetworkTest::repost(const Person& person, const Written& post) {
    return write(
        person, "app.bsky.feed.repost",
        bj::object{{"$type", "app.bsky.feed.repost"}, {"subject", subject_of(post)}, {"createdAt", now_text()}});
}

void NetworkTest::follow(const Person& follower, const Person& followed) {
    // A follow points at an account, so its subject is a bare DID and not a URI and CID pair.
    write(follower, "app.bsky.graph.follow",
          bj::object{{"$type", "app.bsky.graph.follow"}, {"subject", followed.did()}, {"createdAt", now_text()}});
}

// Calls the procedure directly because write() has no parameter for the record key and insists on
// a createdAt, which this record lacks.
void NetworkTest::set_display_name(const Person& person, const std::string& name) {
    // The AppView reads the profile only under the record key "self".
    auto created = run(person.agent->procedure(
        "com.atproto.repo.createRecord",
        bj::object{{"repo", person.did()},
                   {"collection", "app.bsky.actor.profile"},
                   {"rkey", "self"},
                   {"record", bj::object{{"$type", "app.bsky.actor.profile"}, {"displayName", name}}}}));
    if (!created) throw std::runtime_error(fmt::format("profile of {}: {}", person.handle(), created.error()));
}

bluesky::FeedMessage NetworkTest::message_for(const Person& viewer, const std::string& list_id, const Person& author,
                                              const Written& post) {
    // The indexing time comes from the service, so the post must already be indexed: call
    // devnet::catch_up() between writing it and asking here.
    auto views = run(atproto::get_posts(*viewer.agent, {.uris = {post.uri()}}));
    if (!views || views->posts.size() != 1) throw std::runtime_error(fmt::format("getPosts {} failed", post.uri()));
    std::optional<bluesky::FeedMessageReply> reply_to;
    // if_contains gives null for a post without a reply field, which leaves reply_to empty.
    if (const auto* reply = post.record.as_object().if_contains("reply")) {
        reply_to = bluesky::FeedMessageReply{.root = std::string(reply->at("root").at("uri").as_string()),
                                             .parent = std::string(reply->at("parent").at("uri").as_string())};
    }
    // The author is taken on trust from the argument, and display_name stays empty even if
    // set_display_name gave one. For sort_at, a post claiming 12:00:05 but indexed at 12:00:03 is
    // filed at 12:00:03.
    return bluesky::FeedMessage{
        .id = post.uri(),
        .cid = post.cid(),
        .created_at = post.created_at,
        .list_id = list_id,
        .list = {.account = viewer.did(), .title = list_id},
        .reply_to = std::move(reply_to),
        .sort_at = std::min(post.created_at, views->posts[0].indexed_at),
        .stats = {},
        .text = std::string(post.record.at("text").as_string()),
        .user = {.id = author.did(), .handle = author.handle(), .display_name = std::nullopt},
        .liked = std::nullopt,
    };
}

// Asking for Warn returns the Warn and Error lines, so an empty result means that neither was
// logged.
std::vector<logging::CaptureSink::Record> NetworkTest::lines_at_least(logging::Level level) {
    std::vector<logging::CaptureSink::Record> out;
    for (auto& r : capture.sink().records()) {
        if (r.level <= level) out.push_back(r);  // Error is the lowest number
    }
    return out;
}

// Order and duplicates are kept, so a post sent twice shows up twice.
std::vector<bluesky::FeedMessage> posts_of(const std::vector<bluesky::Message>& messages, std::string_view list_id) {
    std::vector<bluesky::FeedMessage> out;
    for (const auto& m : only<bluesky::message::NewListMessage>(messages)) {
        if (m.message.list_id == list_id) out.push_back(m.message);
    }
    return out;
}

std::vector<std::string> texts_of(const std::vector<bluesky::FeedMessage>& posts) {
    std::vector<std::string> out;
    for (const auto& p : posts) out.push_back(p.text);
    return out;
}

}  // namespace quev_client::network
