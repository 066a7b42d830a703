// Signing on: a new session for the shared agent, saved as the session file.

#include <quev_client/bluesky/handlers.hpp>

#include "../session_file.hpp"

#include <logging/log.hpp>

namespace quev_client::bluesky {

awaitable<void> handle(const Client& client, const MessageTx& message_tx, action::SignOn action) {
    auto session = co_await client.service->create_session(std::move(action.username), std::move(action.password));
    if (!session) {
        // The App logs the failure it receives and shows it: the service's own
        // words for a refused sign-on, the transport's reason when it was not
        // reached (which the log needs whole).
        send(message_tx, message::SignOnFailure{fmt::format("{}", session.error())}, "message_tx closed!");
        co_return;
    }
    // Without a configuration directory the session simply is not kept.
    if (auto store = co_await Client::new_filestore(client.config_id)) {
        co_await save_session(client.config_id, client.service->config());
    }
    send(message_tx, message::SignOnSuccess{session->did}, "message_tx closed!");
}

}  // namespace quev_client::bluesky
