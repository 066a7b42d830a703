#pragma once
// The one bridge from other threads back to coroutines on Asio executors: a
// completion handler handed to another thread (a transfer, a blocking call, a
// signal) and posted back to its own executor when that thread is done.

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/execution/context.hpp>
#include <boost/asio/execution/outstanding_work.hpp>
#include <boost/asio/execution_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/prefer.hpp>
#include <boost/asio/query.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

namespace atproto {

namespace detail {

// The handlers of one execution context that wait on other threads. When the
// context shuts down while some still wait, they are destroyed then, while the
// context still stands, and their late completions find nothing to post: no
// thread ever posts into a context that has gone.
class Handoffs final : public boost::asio::execution_context::service {
public:
    static inline boost::asio::execution_context::id id;

    class Slot {
    public:
        virtual ~Slot() = default;

    protected:
        friend class Handoffs;
        // Destroys the waiting handler, if any, on the calling thread.
        virtual void discard() = 0;

        std::mutex mutex_;           // held while the handler is posted, or taken to be destroyed
        Handoffs* owner_ = nullptr;  // null once the handler has gone
        std::list<std::shared_ptr<Slot>>::iterator at_;
    };

    explicit Handoffs(boost::asio::execution_context& context) : service(context) {}

    // Registers a slot whose handler waits; false once the context shuts down.
    bool enter(const std::shared_ptr<Slot>& slot);
    // Forgets a slot whose handler has gone; its mutex is held.
    void leave(Slot& slot);

private:
    void shutdown() override;

    std::mutex mutex_;
    bool down_ = false;
    std::list<std::shared_ptr<Slot>> slots_;
};

template <typename Handler, typename... Args>
class HandoffSlot final : public Handoffs::Slot {
    using Work =
        std::decay_t<decltype(boost::asio::prefer(boost::asio::get_associated_executor(std::declval<Handler&>()),
                                                  boost::asio::execution::outstanding_work.tracked))>;

public:
    // Keeps the handler's executor busy until the handler has run or gone, so
    // an io_context does not run out of work meanwhile.
    static std::shared_ptr<HandoffSlot> open(Handler handler) {
        auto executor = boost::asio::get_associated_executor(handler);
        auto& handoffs =
            boost::asio::use_service<Handoffs>(boost::asio::query(executor, boost::asio::execution::context));
        auto slot = std::make_shared<HandoffSlot>();
        slot->pending_.emplace(std::move(handler),
                               boost::asio::prefer(executor, boost::asio::execution::outstanding_work.tracked));
        slot->owner_ = &handoffs;
        if (!handoffs.enter(slot)) slot->discard();
        return slot;
    }

    // Posts the handler with `args` to its executor, unless it has gone.
    void complete(Args... args) {
        std::lock_guard lock(mutex_);
        if (owner_ == nullptr) return;
        auto [handler, work] = std::move(*take());
        // The busy mark travels with the handler and ends on the handler's own
        // thread: dropped on this one, it could outlive its context.
        auto target = boost::asio::prefer(work, boost::asio::execution::outstanding_work.untracked);
        boost::asio::post(target, [handler = std::move(handler), work = std::move(work),
                                   args = std::make_tuple(std::move(args)...)]() mutable {
            std::apply(std::move(handler), std::move(args));
        });
        // Forgotten only now: a context that shuts down meanwhile (its handler
        // may already have run) waits on the lock until the post has ended.
        owner_->leave(*this);
        owner_ = nullptr;
    }

    // Destroys the handler on this thread, when it never completes.
    void abandon() {
        // Destroyed once the lock is released.
        auto pending = [this] {
            std::lock_guard lock(mutex_);
            if (owner_ == nullptr) return std::optional<Pending>();
            owner_->leave(*this);
            owner_ = nullptr;
            return take();
        }();
    }

private:
    using Pending = std::pair<Handler, Work>;

    void discard() override {
        // Destroyed once the lock is released.
        auto pending = [this] {
            std::lock_guard lock(mutex_);
            owner_ = nullptr;
            return take();
        }();
    }

    std::optional<Pending> take() {
        std::optional<Pending> out;
        if (pending_) out.emplace(std::move(*pending_));
        pending_.reset();
        return out;
    }

    std::optional<Pending> pending_;
};

// The callable handed to the other thread: called once, or dropped.
template <typename Handler, typename... Args>
class Handback {
public:
    explicit Handback(Handler handler) : slot_(HandoffSlot<Handler, Args...>::open(std::move(handler))) {}
    Handback(Handback&&) noexcept = default;
    Handback& operator=(Handback&&) = delete;
    ~Handback() {
        if (slot_) slot_->abandon();
    }

    void operator()(Args... args) {
        auto slot = std::move(slot_);
        slot->complete(std::move(args)...);
    }

private:
    std::shared_ptr<HandoffSlot<Handler, Args...>> slot_;
};

}  // namespace detail

// Wraps a completion handler into a callable that may be invoked once from any
// thread; the handler then runs on its own executor. Safe however late it is
// invoked: once the handler's context has shut down, the call does nothing.
template <typename... Args, typename Handler>
std::move_only_function<void(Args...)> post_back(Handler handler) {
    return detail::Handback<Handler, Args...>(std::move(handler));
}

// A value produced once and awaited by any number of coroutines, on any
// executors: the first caller does the work, later ones join it.
template <typename T>
class SharedResult {
public:
    void set(T value) {
        std::vector<std::move_only_function<void(T)>> waiters;
        {
            std::lock_guard lock(mutex_);
            value_ = std::move(value);
            waiters.swap(waiters_);
        }
        for (auto& waiter : waiters) {
            waiter(*value_);
        }
    }

    boost::asio::awaitable<T> wait() {
        return boost::asio::async_initiate<const boost::asio::use_awaitable_t<>&, void(T)>(
            [this](auto handler) {
                auto done = post_back<T>(std::move(handler));
                std::unique_lock lock(mutex_);
                if (value_) {
                    lock.unlock();
                    done(*value_);
                } else {
                    waiters_.push_back(std::move(done));
                }
            },
            boost::asio::use_awaitable);
    }

private:
    std::mutex mutex_;
    std::optional<T> value_;  // never changes once set
    std::vector<std::move_only_function<void(T)>> waiters_;
};

}  // namespace atproto
