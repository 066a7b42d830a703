#include <quev_client/cursed.hpp>

#include <logging/log.hpp>

#include <fmt/format.h>

namespace quev_client {

namespace feed = atproto::lexicon::feed;
namespace convo = atproto::lexicon::convo;

void cursed::log_error(const atproto::Error& error) {
    logging::error("quev_client::cursed", "cursed: error {}", error);
}

std::vector<bluesky::FeedMessage> feed_item_messages(const std::string& account, const std::string& list_id,
                                                     const feed::FeedViewPost& item) {
    std::vector<bluesky::FeedMessage> messages;
    if (auto post = bluesky::FeedMessage::from_post_view(account, list_id, item.post)) {
        if (item.reason) {
            if (const auto* repost = std::get_if<feed::ReasonRepost>(&*item.reason)) post->sort_at = repost->indexed_at;
        }
        messages.push_back(std::move(*post));
    }
    if (item.reply) {
        for (const feed::ReplyPost* related : {&item.reply->parent, &item.reply->root}) {
            const auto* view = std::get_if<feed::PostView>(related);
            if (!view) continue;
            if (auto message = bluesky::FeedMessage::from_post_view(account, list_id, *view)) {
                messages.push_back(std::move(*message));
            }
        }
    }
    return messages;
}

std::optional<bluesky::ChatMessage> chat_message_from_view(const std::string& chat_id, const convo::Message& item) {
    const auto* view = std::get_if<convo::MessageView>(&item);
    if (!view) return std::nullopt;
    return bluesky::ChatMessage{
        .id = view->id,
        .chat_id = chat_id,
        .reply_id = {},
        .reply_root = {},
        .sort_at = view->sent_at,
        .text = view->text,
        .user_id = view->sender.did,
    };
}

namespace {
// Only an author whose viewer state is known can be judged.
bool mutual_or_user(const atproto::lexicon::actor::ProfileViewBasic& author, const std::optional<std::string>& own_did) {
    const auto& viewer = *author.viewer;
    return (viewer.followed_by && viewer.following) || (own_did && author.did == *own_did);
}
}  // namespace

bool keeps_mutual(const feed::FeedViewPost& item, const std::optional<std::string>& own_did) {
    if (item.reply) {
        for (const feed::ReplyPost* related : {&item.reply->root, &item.reply->parent}) {
            const auto* view = std::get_if<feed::PostView>(related);
            if (view && view->author.viewer && !mutual_or_user(view->author, own_did)) return false;
        }
    }
    return item.post.author.viewer && mutual_or_user(item.post.author, own_did);
}

}  // namespace quev_client
