#pragma once
// Paging through the service's list-like queries. A stream asks for a page
// only when its consumer asks for one, follows the cursor of each page, and
// ends after a page without a cursor or at the first failed request (logged
// once here). Dropping a stream early sends nothing more.
//
// A service that answers a cursor it gave before, or pages without end, is
// not followed for ever: a repeated cursor counts as none, and a stream asks
// for at most `max_pages` pages.

#include <quev_client/bluesky/chat_message.hpp>
#include <quev_client/bluesky/feed_message.hpp>

#include <atproto/error.hpp>
#include <atproto/lexicon/convo.hpp>
#include <atproto/lexicon/feed.hpp>

#include <boost/asio/awaitable.hpp>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace quev_client::cursed {

using boost::asio::awaitable;

// One page of a feed-like query.
struct ListOutput {
    std::vector<atproto::lexicon::feed::FeedViewPost> feed;
    std::optional<std::string> cursor;  // of the next, older page; absent on the last
};

// One page of a conversation, already converted.
struct ChatOutput {
    std::vector<bluesky::ChatMessage> messages;
    std::optional<std::string> cursor;
};

// What one request gives: a page or the error; no value when the request was
// not made at all (the request has said why), which ends the stream quietly.
template <typename Page>
using Step = std::optional<atproto::Result<Page>>;

template <typename Page>
using Request = std::function<awaitable<Step<Page>>(std::optional<std::string> cursor)>;

// A stream of pages behind one interface, so any stream fits a sender.
template <typename Page>
class Stream {
public:
    virtual ~Stream() = default;
    // The next page; none once the stream has ended.
    virtual awaitable<std::optional<Page>> next() = 0;
    // The error of the request that ended the stream; none while it runs and
    // after an ending without one.
    const std::optional<atproto::Error>& failure() const { return failure_; }

protected:
    std::optional<atproto::Error> failure_;
};

template <typename Page>
using BoxedStream = std::unique_ptr<Stream<Page>>;

// Writes the stream's one error line.
void log_error(const atproto::Error& error);

// More than any caller reads (a thousand follows, a hundred lists).
inline constexpr std::size_t max_pages = 100;

template <typename Page>
class Cursed final : public Stream<Page> {
public:
    Cursed(std::optional<std::string> cursor, Request<Page> request)
        : request_(std::move(request)), cursor_(std::move(cursor)) {}

    awaitable<std::optional<Page>> next() override {
        // Every page but the first needs a cursor to go on.
        if (ended_ || (pages_ > 0 && !cursor_) || pages_ == max_pages) {
            ended_ = true;
            co_return std::nullopt;
        }
        ++pages_;
        if (cursor_) seen_.insert(*cursor_);
        auto step = co_await request_(cursor_);
        if (!step) {
            ended_ = true;
            co_return std::nullopt;
        }
        if (!*step) {
            log_error(step->error());
            this->failure_ = step->error();
            ended_ = true;
            co_return std::nullopt;
        }
        cursor_ = (*step)->cursor;
        if (cursor_ && seen_.contains(*cursor_)) cursor_.reset();
        co_return std::move(**step);
    }

private:
    Request<Page> request_;
    std::optional<std::string> cursor_;
    std::unordered_set<std::string> seen_;  // every cursor sent
    std::size_t pages_ = 0;                 // requests made
    bool ended_ = false;
};

// The first request goes without a cursor.
template <typename Page>
BoxedStream<Page> cursed(Request<Page> request) {
    return std::make_unique<Cursed<Page>>(std::nullopt, std::move(request));
}

// The first request goes with `cursor` (none: without).
template <typename Page>
BoxedStream<Page> cursed_cursor(std::optional<std::string> cursor, Request<Page> request) {
    return std::make_unique<Cursed<Page>>(std::move(cursor), std::move(request));
}

// Requests that are always made: the service's answer is the step.
template <typename Page, typename Call>
Request<Page> always(Call call) {
    return [call = std::move(call)](std::optional<std::string> cursor) -> awaitable<Step<Page>> {
        auto page = co_await call(std::move(cursor));
        co_return Step<Page>(std::move(page));
    };
}

}  // namespace quev_client::cursed

namespace quev_client {

// Whether the home timeline's mutual view keeps an item: its author, and
// the authors of a reply's root and parent when they are known, follow and
// are followed by the user, or are the user.
bool keeps_mutual(const atproto::lexicon::feed::FeedViewPost& item, const std::optional<std::string>& own_did);

}  // namespace quev_client
