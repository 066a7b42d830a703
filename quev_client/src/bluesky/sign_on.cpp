// Signing on: a new session for the shared agent, saved as the session file.

#include <quev_client/bluesky/handlers.hpp>

#include <logging/log.hpp>

namespace quev_client::bluesky {

awaitable<void> handle(const Client& client, const MessageTx& message_tx, action::SignOn action) {
    auto session = co_await client.service->create_session(std::move(action.username), std::move(action.password));
    if (!session) {
        // The App logs the failure it receives.
        send(message_tx, message::SignOnFailure{fmt::format("{}", session.error())}, "message_tx closed!");
        co_return;
    }
    // Without a configuration directory the session simply is not kept.
    auto store = co_await Client::new_filestore(client.config_id);
    if (store) {
        if (auto saved = store->save(client.service->config()); !saved) {
            logging::error("quev_client::bluesky", "failed to save config = {}", saved.error());
        }
    }
    send(message_tx, message::SignOnSuccess{session->did}, "message_tx closed!");
}

}  // namespace quev_client::bluesky
