/*
 * Guards a value with a reader count, a writer flag and a queue of waiters, all changed under a
 * mutex that is held just for the bookkeeping. read() and write() go through acquire(), which
 * takes the hold at once or queues a continuation. A guard's destructor calls release(), which
 * passes the hold to the front of the queue. Guards and queued waiters keep a plain pointer to the
 * lock, so it must outlive them and must not move.
 */
#pragma once
// An asynchronous read/write lock for coroutines: many readers or one writer,
// granted in the order asked (a waiting writer holds back later readers, so
// writers are not starved). A guard releases its hold when destroyed.

#include <atproto/async.hpp>

#include <boost/asio/async_result.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace quev_client {

template <typename T>
class RwLock {
    struct Waiter {
        bool writer;
        std::move_only_function<void()> grant;
    };

public:
    class ReadGuard {
    public:
        // The source is left null, so a hold that moves between guards is released exactly once.
        ReadGuard(ReadGuard&& other) noexcept : lock_(std::exchange(other.lock_, nullptr)) {}
        ReadGuard& operator=(ReadGuard&&) = delete;
        ~ReadGuard() {
            if (lock_) lock_->release(false);
        }
        // Needs no mutex, because the counted hold keeps writers out. A moved-from guard must not
        // be dereferenced.
        const T& operator*() const { return lock_->value_; }
        const T* operator->() const { return &lock_->value_; }

    private:
        friend class RwLock;
        explicit ReadGuard(RwLock* lock) : lock_(lock) {}
        RwLock* lock_;
    };

    class WriteGuard {
    public:
        WriteGuard(WriteGuard&& other) noexcept : lock_(std::exchange(other.lock_, nullptr)) {}
        WriteGuard& operator=(WriteGuard&&) = delete;
        ~WriteGuard() {
            if (lock_) lock_->release(true);
        }
        T& operator*() const { return lock_->value_; }
        T* operator->() const { return &lock_->value_; }

    private:
        friend class RwLock;
        explicit WriteGuard(RwLock* lock) : lock_(lock) {}
        RwLock* lock_;
    };

    explicit RwLock(T value = T()) : value_(std::move(value)) {}
    RwLock(const RwLock&) = delete;
    RwLock& operator=(const RwLock&) = delete;

    boost::asio::awaitable<ReadGuard> read() {
        co_await acquire(false);
        co_return ReadGuard(this);
    }

    boost::asio::awaitable<WriteGuard> write() {
        co_await acquire(true);
        co_return WriteGuard(this);
    }

private:
    // Completes once the hold is granted; the grant is recorded before the waiter resumes.
    boost::asio::awaitable<void> acquire(bool writer) {
        return boost::asio::async_initiate<const boost::asio::use_awaitable_t<>&, void()>(
            [this, writer](auto handler) {
                auto done = atproto::post_back(std::move(handler));
                std::unique_lock lock(mutex_);
                // The empty-queue test keeps the order: with one reader active and a writer
                // waiting, a new reader queues too.
                const bool free = waiters_.empty() && !writer_ && (writer ? readers_ == 0 : true);
                if (free) {
                    take(writer);
                    lock.unlock();
                    done();
                } else {
                    waiters_.push_back({writer, std::move(done)});
                }
            },
            boost::asio::use_awaitable);
    }

    void take(bool writer) {
        if (writer) {
            writer_ = true;
        } else {
            ++readers_;
        }
    }

    void release(bool writer) {
        std::vector<std::move_only_function<void()>> granted;
        {
            std::lock_guard lock(mutex_);
            if (writer) {
                writer_ = false;
            } else {
                --readers_;
            }
            // Grants from the front as far as holds are compatible. If a writer leaves and the
            // queue is reader, reader, writer, reader, the first two are granted, the writer stops
            // the loop at readers_ 2, and the last reader stays behind it.
            while (!waiters_.empty() && !writer_) {
                Waiter& next = waiters_.front();
                if (next.writer && readers_ > 0) break;
                take(next.writer);
                // The grant is moved out first, since next dangles after pop_front().
                granted.push_back(std::move(next.grant));
                waiters_.pop_front();
            }
        }
        // Run after unlocking, so nothing a grant sets off can meet mutex_ still held by this
        // thread.
        for (auto& grant : granted) grant();
    }

    std::mutex mutex_;
    std::size_t readers_ = 0;
    bool writer_ = false;
    std::deque<Waiter> waiters_;
    T value_;
};

}  // namespace quev_client
