#pragma once
// Every conversion from the service's views to the client's records, in one
// shape: a conversion gives the record, and where a view can give none, an
// atproto::Result whose error says why (kind Decode; the callers skip such a
// view, and log the reason where the behaviour asks for it).

#include <quev_client/bluesky/buddy.hpp>
#include <quev_client/bluesky/chat.hpp>
#include <quev_client/bluesky/chat_message.hpp>
#include <quev_client/bluesky/feed_message.hpp>
#include <quev_client/bluesky/labeler.hpp>
#include <quev_client/bluesky/list_feed.hpp>
#include <quev_client/datetime.hpp>

#include <atproto/error.hpp>
#include <atproto/lexicon/actor.hpp>
#include <atproto/lexicon/convo.hpp>
#include <atproto/lexicon/feed.hpp>
#include <atproto/lexicon/graph.hpp>
#include <atproto/lexicon/labeler.hpp>

#include <string>
#include <vector>

namespace quev_client::bluesky {

User to_user(const atproto::lexicon::actor::ProfileViewBasic& profile);
// The same from a profile the caller gives up: its strings move into the user.
User to_user(atproto::lexicon::actor::ProfileViewBasic&& profile);

// A followed account in `group`; mutual when it follows the user back.
Buddy to_buddy(const buddy::List& group, const atproto::lexicon::actor::ProfileView& profile);

// Sorted at its last message's time, or now when that is missing, deleted or
// of an unknown kind. Fails with "How unread can you be?" on a negative
// unread count; the caller logs that and leaves the conversation out.
atproto::Result<Chat> to_chat(const atproto::lexicon::convo::ConvoView& view);

// A message of conversation `chat_id`; the reply fields stay empty.
ChatMessage to_chat_message(const std::string& chat_id, const atproto::lexicon::convo::MessageView& view);
// None for a deleted message or an item of another kind.
atproto::Result<ChatMessage> to_chat_message(const std::string& chat_id, const atproto::lexicon::convo::Message& item);

// One post as shown under `list_id` to the account `account`; none when the
// post's record is not a post record. Sorted at the earlier of its claimed
// creation and its indexing, so a post dated in the future is filed when the
// service saw it.
atproto::Result<FeedMessage> to_feed_message(const std::string& account, const std::string& list_id,
                                             const atproto::lexicon::feed::PostView& post);

// One feed item as records, in the order post, reply parent, reply root;
// each present only when it is a readable post. A repost sorts at the time
// it was reposted.
std::vector<FeedMessage> to_feed_messages(const std::string& account, const std::string& list_id,
                                          const atproto::lexicon::feed::FeedViewPost& item);
// The records of a page's items, in order, from items the caller gives up:
// their strings move into the records instead of being copied.
std::vector<FeedMessage> to_feed_messages(const std::string& account, const std::string& list_id,
                                          std::vector<atproto::lexicon::feed::FeedViewPost>&& items);

// A feed generator, or a list of the user's, as an entry of the buddy list
// sorted at `now`.
ListFeed to_list_feed(const atproto::lexicon::feed::GeneratorView& view, const Datetime& now);
ListFeed to_list_feed(const atproto::lexicon::graph::ListView& view, const Datetime& now);

// The labeler as the user interface shows it.
Labeler to_labeler(const atproto::lexicon::labeler::LabelerViewDetailed& view);

}  // namespace quev_client::bluesky
