/*
 * Logs service errors and decides whether a feed item belongs in a feed of mutual follows and the
 * user's own posts.
 */
#include <quev_client/cursed.hpp>

#include <logging/log.hpp>

#include <fmt/format.h>

namespace quev_client {

namespace feed = atproto::lexicon::feed;

void cursed::log_error(const atproto::Error& error) {
    logging::error("quev_client::cursed", "cursed: error {:?}", error);
}

namespace {
// Only an author whose viewer state is known can be judged.
bool mutual_or_user(const atproto::lexicon::actor::ProfileViewBasic& author,
                    const std::optional<std::string>& own_did) {
    const auto& viewer = *author.viewer;
    return (viewer.followed_by && viewer.following) || (own_did && author.did == *own_did);
}
}  // namespace

// The two checks treat missing viewer state in opposite ways: a root or parent without it, or that
// is no PostView, is passed over, while an item whose own author lacks it is dropped.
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
