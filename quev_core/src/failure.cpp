#include <quev_core/failure.hpp>

#include <fmt/format.h>

#include <variant>

namespace quev_core::failure {

namespace {

namespace act = quev_client::bluesky::action;

// "Could not sign on: " and the reason, ending with one full stop.
std::string sentence(std::string_view lead, std::string_view reason) {
    std::string text = fmt::format("{}: {}", lead, reason);
    if (!text.ends_with('.') && !text.ends_with('!') && !text.ends_with('?')) text += '.';
    return text;
}

// What a chat window says of an action it sent, before the reason.
std::string_view chat_label(const quev_client::bluesky::Action& action) {
    if (std::holds_alternative<act::NewChatReply>(action) || std::holds_alternative<act::JustPost>(action) ||
        std::holds_alternative<act::Lists>(action)) {
        return "Not sent";
    }
    if (std::holds_alternative<act::LikePost>(action)) return "Not liked";
    if (std::holds_alternative<act::UnLikePost>(action)) return "Not unliked";
    if (std::holds_alternative<act::BlockUser>(action)) return "Not blocked";
    if (std::holds_alternative<act::CreateReport>(action)) return "Not reported";
    return "Not loaded";
}

}  // namespace

std::string_view alert_title(Alert alert) {
    switch (alert) {
        case Alert::SignOn: return "Alert: Sign On";
        case Alert::Chat: return "Alert: Chat";
    }
    return {};
}

Notice of(const quev_client::bluesky::message::ActionFailed& failed) {
    // The Buddy List asked; the conversation's window does not exist yet.
    if (std::holds_alternative<act::NewChat>(failed.action)) {
        return {Alert::Chat, sentence("Could not open the conversation", failed.reason)};
    }
    return {std::nullopt, fmt::format("{}: {}", chat_label(failed.action), failed.reason)};
}

Notice of_sign_on(std::string_view error) { return {Alert::SignOn, sentence("Could not sign on", error)}; }

}  // namespace quev_core::failure
