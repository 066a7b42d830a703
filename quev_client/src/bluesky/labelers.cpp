// The moderation service's labeler description, for the user interface.

#include <quev_client/bluesky/conversions.hpp>
#include <quev_client/bluesky/handlers.hpp>

#include <atproto/calls.hpp>
#include <logging/log.hpp>

#include <utility>
#include <variant>

namespace quev_client::bluesky {

// Looks up the configured moderation service and sends one NewLabeler for each detailed view in
// the answer. Failures are logged and end the handler, so the interface gets no message about
// them.
awaitable<void> handle(const Client& client, const MessageTx& message_tx, action::GetLabelers) {
    // The setting holds either a DID or the error that explains its absence, so it must be checked
    // before it is used.
    const auto& moderation_did = client.settings->moderation_service_did;
    if (!moderation_did) {
        logging::error("quev_client::bluesky", "GetLabelers {}", moderation_did.error());
        co_return;
    }
    // Asks for detailed views, since the loop below passes over the other kind.
    atproto::lexicon::labeler::GetServices request{.dids = {*moderation_did}, .detailed = true};
    const auto services = co_await atproto::get_services(*client.service, std::move(request));
    if (!services) {
        logging::error("quev_client::bluesky", "GetLabelers {}", services.error());
        co_return;
    }
    for (const auto& view : services->views) {
        // Plain views carry no label definitions: nothing to show.
        if (const auto* detailed = std::get_if<atproto::lexicon::labeler::LabelerViewDetailed>(&view)) {
            send(message_tx, message::NewLabeler{to_labeler(*detailed)}, "logged out!");
        }
    }
}

}  // namespace quev_client::bluesky
