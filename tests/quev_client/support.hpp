#pragma once
// Helpers shared by the client's tests.

#include "../scoped_env.hpp"
#include "fake_service/sessions.hpp"

#include <quev_client/async/clock.hpp>
#include <quev_client/datetime.hpp>

#include <atproto/session.hpp>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>

#include <cstdlib>
#include <exception>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>

namespace quev_client::testing {

// A date-time from RFC 3339 text such as "2024-05-06T07:08:09.5+02:00".
inline Datetime at(const std::string& text) {
    auto parsed = Datetime::parse(text);
    if (!parsed) throw std::invalid_argument(text);
    return *parsed;
}

// A session the fake service issued to `did`, as the agent keeps it.
inline atproto::Session issued_session(fake_service::Sessions& sessions, const std::string& did,
                                       const std::string& handle) {
    const auto tokens = sessions.issue(did);
    return atproto::Session{
        .access_jwt = tokens.access_jwt, .did = did, .handle = handle, .refresh_jwt = tokens.refresh_jwt};
}

// A clock that moves only when the test says so.
class ManualClock final : public Clock {
public:
    TimePoint now() const override {
        std::lock_guard lock(mutex_);
        return now_;
    }

    void wake_at(TimePoint deadline, std::shared_ptr<Wakeup> wakeup) override {
        std::lock_guard lock(mutex_);
        deadline_ = deadline;
        wakeup_ = std::move(wakeup);
    }

    void advance(Duration by) {
        std::shared_ptr<Wakeup> due;
        {
            std::lock_guard lock(mutex_);
            now_ += by;
            if (wakeup_ && deadline_ <= now_) due = std::exchange(wakeup_, nullptr);
        }
        if (due) due->notify();
    }

private:
    mutable std::mutex mutex_;
    TimePoint now_ = TimePoint{} + std::chrono::hours(1000);
    TimePoint deadline_{};
    std::shared_ptr<Wakeup> wakeup_;
};

// Runs a coroutine to its end on `io`, rethrowing what it throws.
template <typename Awaitable>
void run(boost::asio::io_context& io, Awaitable awaitable) {
    std::exception_ptr failure;
    bool done = false;
    io.restart();  // an earlier run may have left it stopped
    boost::asio::co_spawn(io, std::move(awaitable), [&](std::exception_ptr e, auto&&...) {
        failure = e;
        done = true;
    });
    while (!done && io.run_one_for(std::chrono::seconds(20))) {
    }
    if (failure) std::rethrow_exception(failure);
    if (!done) throw std::runtime_error("the coroutine did not finish");
}

using test_support::ScopedEnv;

}  // namespace quev_client::testing
