#pragma once
// The session stream: the client's one loop. It announces the client with
// Ready, signs on from a resumed session, and then serves one merged input
// forever: actions (each run as a task of its own, log-out aside), results of
// those tasks (passed on), and the 3-second and 30-second ticks.

#include <quev_client/async/channel.hpp>
#include <quev_client/async/clock.hpp>
#include <quev_client/async/interval.hpp>
#include <quev_client/async/wakeup.hpp>
#include <quev_client/bluesky/action.hpp>
#include <quev_client/bluesky/message.hpp>
#include <quev_client/client.hpp>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/strand.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace quev_client {

// How one item of the merged input came in.
namespace async_msg {
struct MapMessage {
    bluesky::BoxedMessage message;
};
struct MapAction {
    bluesky::Action action;
};
struct Every3s {};
struct Every30s {};
}  // namespace async_msg
using AsyncMsg = std::variant<async_msg::MapMessage, async_msg::MapAction, async_msg::Every3s, async_msg::Every30s>;

using ActionRunner = std::function<boost::asio::awaitable<void>(Client, MessageTx, bluesky::Action)>;

struct StreamOptions {
    std::shared_ptr<Clock> clock;                     // the steady clock when empty
    ActionRunner run_action;                          // bluesky::run_handler when empty
    std::optional<Settings> settings = std::nullopt;  // read from the environment when empty
};

class SessionStream {
public:
    SessionStream(SessionStream&&) noexcept = default;
    SessionStream& operator=(SessionStream&&) noexcept = default;

    // The next item; the stream never ends. One call at a time.
    boost::asio::awaitable<bluesky::BoxedMessage> next();

    // The stream's own handle (its agent is replaced at log-out).
    const Client& client() const { return client_; }

private:
    friend struct Client;
    SessionStream(boost::asio::any_io_executor executor, Client client, StreamOptions options,
                  std::pair<ActionTx, Receiver<bluesky::Action>> actions,
                  std::pair<MessageTx, Receiver<bluesky::BoxedMessage>> messages, Interval every_3s,
                  Interval every_30s);

    boost::asio::awaitable<AsyncMsg> next_input();
    std::optional<AsyncMsg> poll_input();
    std::optional<AsyncMsg> poll_channels();
    std::optional<AsyncMsg> poll_timers();
    void queue(std::vector<bluesky::Action> actions) const;
    boost::asio::awaitable<void> log_out();

    enum class Stage { Ready, SignOn, Running };

    boost::asio::any_io_executor executor_;
    // The actions' tasks take turns on the runtime's threads, one running at a
    // time (they mostly wait on the network); between their waits they still
    // run in any order.
    boost::asio::strand<boost::asio::any_io_executor> tasks_;
    Client client_;
    ActionRunner run_action_;
    std::shared_ptr<Clock> clock_;
    ActionTx action_tx_;
    Receiver<bluesky::Action> action_rx_;
    MessageTx message_tx_;
    Receiver<bluesky::BoxedMessage> message_rx_;
    std::shared_ptr<Wakeup> wakeup_;  // raised by both channels and the clock
    Interval every_3s_;
    Interval every_30s_;
    // Which side each pair tries first on its next poll.
    bool channels_first_ = true;
    bool action_first_ = true;
    bool three_first_ = true;
    Stage stage_ = Stage::Ready;
};

}  // namespace quev_client
