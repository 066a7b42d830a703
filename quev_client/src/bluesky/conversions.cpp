// Records made from the service's views.

#include <quev_client/bluesky/buddy.hpp>
#include <quev_client/bluesky/chat.hpp>
#include <quev_client/bluesky/feed_message.hpp>

namespace quev_client::bluesky {

namespace convo = atproto::lexicon::convo;

buddy::User buddy::User::from_profile(const atproto::lexicon::actor::ProfileViewBasic& profile) {
    return {profile.did, profile.handle, profile.display_name};
}

std::expected<Chat, std::string> chat::Chat::from_view(const convo::ConvoView& view) {
    if (view.unread_count < 0) return std::unexpected(std::string("How unread can you be?"));
    Chat chat{.id = view.id, .members = {}, .sort_at = Datetime::now(),
              .unread_count = static_cast<std::uint64_t>(view.unread_count)};
    chat.members.reserve(view.members.size());
    for (const auto& member : view.members) chat.members.push_back(User::from_profile(member));
    // A deleted message's own time is not used.
    if (view.last_message) {
        if (const auto* last = std::get_if<convo::MessageView>(&*view.last_message)) chat.sort_at = last->sent_at;
    }
    return chat;
}

std::optional<FeedMessage> feed_message::FeedMessage::from_post_view(const std::string& account,
                                                                    const std::string& list_id,
                                                                    const atproto::lexicon::feed::PostView& post) {
    auto record = post.post_record();
    if (!record) return std::nullopt;
    std::optional<FeedMessageReply> reply_to;
    if (record->reply) reply_to = FeedMessageReply{record->reply->root.uri, record->reply->parent.uri};
    const Datetime sort_at = record->created_at <= post.indexed_at ? record->created_at : post.indexed_at;
    std::optional<std::string> liked;
    if (post.viewer) liked = post.viewer->like;
    return FeedMessage{
        .id = post.uri,
        .cid = post.cid,
        .created_at = record->created_at,
        .list_id = list_id,
        .list = {account, list_id},
        .reply_to = std::move(reply_to),
        .sort_at = sort_at,
        .stats = {post.like_count.value_or(0), post.quote_count.value_or(0), post.reply_count.value_or(0),
                  post.repost_count.value_or(0)},
        .text = std::move(record->text),
        .user = User::from_profile(post.author),
        .liked = std::move(liked),
    };
}

}  // namespace quev_client::bluesky
