// The page streams of the home timeline, feeds, lists and conversations, and
// the senders that turn their pages into results.

#include <quev_client/bluesky/conversions.hpp>
#include <quev_client/bluesky/handlers.hpp>
#include <quev_client/client.hpp>

#include "chat_proxy.hpp"

#include <atproto/calls.hpp>
#include <logging/log.hpp>

#include <fmt/format.h>

namespace quev_client {

namespace feed = atproto::lexicon::feed;
namespace convo = atproto::lexicon::convo;
using boost::asio::awaitable;
using cursed::ChatOutput;
using cursed::ListOutput;
using cursed::Step;

namespace {

constexpr std::string_view target = "quev_client::bluesky";

// The key of a poll's pages of `id` from one of its streams; none when every page is sent.
std::optional<std::string> key_of_poll(bool only_changed, const std::string& id, std::string_view stream) {
    // No key means that the sender skips the comparison and remembers nothing about the page.
    if (!only_changed) return std::nullopt;
    // The line break keeps the two parts distinct, so different pairs can't run together into one
    // key. Polling "Following" through the stream "list" gives "Following", a line break and
    // "list".
    return fmt::format("{}\n{}", id, stream);
}

// Takes the page by value so that the posts and the cursor can be moved out of it. Callers hand
// over a page they no longer need.
ListOutput list_output(feed::FeedPage page) { return {std::move(page.feed), std::move(page.cursor)}; }

// A feed-like query whose answer is the page as it stands.
template <typename Call>
Client::ListStream plain_feed(std::optional<std::string> cursor, Call call) {
    // The closure is run again for each page, with the cursor to continue from, so call must be
    // reusable and must not give away what it captured. The coroutine reads call from the closure
    // and not from its own frame, so the closure has to live as long as a page is awaited.
    return cursed::cursed_cursor<ListOutput>(
        std::move(cursor), [call = std::move(call)](std::optional<std::string> cursor) -> awaitable<Step<ListOutput>> {
            auto page = co_await call(std::move(cursor));
            // A failed request becomes a failed step: the reader gets no page from next() and
            // finds the error through failure().
            if (!page) co_return std::unexpected(std::move(page.error()));
            co_return list_output(std::move(*page));
        });
}

}  // namespace

// The closure holds its own copy of service and not a pointer to this Client. The other streams
// here do the same.
Client::ListStream Client::get_timeline(std::optional<std::string> cursor) const {
    return plain_feed(std::move(cursor), [agent = service](std::optional<std::string> cursor) {
        return atproto::get_timeline(*agent, {.algorithm = {}, .limit = 100, .cursor = std::move(cursor)});
    });
}

// The home timeline reduced to the posts that keeps_mutual accepts. It can't use plain_feed,
// because it needs the own DID before the request and filters the answer after it.
Client::ListStream Client::get_mutual_timeline(std::optional<std::string> cursor) const {
    return cursed::cursed_cursor<ListOutput>(
        std::move(cursor), [agent = service](std::optional<std::string> cursor) -> awaitable<Step<ListOutput>> {
            auto own_did = agent->did();
            if (!own_did) {
                logging::error(target, "logged out");
                // An empty step ends the stream without an error. The DID is read anew for each
                // page, so a log-out between two pages takes effect here.
                co_return std::nullopt;
            }
            feed::GetTimeline request{.algorithm = {}, .limit = 100, .cursor = std::move(cursor)};
            auto page = co_await atproto::get_timeline(*agent, std::move(request));
            if (!page) co_return std::unexpected(std::move(page.error()));
            // The filter runs after the fetch, so the page can be much shorter than the limit, or
            // empty, while its cursor is still good. If 3 of 100 posts pass, those 3 go out with
            // the cursor that follows all 100. An empty page is therefore not the end of the
            // timeline.
            std::erase_if(page->feed, [&](const feed::FeedViewPost& item) { return !keeps_mutual(item, own_did); });
            co_return list_output(std::move(*page));
        });
}

// The actor is always the signed-in user, so this gives the user's own posts; the filter chooses
// which kinds are included.
Client::ListStream Client::get_actor_feed(std::string filter, std::optional<std::string> cursor) const {
    return cursed::cursed_cursor<ListOutput>(std::move(cursor),
                                             [agent = service, filter = std::move(filter)](
                                                 std::optional<std::string> cursor) -> awaitable<Step<ListOutput>> {
                                                 auto own_did = agent->did();
                                                 if (!own_did) {
                                                     logging::error(target, "logged out");
                                                     co_return std::nullopt;
                                                 }
                                                 // The DID may be moved since it is read again for
                                                 // each page, but the filter is copied because the
                                                 // closure needs it for the next one.
                                                 feed::GetAuthorFeed request{.actor = std::move(*own_did),
                                                                             .limit = 40,
                                                                             .cursor = std::move(cursor),
                                                                             .filter = filter,
                                                                             .include_pins = false};
                                                 auto page =
                                                     co_await atproto::get_author_feed(*agent, std::move(request));
                                                 if (!page) co_return std::unexpected(std::move(page.error()));
                                                 co_return list_output(std::move(*page));
                                             });
}

Client::ListStream Client::get_feed(std::string feed, std::optional<std::string> cursor) const {
    return plain_feed(std::move(cursor), [agent = service, feed = std::move(feed)](std::optional<std::string> cursor) {
        // The feed's id is copied into each request, as one closure serves all the pages.
        return atproto::get_feed(*agent, {.feed = feed, .limit = 100, .cursor = std::move(cursor)});
    });
}

Client::ListStream Client::get_list_feed(std::string list, std::optional<std::string> cursor) const {
    return plain_feed(std::move(cursor), [agent = service, list = std::move(list)](std::optional<std::string> cursor) {
        // With no limit set, the page size is left to the service.
        return atproto::get_list_feed(*agent, {.list = list, .limit = {}, .cursor = std::move(cursor)});
    });
}

// Streams the messages of one conversation. When only_changed is set, the raw body is compared
// with the last one for this chat before it is decoded, so an unchanged conversation costs a
// request but no decoding.
cursed::BoxedStream<ChatOutput> Client::chat_stream(std::string chat_id, std::optional<std::string> cursor,
                                                    bool only_changed) const {
    // Outside a poll this is null, and the checks on it below then let each body through to be
    // decoded.
    auto bodies = only_changed ? chat_poll_bodies : nullptr;
    return cursed::cursed_cursor<ChatOutput>(
        std::move(cursor),
        [agent = service, settings = settings, bodies = std::move(bodies),
         chat_id = std::move(chat_id)](std::optional<std::string> cursor) -> awaitable<Step<ChatOutput>> {
            convo::GetMessages request{.convo_id = chat_id, .limit = {}, .cursor = std::move(cursor)};
            auto body = co_await bluesky::chat_query_body(*agent, *settings, request);
            // The body is tested first because it may hold an error, which must go on to
            // decode_answer to be reported. An unchanged body ends the stream with no page and no
            // error, and send_chat_messages takes that as nothing to do.
            if (body && bodies && !bodies->changed(chat_id, *body)) co_return std::nullopt;
            auto page = atproto::detail::decode_answer<convo::GetMessagesOutput>(std::move(body));
            if (!page) {
                if (bodies) bodies->forget(chat_id);  // an answer that fails fails again, logged each time
                co_return std::unexpected(std::move(page.error()));
            }
            ChatOutput output{.messages = {}, .cursor = std::move(page->cursor)};
            for (const auto& item : page->messages) {
                // Items that to_chat_message can't turn into a message are skipped, so the output
                // may have fewer entries than the answer.
                if (auto message = bluesky::to_chat_message(chat_id, item)) {
                    output.messages.push_back(std::move(*message));
                }
            }
            co_return output;
        });
}

// Reads up to the given number of pages and sends each as messages for list_id. The result is
// empty on success and otherwise holds the error that kept the first page from arriving. The
// parameters are taken by value since the coroutine is suspended while it waits and must own what
// it uses afterwards.
Client::FirstPage Client::send_stream_messages(MessageTx message_tx, std::string list_id, ListStream stream,
                                               std::size_t pages, bool send_cursor,
                                               std::optional<std::string> poll_key) const {
    const auto own_did = service->did();
    if (!own_did) {
        logging::error(target, "logged out");
        co_return atproto::Error::no_session();
    }
    for (std::size_t page_number = 0; page_number < pages; ++page_number) {
        auto page = co_await stream->next();
        if (!page) {
            // Only the first page's failure is reported. When a later page is missing, earlier
            // ones have already been handled, so the loop just stops and the call counts as a
            // success.
            if (page_number == 0) co_return stream->failure();
            break;
        }
        // The whole page is converted before its first message goes out.
        auto messages = bluesky::to_feed_messages(*own_did, list_id, std::move(page->feed));
        // An account's pages are its own: the key names it.
        if (poll_key && !list_polls->changed(fmt::format("{}\n{}\n{}", *poll_key, page_number, *own_did),
                                             ListPollAnswer{page->cursor, messages})) {
            // Going on instead of stopping matters, because a later page may have changed even if
            // this one hasn't. Each page has its own key, made of the poll key, the page number
            // and the DID, so page 0 and page 1 are compared separately.
            continue;  // nothing new on this page
        }
        // The cursor goes out before the page's messages, and also when the page has none, so the
        // receiver can still ask for what follows a page that was filtered empty.
        if (send_cursor) {
            bluesky::send(message_tx, bluesky::message::NewListCursor{list_id, page->cursor}, "message_tx closed!");
        }
        for (auto& message : messages) {
            bluesky::send(message_tx, bluesky::message::NewListMessage{std::move(message)}, "message_tx closed!");
        }
    }
    co_return std::nullopt;
}

Client::FirstPage Client::timeline_or_list(MessageTx message_tx, std::string list_id, std::optional<std::string> cursor,
                                           bool send_cursor, bool only_changed) const {
    // "Following" is a name of this client and not a list known to the service, so it is answered
    // from the home timeline. The list id is copied here, as it is still needed for the key and
    // for the sender.
    auto stream = list_id == "Following" ? get_timeline(std::move(cursor)) : get_list_feed(list_id, std::move(cursor));
    // Must be made before the next statement moves list_id away.
    auto key = key_of_poll(only_changed, list_id, "list");
    co_return co_await send_stream_messages(std::move(message_tx), std::move(list_id), std::move(stream), 1,
                                            send_cursor, std::move(key));
}

// The number of pages counts only for "Mutuals"; for another feed, one page is read from each of
// three streams. The result tells only whether the feed itself could be read.
Client::FirstPage Client::fetch_feed_messages(MessageTx message_tx, std::string feed_id,
                                              std::optional<std::string> cursor, std::size_t pages,
                                              bool only_changed) const {
    if (feed_id == "Mutuals") {
        auto stream = get_mutual_timeline(std::move(cursor));
        auto key = key_of_poll(only_changed, feed_id, "mutuals");
        co_return co_await send_stream_messages(std::move(message_tx), std::move(feed_id), std::move(stream), pages,
                                                true, std::move(key));
    }
    // The feed's page, then the user's own posts and replies mixed into it.
    // Named: g++ 12 mishandles temporaries inside co_await expressions.
    auto generator = get_feed(feed_id, cursor);
    // The three streams share one feed id, so each adds its own name to the key. With a common key
    // they would be compared with each other's pages and look changed on each poll.
    auto generator_key = key_of_poll(only_changed, feed_id, "feed");
    // The failure is kept and not returned at once, so the user's own posts are still sent when
    // the feed can't be read.
    auto failed =
        co_await send_stream_messages(message_tx, feed_id, std::move(generator), 1, true, std::move(generator_key));
    std::string threads_filter = "posts_and_author_threads";
    std::string replies_filter = "posts_with_replies";
    auto threads = get_actor_feed(threads_filter, cursor);
    auto threads_key = key_of_poll(only_changed, feed_id, threads_filter);
    // The result is dropped on purpose of the return rule above: the user's own posts are an
    // addition, and their failure doesn't make the fetch fail.
    co_await send_stream_messages(message_tx, feed_id, std::move(threads), 1, true, std::move(threads_key));
    auto replies = get_actor_feed(replies_filter, cursor);
    auto replies_key = key_of_poll(only_changed, feed_id, replies_filter);
    co_await send_stream_messages(message_tx, feed_id, std::move(replies), 1, true, std::move(replies_key));
    co_return failed;
}

Client::FirstPage Client::send_chat_messages(MessageTx message_tx, std::string chat_id,
                                             std::optional<std::string> cursor, bool send_cursor,
                                             bool only_changed) const {
    auto stream = chat_stream(chat_id, std::move(cursor), only_changed);
    auto page = co_await stream->next();  // one page only, whatever its cursor; none when unchanged
    // No page can mean a failure or an unchanged body. In the second case there is no error to
    // hand on, and the caller sees a success.
    if (!page) co_return stream->failure();
    // A second check, on the decoded messages, for bodies that differ in something else. The
    // cursor isn't compared, so a new cursor with the same messages sends nothing.
    if (only_changed && !chat_polls->changed(chat_id, page->messages)) co_return std::nullopt;
    if (send_cursor) {
        bluesky::send(message_tx, bluesky::message::NewChatCursor{chat_id, page->cursor}, "message_tx gone!");
    }
    for (auto& message : page->messages) {
        bluesky::send(message_tx, bluesky::message::NewChatMessage{std::move(message)}, "message_tx closed!");
    }
    co_return std::nullopt;
}

awaitable<atproto::Result<convo::ConvoView>> Client::get_convo(std::string chat_id) const {
    convo::GetConvo request{.convo_id = std::move(chat_id)};
    auto answer = co_await bluesky::chat_call(*service, *settings, std::move(request));
    if (!answer) co_return std::unexpected(std::move(answer.error()));
    // The explicit move is needed: a member reached through a local result isn't moved implicitly
    // on return, and the conversation would be copied.
    co_return std::move(answer->convo);
}

}  // namespace quev_client
