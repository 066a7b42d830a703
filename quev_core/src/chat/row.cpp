/*
 * Builds chat rows from the client's chat messages and feed posts; row_id and account are not
 * filled in here, though Log reads both.
 */
#include <quev_core/chat/helpers.hpp>
#include <quev_core/chat/row.hpp>

namespace quev_core::chat {

ChatRow ChatRow::from(const quev_client::bluesky::ChatMessage& message) {
    ChatRow row;
    row.user_id = message.user_id;
    row.id = message.id;
    row.text = message.text;
    row.time = message.sort_at;
    return row;
}

ChatRow ChatRow::from(const quev_client::bluesky::FeedMessage& post) {
    ChatRow row;
    row.stats = post.stats;
    row.user_id = post.user.id;
    row.id = post.id;
    row.text = post.text;
    row.author_name = user_name(post.user);
    row.cid = post.cid;
    row.liked = post.liked;
    // Without reply_to, parent and root stay unset, and Log::insert lists the row under no other
    // post.
    if (post.reply_to) {
        row.parent = post.reply_to->parent;
        row.root = post.reply_to->root;
    }
    row.time = post.sort_at;
    return row;
}

}  // namespace quev_core::chat
