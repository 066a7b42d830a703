// Records made from the service's views.

#include <quev_client/bluesky/conversions.hpp>

#include <algorithm>
#include <cctype>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

namespace quev_client::bluesky {

namespace {

namespace actor = atproto::lexicon::actor;
namespace convo = atproto::lexicon::convo;
namespace feed = atproto::lexicon::feed;
namespace graph = atproto::lexicon::graph;
namespace lex_labeler = atproto::lexicon::labeler;

using atproto::Error;
using atproto::Result;

// Matches the bare two-letter code in either case, so "en" and "EN" pass while "en-US" does not.
// The casts to unsigned char keep `std::tolower` defined for bytes above 127.
bool is_english(std::string_view lang) {
    return lang.size() == 2 && std::tolower(static_cast<unsigned char>(lang[0])) == 'e' &&
           std::tolower(static_cast<unsigned char>(lang[1])) == 'n';
}

// The English names when there are some, else the first; none without locales.
const lex_labeler::LabelValueStrings* chosen_locale(const std::vector<lex_labeler::LabelValueStrings>& locales) {
    if (locales.empty()) return nullptr;
    const auto english = std::ranges::find_if(locales, [](const auto& l) { return is_english(l.lang); });
    // The result points into `locales`, so it may be used only while that vector lives and is
    // unchanged.
    return english != locales.end() ? &*english : &locales.front();
}

// Any other text, "none" included, gives no value rather than an error, so an unknown setting does
// not cost the whole label definition.
std::optional<Blurs> blurs_of(std::string_view text) {
    if (text == "content") return Blurs::Content;
    if (text == "media") return Blurs::Media;
    return std::nullopt;
}

std::optional<Severity> severity_of(std::string_view text) {
    if (text == "alert") return Severity::Alert;
    if (text == "inform") return Severity::Inform;
    return std::nullopt;
}

// Without a locale the name and description are empty strings, and an absent adult flag counts as
// false.
LabelValue label_value_of(const lex_labeler::LabelValueDefinition& definition) {
    const auto* locale = chosen_locale(definition.locales);
    return LabelValue{
        .adult_only = definition.adult_only.value_or(false),
        .blurs = blurs_of(definition.blurs),
        .id = definition.identifier,
        .description = locale ? locale->description : std::string(),
        .name = locale ? locale->name : std::string(),
        .severity = severity_of(definition.severity),
    };
}

}  // namespace

User to_user(const actor::ProfileViewBasic& profile) { return {profile.did, profile.handle, profile.display_name}; }
// Chosen when `take` below hands over an author as an rvalue; the profile's strings are left
// moved-from.
User to_user(actor::ProfileViewBasic&& profile) {
    return {std::move(profile.did), std::move(profile.handle), std::move(profile.display_name)};
}

Buddy to_buddy(const buddy::List& group, const actor::ProfileView& profile) {
    return Buddy{
        .list = group,
        .mutual = profile.viewer && profile.viewer->followed_by.has_value(),
        .sort_at = Datetime::now(),
        .user = to_user(profile),
    };
}

Result<Chat> to_chat(const convo::ConvoView& view) {
    // Must come before the unsigned cast below, where -1 would turn into 18446744073709551615
    // unread messages.
    if (view.unread_count < 0) return std::unexpected(Error::decode("How unread can you be?"));
    Chat chat{.id = view.id,
              .members = {},
              .sort_at = Datetime::now(),
              .unread_count = static_cast<std::uint64_t>(view.unread_count)};
    chat.members.reserve(view.members.size());
    for (const auto& member : view.members) chat.members.push_back(to_user(member));
    // A deleted message's own time is not used.
    if (view.last_message) {
        // The time of conversion set above stays when there is no last message or it is not a
        // message view, so such a conversation sorts as if active now.
        if (const auto* last = std::get_if<convo::MessageView>(&*view.last_message)) chat.sort_at = last->sent_at;
    }
    return chat;
}

ChatMessage to_chat_message(const std::string& chat_id, const convo::MessageView& view) {
    return ChatMessage{
        .id = view.id,
        .chat_id = chat_id,
        .reply_id = {},
        .reply_root = {},
        .sort_at = view.sent_at,
        .text = view.text,
        .user_id = view.sender.did,
    };
}

// Accepts only the message view among the kinds a conversation item can hold; the others come back
// as a decode error, which leaves the caller to skip or report them.
Result<ChatMessage> to_chat_message(const std::string& chat_id, const convo::Message& item) {
    const auto* view = std::get_if<convo::MessageView>(&item);
    if (!view) return std::unexpected(Error::decode("not a message view"));
    return to_chat_message(chat_id, *view);
}

namespace {

// A post view's message. `View` is `const feed::PostView&`, or
// `feed::PostView` when the view is the caller's to give up: its strings
// then move into the message instead of being copied.
template <typename View>
Result<FeedMessage> feed_message_of(const std::string& account, const std::string& list_id, View&& post) {
    // True for `feed::PostView`, false for `const feed::PostView&`. Callers name `View`
    // explicitly, so this choice does not depend on deduction.
    constexpr bool owned = !std::is_lvalue_reference_v<View> && !std::is_const_v<std::remove_reference_t<View>>;
    // Returns a reference in both cases, an rvalue one when owned and a const one otherwise, so
    // nothing moves until the receiving field is built. Each part of the view may be taken only
    // once.
    const auto take = [](auto& value) -> decltype(auto) {
        if constexpr (owned) {
            return std::move(value);
        } else {
            return std::as_const(value);
        }
    };
    // The record as read along with the view; a view put together by hand has it read now.
    std::optional<feed::PostRecord> read_now;
    // `record` points either into `post` or into `read_now`, which is declared outside the branch
    // below so that the record outlives it and lasts until the message is built.
    auto* record = post.record_read.post ? &*post.record_read.post : nullptr;
    if (!record) {
        auto read = post.post_record();
        if (!read) return std::unexpected(std::move(read.error()));
        record = &read_now.emplace(std::move(*read));
    }
    std::optional<FeedMessageReply> reply_to;
    if (record->reply) reply_to = FeedMessageReply{take(record->reply->root.uri), take(record->reply->parent.uri)};
    // The earlier of the two times wins, because the record's time is the writer's own claim. A
    // post dated 15:00 but indexed at 12:00 sorts at 12:00, so a future date cannot hold it on
    // top; one dated 09:00 keeps 09:00.
    const Datetime sort_at = record->created_at <= post.indexed_at ? record->created_at : post.indexed_at;
    std::optional<std::string> liked;
    // No viewer and a viewer without a like both end up as no value.
    if (post.viewer) liked = take(post.viewer->like);
    return FeedMessage{
        .id = take(post.uri),
        .cid = take(post.cid),
        .created_at = record->created_at,
        .list_id = list_id,
        .list = {account, list_id},
        .reply_to = std::move(reply_to),
        .sort_at = sort_at,
        .stats = {post.like_count.value_or(0), post.quote_count.value_or(0), post.reply_count.value_or(0),
                  post.repost_count.value_or(0)},
        .text = take(record->text),
        .user = to_user(take(post.author)),
        .liked = std::move(liked),
    };
}

// Appends the messages of a feed item. `Item` is `const feed::FeedViewPost&`,
// or `feed::FeedViewPost` when the item is the caller's to give up.
template <typename Item>
void append_messages_of(std::vector<FeedMessage>& out, const std::string& account, const std::string& list_id,
                        Item&& item) {
    using View = std::conditional_t<std::is_lvalue_reference_v<Item>, const feed::PostView&, feed::PostView>;
    // The cast yields a const reference for a borrowed item and an rvalue for an owned one,
    // matching `View`. A post whose record cannot be read is left out, but its reply's posts below
    // are still tried.
    if (auto post = feed_message_of<View>(account, list_id, static_cast<View&&>(item.post))) {
        if (item.reason) {
            // A repost sorts by when it was reposted, so an old post shows up at the time it was
            // shared. Only `sort_at` changes; `created_at` keeps the post's own time.
            if (const auto* repost = std::get_if<feed::ReasonRepost>(&*item.reason)) post->sort_at = repost->indexed_at;
        }
        out.push_back(std::move(*post));
    }
    if (item.reply) {
        // These follow the item's own post, parent before root, and keep their own sort times,
        // since the repost time applies only to the item. Alternatives that are not post views are
        // skipped. When parent and root are the same post it is appended twice, so the result may
        // repeat an id.
        for (auto* related : {&item.reply->parent, &item.reply->root}) {
            auto* view = std::get_if<feed::PostView>(related);
            if (!view) continue;
            if (auto message = feed_message_of<View>(account, list_id, static_cast<View&&>(*view))) {
                out.push_back(std::move(*message));
            }
        }
    }
}

}  // namespace

Result<FeedMessage> to_feed_message(const std::string& account, const std::string& list_id,
                                    const feed::PostView& post) {
    // Borrows the post: its strings are copied and the caller's view stays intact.
    return feed_message_of<const feed::PostView&>(account, list_id, post);
}

// Gives between zero and three messages, and leaves the item unchanged.
std::vector<FeedMessage> to_feed_messages(const std::string& account, const std::string& list_id,
                                          const feed::FeedViewPost& item) {
    std::vector<FeedMessage> messages;
    append_messages_of<const feed::FeedViewPost&>(messages, account, list_id, item);
    return messages;
}

std::vector<FeedMessage> to_feed_messages(const std::string& account, const std::string& list_id,
                                          std::vector<feed::FeedViewPost>&& items) {
    // One allocation: an item gives its post, and its reply's parent and root when they are posts.
    std::size_t most = 0;
    // Counts an upper bound: three items, one of them a reply with both posts present, reserve 1 +
    // 1 + 3 = 5. Posts that turn out unreadable only leave spare room. The count has to finish
    // before the loop below starts moving the items' contents out.
    for (const auto& item : items) {
        ++most;
        if (item.reply) {
            most += std::holds_alternative<feed::PostView>(item.reply->parent) +
                    std::holds_alternative<feed::PostView>(item.reply->root);
        }
    }
    std::vector<FeedMessage> messages;
    messages.reserve(most);
    // Naming the type without a reference selects the moving path. The vector keeps its size, but
    // its items are left moved-from and should not be read afterwards.
    for (auto& item : items) append_messages_of<feed::FeedViewPost>(messages, account, list_id, std::move(item));
    return messages;
}

// The instant comes from the caller, so lists converted with one `now` share the same sort time.
ListFeed to_list_feed(const feed::GeneratorView& view, const Datetime& now) {
    return ListFeed{.id = view.uri, .title = view.display_name, .sort_at = now};
}

ListFeed to_list_feed(const graph::ListView& view, const Datetime& now) {
    return ListFeed{.id = view.uri, .title = view.name, .sort_at = now};
}

Labeler to_labeler(const lex_labeler::LabelerViewDetailed& view) {
    Labeler out{.cid = view.cid, .uri = view.uri, .labels = {}, .label_values = {}};
    for (const auto& label : view.labels) out.labels.push_back(Label{.uri = label.uri, .cid = label.cid});
    for (const auto& definition : view.policies.label_value_definitions) {
        // One entry per definition, in the service's order; repeated identifiers are kept as they
        // come.
        out.label_values.push_back(label_value_of(definition));
    }
    return out;
}

}  // namespace quev_client::bluesky
