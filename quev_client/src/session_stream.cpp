/*
 * Runs one client as a stream of messages: the caller awaits next again and again, and the
 * client's work is driven from inside those calls. The first calls hand out Ready and, if the
 * agent has a DID, the sign-on; after that a loop takes input from an action channel, a message
 * channel and two timers. Actions that the timers produce go back into the action channel. A
 * log-out is awaited in the loop, while other actions are spawned on a strand with the message
 * channel's sender, through which their results can reach the caller.
 */
#include <quev_client/session_stream.hpp>

#include "bluesky/watch_sets.hpp"
#include "session_file.hpp"

#include <logging/log.hpp>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/this_coro.hpp>

#include <chrono>
#include <utility>

namespace quev_client {

using boost::asio::awaitable;
using namespace std::chrono_literals;

namespace {
constexpr std::string_view target = "quev_client::bluesky";

// The stream's agent keeps its session file current, and a session that the
// service has ended is logged out like a user's log-out.
void attach(atproto::Agent& agent, std::uint8_t config_id, const ActionTx& action_tx) {
    keep_session_saved(agent, config_id);
    // The callback holds its own copy of the sender and only queues a LogOut; the log-out itself
    // runs when the loop in next takes that action.
    agent.set_on_session_ended([action_tx] {
        logging::error(target, "the service ended the session");
        (void)action_tx.send(bluesky::action::LogOut{});
    });
}

void detach(atproto::Agent& agent) {
    keep_session_saved(agent, std::nullopt);
    agent.set_on_session_ended(nullptr);
}

// Without the service's address no agent can be built: a fatal stop. Other
// malformed values are the errors of the actions that use them.
Settings environment_settings() {
    auto settings = Settings::from_environment();
    if (!settings) {
        logging::error(target, "{}", settings.error());
        // This call has to end the program, since settings holds no value for the line after the
        // block.
        logging::fatal("failed to create bluesky client");
    }
    return std::move(*settings);
}
}  // namespace

awaitable<SessionStream> Client::connect_old(std::uint8_t config_id) { return connect_old(config_id, {}); }

awaitable<SessionStream> Client::connect_old(std::uint8_t config_id, StreamOptions options) {
    auto executor = co_await boost::asio::this_coro::executor;
    auto actions = unbounded_channel<bluesky::Action>();
    auto messages = unbounded_channel<bluesky::BoxedMessage>();
    // The timers start now, before the agent is built; each is due at once.
    if (!options.clock) options.clock = steady_clock(executor);
    const auto start = options.clock->now();
    Interval every_3s(start, 3s);
    Interval every_30s(start, 30s);
    // Settings given in the options win, and the environment is then not read at all.
    auto settings =
        std::make_shared<const Settings>(options.settings ? std::move(*options.settings) : environment_settings());
    auto service = co_await agent(*settings, config_id);
    Client client{
        .service = std::move(service),
        .watched_chats = std::make_shared<WatchSet>(),
        .watched_feeds = std::make_shared<WatchSet>(std::set<std::string>{"Mutuals"}),
        .watched_lists = std::make_shared<WatchSet>(std::set<std::string>{"Following"}),
        .config_id = config_id,
        .settings = std::move(settings),
    };
    co_return SessionStream(executor, std::move(client), std::move(options), std::move(actions), std::move(messages),
                            every_3s, every_30s);
}

SessionStream::SessionStream(boost::asio::any_io_executor executor, Client client, StreamOptions options,
                             std::pair<ActionTx, Receiver<bluesky::Action>> actions,
                             std::pair<MessageTx, Receiver<bluesky::BoxedMessage>> messages, Interval every_3s,
                             Interval every_30s)
    : executor_(std::move(executor)),
      tasks_(boost::asio::make_strand(executor_)),
      client_(std::move(client)),
      run_action_(options.run_action ? std::move(options.run_action) : ActionRunner(&bluesky::run_handler)),
      clock_(std::move(options.clock)),
      action_tx_(std::move(actions.first)),
      action_rx_(std::move(actions.second)),
      message_tx_(std::move(messages.first)),
      message_rx_(std::move(messages.second)),
      wakeup_(std::make_shared<Wakeup>()),
      every_3s_(every_3s),
      every_30s_(every_30s) {
    // Both receivers and the clock signal one shared wakeup, so next_input can wait for all its
    // sources at once.
    action_rx_.notify_on(wakeup_);
    message_rx_.notify_on(wakeup_);
    attach(*client_.service, client_.config_id, action_tx_);
}

awaitable<bluesky::BoxedMessage> SessionStream::next() {
    if (stage_ == Stage::Ready) {
        stage_ = Stage::SignOn;
        co_return bluesky::boxed(bluesky::message::Ready{action_tx_});
    }
    if (stage_ == Stage::SignOn) {
        stage_ = Stage::Running;
        // Without a DID there is no sign-on to report, and the same call goes straight on into the
        // loop. The stage has already moved on, so this is asked only once.
        if (auto did = client_.service->did()) {
            co_return bluesky::boxed(bluesky::message::SignOnSuccess{std::move(*did)});
        }
    }
    for (;;) {
        AsyncMsg input = co_await next_input();
        if (auto* message = std::get_if<async_msg::MapMessage>(&input)) {
            co_return std::move(message->message);
        }
        if (std::holds_alternative<async_msg::Every3s>(input)) {
            // Awaited here, so no other input is taken until it is done. The resulting actions are
            // queued rather than run, and so pass through the same dispatch below as those of the
            // user.
            auto actions = co_await client_.three_seconds();
            queue(std::move(actions));
        } else if (std::holds_alternative<async_msg::Every30s>(input)) {
            auto actions = co_await client_.thirty_seconds();
            queue(std::move(actions));
        } else if (auto& action = std::get<async_msg::MapAction>(input).action;
                   std::holds_alternative<bluesky::action::LogOut>(action)) {
            // In order with the other items: the next action already sees the new agent.
            co_await log_out();
        } else {
            // Awaited before the action is moved into its handler, so watch changes apply in the
            // order the actions are taken, even though the spawned handlers may overlap.
            co_await bluesky::apply_watch(client_, action);
            boost::asio::co_spawn(tasks_, run_action_(client_, message_tx_, std::move(action)), boost::asio::detached);
        }
    }
}

awaitable<AsyncMsg> SessionStream::next_input() {
    for (;;) {
        // Polling comes first, so waiting starts only when nothing is ready. The clock is set for
        // the nearer deadline, and after a wakeup everything is polled again, whichever source
        // caused it.
        if (auto input = poll_input()) co_return std::move(*input);
        clock_->wake_at(std::min(every_3s_.deadline(), every_30s_.deadline()), wakeup_);
        co_await wakeup_->wait();
    }
}

// Each pair, and the two pairs, take turns at being tried first, so a busy
// side never starves the other.
std::optional<AsyncMsg> SessionStream::poll_input() {
    // The exchange returns the old value and stores its opposite, so the order flips with each
    // call, also one that finds nothing. With both sides always ready, the results alternate
    // between channels and timers.
    if (std::exchange(channels_first_, !channels_first_)) {
        if (auto input = poll_channels()) return input;
        return poll_timers();
    }
    if (auto input = poll_timers()) return input;
    return poll_channels();
}

std::optional<AsyncMsg> SessionStream::poll_channels() {
    auto action = [this]() -> std::optional<AsyncMsg> {
        if (auto item = action_rx_.try_recv()) return async_msg::MapAction{std::move(*item)};
        return std::nullopt;
    };
    auto message = [this]() -> std::optional<AsyncMsg> {
        if (auto item = message_rx_.try_recv()) return async_msg::MapMessage{std::move(*item)};
        return std::nullopt;
    };
    // Receiving takes the item out of its channel, so the second channel is tried only when the
    // first was empty; otherwise an item would be lost.
    if (std::exchange(action_first_, !action_first_)) {
        if (auto input = action()) return input;
        return message();
    }
    if (auto input = message()) return input;
    return action();
}

std::optional<AsyncMsg> SessionStream::poll_timers() {
    // Both intervals are judged by one reading of the clock, and the second is polled only if the
    // first is not due.
    const auto now = clock_->now();
    auto three = [&]() -> std::optional<AsyncMsg> {
        if (every_3s_.poll(now)) return async_msg::Every3s{};
        return std::nullopt;
    };
    auto thirty = [&]() -> std::optional<AsyncMsg> {
        if (every_30s_.poll(now)) return async_msg::Every30s{};
        return std::nullopt;
    };
    if (std::exchange(three_first_, !three_first_)) {
        if (auto input = three()) return input;
        return thirty();
    }
    if (auto input = thirty()) return input;
    return three();
}

void SessionStream::queue(std::vector<bluesky::Action> actions) const {
    for (auto& action : actions) {
        // The stream holds the receiver, so this cannot fail while it runs.
        if (!action_tx_.send(std::move(action))) logging::fatal("action_tx gone!");
    }
}

awaitable<void> SessionStream::log_out() {
    // Tasks already running keep the agent they were given, but it no longer
    // writes the session file nor ends the next account's session.
    detach(*client_.service);
    // Runs after the detach, so that a refresh by the old agent cannot write the file again once
    // it is gone. A failed removal is only logged, and the log-out goes on.
    auto removed = co_await Client::remove_config(client_.config_id);
    if (!removed) {
        logging::error(target, "failed to remove the session file: {}", removed.error());
    }
    // Built from the settings the client already holds, then attached under the same config id, so
    // the next account's session is saved to the same file.
    client_.service = default_agent(*client_.settings);
    attach(*client_.service, client_.config_id, action_tx_);
    // The next account starts from the ids a new client watches.
    co_await bluesky::reset_watches(client_);
    // Sent last, so the caller learns of the log-out only when the new agent and the reset watches
    // are in place.
    if (!message_tx_.send(bluesky::boxed(bluesky::message::LoggedOut{}))) logging::fatal("message_tx gone!");
}

}  // namespace quev_client
