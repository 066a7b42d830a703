#pragma once
// The service client's handle: the shared service agent, the watch sets and
// the configuration id. Every action's task gets a copy; copies share the
// agent and the sets.

#include <quev_client/async/channel.hpp>
#include <quev_client/async/rw_lock.hpp>
#include <quev_client/bluesky/action.hpp>
#include <quev_client/bluesky/message.hpp>
#include <quev_client/cursed.hpp>
#include <quev_client/settings.hpp>

#include <atproto/agent.hpp>
#include <atproto/lexicon/convo.hpp>
#include <atproto/lexicon/feed.hpp>
#include <atproto/store.hpp>

#include <boost/asio/awaitable.hpp>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace quev_client {

class SessionStream;
struct StreamOptions;

using ActionTx = Sender<bluesky::Action>;
using MessageTx = Sender<bluesky::BoxedMessage>;

// Ids in ascending byte order (std::string compares as unsigned bytes).
using WatchSet = RwLock<std::set<std::string>>;

// The last answer of each poll by its key, so that an answer that did not
// change is not sent again (nothing on screen would change). A key is an id,
// alone or followed by "\n" and more. Safe from any thread.
template <typename Answer>
class PollAnswers {
public:
    // Whether `answer` differs from the last one for `key`; it is the last
    // answer from now on.
    bool changed(const std::string& key, const Answer& answer) {
        std::lock_guard lock(mutex_);
        return keep(key, answer);
    }

    // Keeps `answer` as the last for `key` and, when it changed or `always`,
    // calls `send` before any other answer can be kept: the last answer kept
    // is the last one sent, however many runs overlap.
    template <typename Send>
    void send_if_changed(const std::string& key, const Answer& answer, bool always, Send&& send) {
        std::lock_guard lock(mutex_);
        if (keep(key, answer) || always) send();
    }

    // Forgets the answers of `id`'s keys: its next poll is sent whatever it brings.
    void forget(const std::string& id) {
        std::lock_guard lock(mutex_);
        last_.erase(id);
        last_.erase(last_.lower_bound(id + '\n'), last_.lower_bound(id + '\v'));
    }

    // Forgets every answer: every next poll is sent whatever it brings.
    void forget_all() {
        std::lock_guard lock(mutex_);
        last_.clear();
    }

private:
    // Whether `answer` differs from the last for `key`, which it becomes; under the mutex.
    bool keep(const std::string& key, const Answer& answer) {
        auto [it, added] = last_.try_emplace(key, answer);
        if (added) return true;
        if (it->second == answer) return false;
        it->second = answer;
        return true;
    }

    std::mutex mutex_;
    std::map<std::string, Answer> last_;
};

// A page of a list or feed as its poll found it: its cursor and its messages.
using ListPollAnswer = std::pair<std::optional<std::string>, std::vector<bluesky::FeedMessage>>;

struct Client {
    // Shared by the stream and every task; it has a session once signed on.
    // Log-out puts a new agent in the stream's own copy only.
    std::shared_ptr<atproto::Agent> service;
    std::shared_ptr<WatchSet> watched_chats;  // polled every 3 seconds
    std::shared_ptr<WatchSet> watched_feeds;  // polled every 30 seconds
    std::shared_ptr<WatchSet> watched_lists;  // polled every 30 seconds
    std::uint8_t config_id = 0;               // selects the session file
    // Read once when the client is built; the built-in defaults unless given.
    std::shared_ptr<const Settings> settings = std::make_shared<const Settings>();
    std::shared_ptr<PollAnswers<std::vector<bluesky::ChatMessage>>> chat_polls =
        std::make_shared<PollAnswers<std::vector<bluesky::ChatMessage>>>();
    // The body of each conversation's last poll, so that an unchanged answer is not even decoded.
    std::shared_ptr<PollAnswers<std::string>> chat_poll_bodies = std::make_shared<PollAnswers<std::string>>();
    std::shared_ptr<PollAnswers<ListPollAnswer>> list_polls = std::make_shared<PollAnswers<ListPollAnswer>>();
    // Each conversation as the last ChatUpdated sent for it showed it, by its id.
    std::shared_ptr<PollAnswers<bluesky::Chat>> chats_shown = std::make_shared<PollAnswers<bluesky::Chat>>();
    // GetChats queued by the 30-second tick and not yet started. A run that
    // starts while one is pending takes that turn and sends only the
    // conversations that differ from what was last sent; every other run
    // sends them all (a window that opens shows every one).
    std::shared_ptr<std::atomic<std::size_t>> chats_polls_pending = std::make_shared<std::atomic<std::size_t>>(0);

    // Builds the client (settings, channels, timers, agent, watch sets) and
    // gives its session stream. Tasks of actions run on the awaiting
    // coroutine's executor. The settings are the options' or else the
    // environment's; a malformed service URL is a fatal stop.
    static boost::asio::awaitable<SessionStream> connect_old(std::uint8_t config_id);
    static boost::asio::awaitable<SessionStream> connect_old(std::uint8_t config_id, StreamOptions options);

    // The agent resumed from the session file, which is written back; on any
    // failure an agent without a session, the file left as it was.
    static boost::asio::awaitable<std::shared_ptr<atproto::Agent>> agent(Settings settings, std::uint8_t config_id);

    // The store of the session file; the directory and an empty file
    // (mode 0600) are made when missing.
    static boost::asio::awaitable<atproto::Result<atproto::FileStore>> new_filestore(std::uint8_t config_id);

    // Removes the session file; a missing file is no error.
    static boost::asio::awaitable<atproto::Result<void>> remove_config(std::uint8_t config_id);

    // The actions of one 3-second tick: FetchNewChatMessages per watched conversation.
    boost::asio::awaitable<std::vector<bluesky::Action>> three_seconds() const;
    // The actions of one 30-second tick: GetChats, then FetchNewListMessages per
    // watched list, then FetchNewFeedMessages per watched feed.
    boost::asio::awaitable<std::vector<bluesky::Action>> thirty_seconds() const;

    // One post view by its AT-URI (app.bsky.feed.getPosts); an answer without
    // posts is the error "post not found". Sends and logs nothing.
    boost::asio::awaitable<atproto::Result<atproto::lexicon::feed::PostView>> get_post(std::string uri) const;

    // Runs one action to its end, sending its results on `message_tx`.
    static boost::asio::awaitable<void> update(Client client, MessageTx message_tx, bluesky::Action action);

    // Page streams; each holds its own reference to the agent. "Following"
    // and "Mutuals" are the built-in list and feed ids.
    using ListStream = cursed::BoxedStream<cursed::ListOutput>;
    ListStream get_timeline(std::optional<std::string> cursor) const;
    ListStream get_mutual_timeline(std::optional<std::string> cursor) const;
    ListStream get_actor_feed(std::string filter, std::optional<std::string> cursor) const;
    ListStream get_feed(std::string feed, std::optional<std::string> cursor) const;
    ListStream get_list_feed(std::string list, std::optional<std::string> cursor) const;
    // With `only_changed`, a page whose answer is byte for byte the one the
    // last such request got ends the stream there, undecoded.
    cursed::BoxedStream<cursed::ChatOutput> chat_stream(std::string chat_id, std::optional<std::string> cursor,
                                                        bool only_changed = false) const;

    // Senders: page through a stream and put the results on `message_tx`.
    // Each gives the error that kept its first page from being had (no
    // session, or the request failed), for the actions a person started;
    // later pages fail in the log only. With a `poll_key` (or `only_changed`),
    // a page that is the one the last such call found sends nothing, not even
    // its cursor.
    using FirstPage = boost::asio::awaitable<std::optional<atproto::Error>>;
    FirstPage send_stream_messages(MessageTx message_tx, std::string list_id, ListStream stream, std::size_t pages,
                                   bool send_cursor, std::optional<std::string> poll_key = std::nullopt) const;
    FirstPage timeline_or_list(MessageTx message_tx, std::string list_id, std::optional<std::string> cursor,
                               bool send_cursor, bool only_changed = false) const;
    // A feed's own page decides; the user's posts mixed into it do not.
    FirstPage fetch_feed_messages(MessageTx message_tx, std::string feed_id, std::optional<std::string> cursor,
                                  std::size_t pages, bool only_changed = false) const;
    // One page of a conversation's messages; with `only_changed`, nothing when
    // the page is the one the last such call found.
    FirstPage send_chat_messages(MessageTx message_tx, std::string chat_id, std::optional<std::string> cursor,
                                 bool send_cursor, bool only_changed = false) const;

    // chat.bsky.convo.getConvo through the chat service.
    boost::asio::awaitable<atproto::Result<atproto::lexicon::convo::ConvoView>> get_convo(std::string chat_id) const;
};

// The user's configuration directory: $XDG_CONFIG_HOME, else $HOME/.config.
// File-system work fails with errors of kind Io.
atproto::Result<std::filesystem::path> config_dir();

// "config.json" for id 0, else "config.<id>.json".
std::string config_file_name(std::uint8_t config_id);

// An agent on the service's entry point, without a session. Makes no request.
std::shared_ptr<atproto::Agent> default_agent(const Settings& settings);

}  // namespace quev_client
