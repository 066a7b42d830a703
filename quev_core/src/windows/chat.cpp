/*
 * Runs the window of one conversation, feed or list. Opening it starts a watch and closing it ends
 * that watch, with the action picked by kind_'s tag. User input arrives as Chat messages and
 * changes the selection, editor or scroll position, or sends an action. Results arrive as Client
 * messages, and incoming records pass through file, which keeps one row per id. A failed action of
 * this window sets failure_, which stays until the user selects, edits, replies or sends.
 */
#include <quev_core/chat/helpers.hpp>
#include <quev_core/failure.hpp>
#include <quev_core/windows/chat.hpp>

#include <type_traits>

namespace quev_core::chat {

namespace bluesky = quev_client::bluesky;
namespace act = quev_client::bluesky::action;
namespace app = quev_core::message;
namespace result = quev_client::bluesky::message;

namespace {

// Merges several lambdas into one callable for std::visit. The using line puts their call
// operators in one overload set. A lambda that names the exact type wins over the generic const
// auto& one, which therefore acts as the default.
template <class... Fs>
struct Overloaded : Fs... {
    using Fs::operator()...;
};

// Turns a client action into a finished task carrying one message.
Task send(bluesky::Action a) { return Task::done(action(std::move(a))); }

// Sends the action of the kind's sort (conversation, feed or list) for its id.
template <class ForChat, class ForFeed, class ForList>
Task send_for(const ChatKind& kind) {
    // There is no default label, so a compiler that warns about unhandled enumerators can point at
    // a new tag. The return below covers a value outside the enum.
    switch (kind.tag) {
        case ChatKind::Tag::Chat: return send(ForChat{kind.id});
        case ChatKind::Tag::Feed: return send(ForFeed{kind.id});
        case ChatKind::Tag::List: return send(ForList{kind.id});
    }
    return Task::none();
}

}  // namespace

// kind and account are copied first and moved at their last use. Members are initialised in the
// order the class declares them, not in the order written here, so kind_ must stay declared before
// log_, and log_ before account_; otherwise a member could be built from a moved-from value.
Window::Window(ChatKind kind, std::string account, std::string title, ui::Theme theme, SharedBuddiesCell buddies)
    : FocusTrackingWindow(true),
      kind_(kind),
      log_(std::move(kind), account, std::move(buddies)),
      theme_(std::move(theme)),
      account_(std::move(account)),
      title_(std::move(title)) {}

// The id is kept because the attention request for a new message needs it, and update_client sends
// none while it is unset.
Task Window::on_open(ui::window::Id id) {
    id_ = id;
    return send_for<act::WatchChat, act::WatchFeed, act::WatchList>(kind_);
}

// The template arguments are matched by position to conversation, feed and list, so their order
// must agree with on_open.
Task Window::on_close() { return send_for<act::UnWatchChat, act::UnWatchFeed, act::UnWatchList>(kind_); }

// A Chat message names the kind it is meant for, and a window of another kind ignores it. Client
// results have no such common field, so update_client filters them case by case.
Task Window::update(AppMessage message) {
    if (const auto* chat = std::get_if<app::Chat>(&message.variant())) {
        if (chat->kind != kind_) return Task::none();
        return update_chat(chat->message);
    }
    if (const auto* client = std::get_if<app::Client>(&message.variant())) return update_client(*client->message);
    return Task::none();
}

// Adds a record at most once. If its id is already in the log, a FeedMessage refreshes the
// existing row and any other record changes nothing. convert is called only for a new record, so
// no row is built in vain.
template <class Record, class Convert>
Task Window::file(const Record& record, Convert convert) {
    // Read before the log changes, so that maybe_scroll gets the position from before the insert.
    const float y = log_view_.offset().y;
    if (log_.find(record.id)) {
        // Decided at compile time, so refresh need not accept the conversation's record type.
        if constexpr (std::is_same_v<Record, bluesky::FeedMessage>) log_.refresh(record);
    } else {
        ChatRow row = convert();
        // The row's own id and account must be set before insert, which takes the row away;
        // update_rows comes last so that it covers the new row.
        row.row_id = log_.next_row_id(row.id);
        row.account = account_;
        log_.insert(std::move(row));
        log_.update_rows();
    }
    return log_view_.maybe_scroll(kind_, y);
}

// Decides whether a failed action concerns this window. Actions on a conversation, feed or list
// are matched by sort and id, those on a post by whether the log holds its row, and a block by the
// other party or an author in the log. Two windows holding the same post can therefore both answer
// yes. An action not listed, such as MarkRead, gives false, so its failure is not shown here.
bool Window::sent(const bluesky::Action& action) const {
    // With chat false this accepts feeds and lists alike, because JustPost and Lists are sent from
    // both.
    const auto mine = [&](const std::string& id, bool chat) { return kind_.is_chat() == chat && id == kind_.id; };
    const auto held = [&](const std::string& id) { return log_.row(id) != nullptr; };
    return std::visit(Overloaded{
                          [&](const act::NewChatReply& a) { return mine(a.chat_id, true); },
                          [&](const act::FetchChat& a) { return mine(a.chat_id, true); },
                          [&](const act::WatchChat& a) { return mine(a.chat_id, true); },
                          [&](const act::JustPost& a) { return mine(a.id, false); },
                          [&](const act::Lists& a) { return mine(a.list_id, false); },
                          [&](const act::FetchFeed& a) { return kind_.is_feed() && a.feed_id == kind_.id; },
                          [&](const act::WatchFeed& a) { return kind_.is_feed() && a.feed_id == kind_.id; },
                          [&](const act::FetchList& a) { return kind_.is_list() && a.list_id == kind_.id; },
                          [&](const act::WatchList& a) { return kind_.is_list() && a.list_id == kind_.id; },
                          [&](const act::LikePost& a) { return held(a.uri); },
                          [&](const act::UnLikePost& a) { return held(a.post_id); },
                          [&](const act::CreateReport& a) { return held(a.uri); },
                          [&](const act::BlockUser& a) { return a.did == other_party_ || log_.has_author(a.did); },
                          [](const auto&) { return false; },
                      },
                      action);
}

// The scroll cases only ask for a snap; log_view_ is told the new offset when Scrolled arrives.
// The bar counts from the bottom, so a value of 0.75 becomes 0.25.
Task Window::update_chat(const Message& message) {
    return std::visit(
        Overloaded{
            [&](const message::DeselectRow&) {
                log_view_.select(log_, std::nullopt);
                replying_to_.reset();
                failure_.reset();
                return Task::none();
            },
            [&](const message::SelectRow& m) {
                // A new selection drops the reply target, so a reply begun on one row does not
                // carry over to another.
                log_view_.select(log_, m.row);
                replying_to_.reset();
                failure_.reset();
                return Task::none();
            },
            [&](const message::HoverRow& m) {
                log_view_.hover(log_, m.row);
                return Task::none();
            },
            [&](const message::UnHover& m) {
                log_view_.unhover(m.row);
                return Task::none();
            },
            [&](const message::ScrollButtonDown&) { return log_view_.snap(kind_, log_view_.offset().y + 0.05f); },
            [&](const message::ScrollButtonUp&) { return log_view_.snap(kind_, log_view_.offset().y - 0.05f); },
            [&](const message::VerticalScrolled& m) { return log_view_.snap(kind_, 1.0f - m.value); },
            [&](const message::Scrolled& m) {
                const auto offset = m.viewport.relative_offset();
                log_view_.scrolled_to({offset.x, offset.y});
                return Task::none();
            },
            [&](const message::Editor& m) {
                // Any editor action clears the failure, not only one that changes the text.
                editor_.perform(m.action);
                failure_.reset();
                return Task::none();
            },
            [&](const message::ReplyingTo& m) {
                replying_to_ = m.row;
                failure_.reset();
                return Task::none();
            },
            [&](const message::SendMessage& m) {
                // The editor is not emptied here but on the success result, so the text survives a
                // failed send.
                failure_.reset();
                if (kind_.is_chat()) return send(act::NewChatReply{kind_.id, m.text});
                // Without a reply_id, or when its row is no longer in the log, the text goes out
                // as a new post. A parent with a root passes that root on, and one without is the
                // root itself: replying to B under root A gives parent B and root A, while
                // replying to A gives A for both.
                const ChatRow* parent = m.reply_id ? log_.row(*m.reply_id) : nullptr;
                if (!parent) return send(act::JustPost{kind_.id, m.text});
                return send(act::Lists{kind_.id, bluesky::lists_action::ReplyToPost{
                                                     m.text, parent->id, parent->root.value_or(parent->id)}});
            },
        },
        message);
}

// Most cases first check that the result names this window's id. Likes, unlikes and blocks name
// only a post or an author, so they go straight to log_.
Task Window::update_client(const bluesky::Message& client) {
    return std::visit(Overloaded{
                          [&](const result::ChatUpdated& m) {
                              if (!kind_.is_chat() || m.chat.id != kind_.id) return Task::none();
                              log_.fill_member_names(m.chat.members);
                              title_ = title_for_chat(account_, m.chat.members) + "'s Chat";
                              // Only a focused window marks the chat as read, and only when
                              // something is unread.
                              if (m.chat.unread_count > 0 && focused_) return send(act::MarkRead{m.chat.id, ""});
                              return Task::none();
                          },
                          [&](const result::NewChatCursor& m) {
                              if (kind_.is_chat() && m.chat_id == kind_.id) log_.maybe_update_cursor(m.cursor);
                              return Task::none();
                          },
                          [&](const result::NewListCursor& m) {
                              // Feeds use this result too, so only conversations are ruled out.
                              if (!kind_.is_chat() && m.list_id == kind_.id) log_.maybe_update_cursor(m.cursor);
                              return Task::none();
                          },
                          [&](const result::NewChatMessage& m) {
                              if (!kind_.is_chat() || m.message.chat_id != kind_.id) return Task::none();
                              // The first sender other than the account becomes the other party,
                              // whom the block button acts on. Later senders do not replace it.
                              if (!other_party_ && m.message.user_id != account_) other_party_ = m.message.user_id;
                              // file returns only a task, so comparing the row count before and
                              // after shows whether the message was new or a repeat.
                              const std::size_t rows_before = log_.row_count();
                              Task scroll = file(m.message, [&] {
                                  ChatRow row = ChatRow::from(m.message);
                                  // Names are filled in from ChatUpdated; for a sender without one
                                  // the row keeps what from() gave it.
                                  if (const auto* name = log_.member_name(row.user_id)) row.author_name = *name;
                                  return row;
                              });
                              // A new row, whoever sent it, asks for the user's attention.
                              if (!id_ || log_.row_count() == rows_before) return scroll;
                              return Task::batch(ui::window::request_user_attention<AppMessage>(
                                                     *id_, ui::window::UserAttention::Informational),
                                                 std::move(scroll));
                          },
                          [&](const result::NewListMessage& m) {
                              if (kind_.is_chat() || m.message.list_id != kind_.id) return Task::none();
                              return file(m.message, [&] { return ChatRow::from(m.message); });
                          },
                          [&](const result::PostLiked& m) {
                              // The like's id is stored in the row because UnLikePost needs it
                              // later.
                              log_.set_liked(m.post_id, m.like_id);
                              return Task::none();
                          },
                          [&](const result::PostUnLiked& m) {
                              log_.set_liked(m.post_id, std::nullopt);
                              return Task::none();
                          },
                          [&](const result::UserBlocked& m) {
                              log_.remove_author(m.did);
                              return Task::none();
                          },
                          [&](const result::JustPostSuccess& m) {
                              if (kind_.is_chat() || m.id != kind_.id) return Task::none();
                              // The post went through, so the text and reply target can go. The
                              // fetch that follows asks for what is new in the feed or list.
                              editor_ = ui::text_editor::Content();
                              replying_to_.reset();
                              if (kind_.is_feed()) return send(act::FetchNewFeedMessages{kind_.id});
                              return send(act::FetchNewListMessages{kind_.id});
                          },
                          [&](const result::NewChatReplySuccess& m) {
                              if (!kind_.is_chat() || m.chat_id != kind_.id) return Task::none();
                              editor_ = ui::text_editor::Content();
                              return send(act::MarkRead{m.chat_id, ""});
                          },
                          [&](const result::ActionFailed& m) {
                              // Shown once, in words; what the editor holds stays.
                              if (!sent(m.action)) return Task::none();
                              failure::Notice notice = failure::of(m);
                              // A notice with an alert is meant for a dialog, so only one without
                              // goes into the window's own failure line.
                              if (!notice.alert) failure_ = std::move(notice.text);
                              return Task::none();
                          },
                          [](const auto&) { return Task::none(); },
                      },
                      client);
}

}  // namespace quev_core::chat
