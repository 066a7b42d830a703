#include <quev_client/async/clock.hpp>

#include <boost/asio/steady_timer.hpp>

#include <optional>

namespace quev_client {

namespace {

class SteadyClock final : public Clock {
public:
    explicit SteadyClock(boost::asio::any_io_executor executor) : timer_(std::move(executor)) {}

    TimePoint now() const override { return std::chrono::steady_clock::now(); }

    void wake_at(TimePoint deadline, std::shared_ptr<Wakeup> wakeup) override {
        if (armed_ == deadline) return;  // that wait is still pending: deadlines only move forward
        armed_ = deadline;
        timer_.expires_at(deadline);  // cancels the wait before, which then raises nothing
        timer_.async_wait([wakeup = std::move(wakeup)](const boost::system::error_code& ec) {
            if (!ec) wakeup->notify();
        });
    }

private:
    boost::asio::steady_timer timer_;
    std::optional<TimePoint> armed_;
};

}  // namespace

std::shared_ptr<Clock> steady_clock(boost::asio::any_io_executor executor) {
    return std::make_shared<SteadyClock>(std::move(executor));
}

}  // namespace quev_client
