#include <quev_core/chat/helpers.hpp>
#include <quev_core/windows/chat.hpp>

#include <algorithm>

namespace quev_core::chat {

namespace bluesky = quev_client::bluesky;
namespace act = quev_client::bluesky::action;
namespace app = quev_core::message;
namespace result = quev_client::bluesky::message;

namespace {

template <class... Fs>
struct Overloaded : Fs... {
    using Fs::operator()...;
};

Task send(bluesky::Action a) { return Task::done(action(std::move(a))); }

// Sends the action of the kind's sort (conversation, feed or list) for its id.
template <class ForChat, class ForFeed, class ForList>
Task send_for(const ChatKind& kind) {
    switch (kind.tag) {
        case ChatKind::Tag::Chat: return send(ForChat{kind.id});
        case ChatKind::Tag::Feed: return send(ForFeed{kind.id});
        case ChatKind::Tag::List: return send(ForList{kind.id});
    }
    return Task::none();
}

// Snaps the log to `y`, keeping its horizontal offset.
Task snap(const Log& log, float y) {
    return ui::widget::snap_to<AppMessage>(ui::widget::Id(log.kind().cmp_key()),
                                           {log.offset().x, std::clamp(y, 0.0f, 1.0f)});
}

}  // namespace

Window::Window(ChatKind kind, std::string account, std::string title, ui::Theme theme, SharedBuddiesCell buddies)
    : FocusTrackingWindow(true),
      kind_(kind),
      log_(std::move(kind), account, std::move(buddies)),
      theme_(std::move(theme)),
      account_(std::move(account)),
      title_(std::move(title)) {}

Task Window::on_open(ui::window::Id id) {
    id_ = id;
    return send_for<act::WatchChat, act::WatchFeed, act::WatchList>(kind_);
}

Task Window::on_close() { return send_for<act::UnWatchChat, act::UnWatchFeed, act::UnWatchList>(kind_); }

Task Window::update(AppMessage message) {
    const std::size_t rows_before = log_.row_count();
    Task first = update_log(message);
    Task second = update_window(message);
    // A row added by this message: a conversation asks for the user's attention.
    if (kind_.is_chat() && id_ && log_.row_count() > rows_before &&
        std::holds_alternative<app::Client>(message.variant())) {
        second = Task::batch(std::move(second), ui::window::request_user_attention<AppMessage>(
                                                    *id_, ui::window::UserAttention::Informational));
    }
    return Task::batch(std::move(second), std::move(first));
}

Task Window::file(ChatRow row) {
    const float y = log_.offset().y;
    if (!log_.find(row.id)) {
        row.row_id = log_.next_row_id(row.id);
        row.account = account_;
        log_.insert(std::move(row));
        log_.update_rows();
    }
    return log_.maybe_scroll(y);
}

Task Window::update_log(const AppMessage& message) {
    if (const auto* chat = std::get_if<app::Chat>(&message.variant())) {
        if (chat->kind != kind_) return Task::none();
        return std::visit(Overloaded{
                              [&](const message::DeselectRow&) {
                                  log_.select(std::nullopt);
                                  return Task::none();
                              },
                              [&](const message::SelectRow& m) {
                                  log_.select(m.row);
                                  return Task::none();
                              },
                              [&](const message::HoverRow& m) {
                                  log_.hover(m.row);
                                  return Task::none();
                              },
                              [&](const message::UnHover& m) {
                                  log_.unhover(m.row);
                                  return Task::none();
                              },
                              [&](const message::ScrollButtonDown&) { return snap(log_, log_.offset().y + 0.05f); },
                              [&](const message::ScrollButtonUp&) { return snap(log_, log_.offset().y - 0.05f); },
                              [&](const message::VerticalScrolled& m) { return snap(log_, 1.0f - m.value); },
                              [&](const message::Scrolled& m) {
                                  const auto offset = m.viewport.relative_offset();
                                  log_.scrolled_to({offset.x, offset.y});
                                  return Task::none();
                              },
                              [](const auto&) { return Task::none(); },
                          },
                          chat->message);
    }
    const auto* client = std::get_if<app::Client>(&message.variant());
    if (!client) return Task::none();
    return std::visit(Overloaded{
                          [&](const result::ChatUpdated& m) {
                              if (kind_.is_chat() && m.chat.id == kind_.id) log_.fill_member_names(m.chat.members);
                              return Task::none();
                          },
                          [&](const result::NewChatCursor& m) {
                              if (kind_.is_chat() && m.chat_id == kind_.id) log_.maybe_update_cursor(m.cursor);
                              return Task::none();
                          },
                          [&](const result::NewListCursor& m) {
                              if (!kind_.is_chat() && m.list_id == kind_.id) log_.maybe_update_cursor(m.cursor);
                              return Task::none();
                          },
                          [&](const result::NewChatMessage& m) {
                              if (!kind_.is_chat() || m.message.chat_id != kind_.id) return Task::none();
                              ChatRow row = ChatRow::from(m.message);
                              if (const auto* name = log_.member_name(row.user_id)) row.author_name = *name;
                              return file(std::move(row));
                          },
                          [&](const result::NewListMessage& m) {
                              if (kind_.is_chat() || m.message.list_id != kind_.id) return Task::none();
                              return file(ChatRow::from(m.message));
                          },
                          [&](const result::PostLiked& m) {
                              if (const auto id = log_.find(m.post_id)) {
                                  if (auto* row = log_.row(*id)) {
                                      row->liked = m.like_id;
                                      log_.update_rows();
                                  }
                              }
                              return Task::none();
                          },
                          [&](const result::PostUnLiked& m) {
                              if (const auto id = log_.find(m.post_id)) {
                                  if (auto* row = log_.row(*id)) {
                                      row->liked.reset();
                                      log_.update_rows();
                                  }
                              }
                              return Task::none();
                          },
                          [&](const result::UserBlocked& m) {
                              log_.remove_author(m.did);
                              return Task::none();
                          },
                          [](const auto&) { return Task::none(); },
                      },
                      *client->message);
}

Task Window::update_window(const AppMessage& message) {
    if (const auto* chat = std::get_if<app::Chat>(&message.variant())) {
        if (chat->kind != kind_) return Task::none();
        return std::visit(
            Overloaded{
                [&](const message::DeselectRow&) {
                    replying_to_.reset();
                    return Task::none();
                },
                [&](const message::SelectRow&) {
                    replying_to_.reset();
                    return Task::none();
                },
                [&](const message::Editor& m) {
                    editor_.perform(m.action);
                    return Task::none();
                },
                [&](const message::ReplyingTo& m) {
                    replying_to_ = m.row;
                    return Task::none();
                },
                [&](const message::SendMessage& m) {
                    if (kind_.is_chat()) return send(act::NewChatReply{kind_.id, m.text});
                    const ChatRow* parent = m.reply_id ? log_.row(*m.reply_id) : nullptr;
                    if (!parent) return send(act::JustPost{kind_.id, m.text});
                    return send(act::Lists{kind_.id, bluesky::lists_action::ReplyToPost{
                                                         m.text, parent->id, parent->root.value_or(parent->id)}});
                },
                [](const auto&) { return Task::none(); },
            },
            chat->message);
    }
    const auto* client = std::get_if<app::Client>(&message.variant());
    if (!client) return Task::none();
    return std::visit(Overloaded{
                          [&](const result::ChatUpdated& m) {
                              if (!kind_.is_chat() || m.chat.id != kind_.id) return Task::none();
                              title_ = title_for_chat(account_, m.chat.members) + "'s Chat";
                              if (m.chat.unread_count > 0 && focused_) return send(act::MarkRead{m.chat.id, ""});
                              return Task::none();
                          },
                          [&](const result::NewChatMessage& m) {
                              if (kind_.is_chat() && m.message.chat_id == kind_.id && !other_party_ &&
                                  m.message.user_id != account_) {
                                  other_party_ = m.message.user_id;
                              }
                              return Task::none();
                          },
                          [&](const result::JustPostSuccess& m) {
                              if (kind_.is_chat() || m.id != kind_.id) return Task::none();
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
                          [](const auto&) { return Task::none(); },
                      },
                      *client->message);
}

}  // namespace quev_core::chat
