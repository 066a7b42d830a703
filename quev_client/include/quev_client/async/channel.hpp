#pragma once
// An unbounded multi-producer, single-consumer channel for coroutines: a send
// never waits; a receive waits until an item arrives or every sender is gone.

#include <logging/debug_form.hpp>
#include <quev_client/async/wakeup.hpp>

#include <boost/asio/awaitable.hpp>

#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace quev_client {

namespace detail {
template <typename T>
struct ChannelState {
    std::mutex mutex;
    std::deque<T> queue;
    std::size_t senders = 0;
    bool receiver_alive = true;
    std::shared_ptr<Wakeup> wakeup = std::make_shared<Wakeup>();
};
}  // namespace detail

template <typename T>
class Sender;
template <typename T>
class Receiver;
template <typename T>
std::pair<Sender<T>, Receiver<T>> unbounded_channel();

template <typename T>
class Sender {
public:
    Sender(const Sender& other) : state_(other.state_) { attach(); }
    Sender(Sender&& other) noexcept = default;
    Sender& operator=(Sender other) noexcept {
        std::swap(state_, other.state_);
        return *this;
    }
    ~Sender() {
        if (!state_) return;
        std::shared_ptr<Wakeup> wakeup;
        {
            std::lock_guard lock(state_->mutex);
            if (--state_->senders == 0) wakeup = state_->wakeup;  // the receiver learns the channel ended
        }
        if (wakeup) wakeup->notify();
    }

    // Queues the item. False when the receiver is gone (the item is dropped).
    bool send(T item) const {
        std::shared_ptr<Wakeup> wakeup;
        {
            std::lock_guard lock(state_->mutex);
            if (!state_->receiver_alive) return false;
            state_->queue.push_back(std::move(item));
            wakeup = state_->wakeup;
        }
        wakeup->notify();
        return true;
    }

    // Both ends of the same channel.
    bool operator==(const Sender& other) const { return state_ == other.state_; }

private:
    template <typename U>
    friend std::pair<Sender<U>, Receiver<U>> unbounded_channel();
    explicit Sender(std::shared_ptr<detail::ChannelState<T>> state) : state_(std::move(state)) { attach(); }
    void attach() {
        std::lock_guard lock(state_->mutex);
        ++state_->senders;
    }

    std::shared_ptr<detail::ChannelState<T>> state_;
};

template <typename T>
void debug_fmt(logging::debug_form::Out& out, const Sender<T>&) {
    out += "Sender { .. }";
}

template <typename T>
class Receiver {
public:
    Receiver(Receiver&&) noexcept = default;
    Receiver& operator=(Receiver&& other) noexcept {
        Receiver old(std::move(*this));  // closes the channel this one held
        state_ = std::move(other.state_);
        return *this;
    }
    ~Receiver() {
        if (!state_) return;
        std::deque<T> dropped;  // destroyed outside the lock
        std::lock_guard lock(state_->mutex);
        state_->receiver_alive = false;
        dropped.swap(state_->queue);
    }

    // The next item if one is queued, without waiting.
    std::optional<T> try_recv() {
        std::lock_guard lock(state_->mutex);
        if (state_->queue.empty()) return std::nullopt;
        T item = std::move(state_->queue.front());
        state_->queue.pop_front();
        return item;
    }

    // The next item; none once the queue is empty and every sender is gone.
    boost::asio::awaitable<std::optional<T>> recv() {
        for (;;) {
            std::shared_ptr<Wakeup> wakeup;
            {
                std::lock_guard lock(state_->mutex);
                if (!state_->queue.empty()) {
                    T item = std::move(state_->queue.front());
                    state_->queue.pop_front();
                    co_return item;
                }
                if (state_->senders == 0) co_return std::nullopt;
                wakeup = state_->wakeup;
            }
            co_await wakeup->wait();
        }
    }

    // Sends of this channel from now on raise `wakeup`, so one consumer can
    // wait on several channels (and other sources) at once.
    void notify_on(std::shared_ptr<Wakeup> wakeup) {
        {
            std::lock_guard lock(state_->mutex);
            state_->wakeup = wakeup;
        }
        wakeup->notify();  // items queued before the switch are not overlooked
    }

private:
    template <typename U>
    friend std::pair<Sender<U>, Receiver<U>> unbounded_channel();
    explicit Receiver(std::shared_ptr<detail::ChannelState<T>> state) : state_(std::move(state)) {}

    std::shared_ptr<detail::ChannelState<T>> state_;
};

template <typename T>
std::pair<Sender<T>, Receiver<T>> unbounded_channel() {
    auto state = std::make_shared<detail::ChannelState<T>>();
    return {Sender<T>(state), Receiver<T>(state)};
}

}  // namespace quev_client
