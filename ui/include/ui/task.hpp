#pragma once
// Tasks: the work an application's `update` asks the runtime to do. A task
// may produce messages (a ready one, the result of an awaitable, the items
// of an asynchronous sequence) and may act on windows and widgets. Results
// always reach `update` later, on the main thread, one at a time.

#include <ui/operation.hpp>
#include <ui/operations/focus.hpp>
#include <ui/operations/scrollable.hpp>
#include <ui/window.hpp>

#include <logging/log.hpp>

#include <boost/asio/awaitable.hpp>

#include <concepts>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

namespace ui {

template <class Message>
class Task;

namespace task {

// What a running task can ask of the runtime. Called on the main thread,
// except `post`, which is safe from any thread.
class Context {
public:
    virtual ~Context() = default;
    // Runs `work` on the runtime's thread pool; it reports back through `post`.
    virtual void spawn(boost::asio::awaitable<void> work) = 0;
    // Runs `f` on the main thread in a later turn.
    virtual void post(std::move_only_function<void()> f) = 0;

    // `opened` runs once the window exists.
    virtual void open_window(window::Id id, window::Settings settings, std::function<void()> opened) = 0;
    virtual void close_window(window::Id id) = 0;
    virtual void drag_window(window::Id id) = 0;
    virtual void drag_resize_window(window::Id id, window::Direction direction) = 0;
    virtual void set_window_level(window::Id id, window::Level level) = 0;
    virtual void request_user_attention(window::Id id, std::optional<window::UserAttention> attention) = 0;
    virtual void exit() = 0;
    // Runs a fresh operation from `make` over the widgets of `target`, or of
    // every open window.
    virtual void operate(std::optional<window::Id> target,
                         std::function<std::unique_ptr<operation::Operation>()> make) = 0;
};

template <class T>
struct is_awaitable : std::false_type {};
template <class T, class E>
struct is_awaitable<boost::asio::awaitable<T, E>> : std::true_type {
    using value_type = T;
};

// An asynchronous sequence: `next()` yields the next item, or nothing at the end.
template <class S>
concept Stream = requires(S& s) {
    { s.next() };
    requires is_awaitable<decltype(s.next())>::value;
};
template <class S>
using stream_item_t = typename is_awaitable<decltype(std::declval<S&>().next())>::value_type::value_type;

namespace detail {

inline void log_failure(std::exception_ptr e) {
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& ex) {
        logging::error("ui::task", "task failed: {}", ex.what());
    } catch (...) {
        logging::error("ui::task", "task failed");
    }
}

template <class Message, class F, class G>
boost::asio::awaitable<void> perform(Context& ctx, F make, G map, std::function<void(Message)> emit,
                                     std::function<void()> done) {
    using Result = typename is_awaitable<std::invoke_result_t<F&>>::value_type;
    std::exception_ptr failure;
    try {
        if constexpr (std::is_void_v<Result>) {
            co_await make();
            ctx.post([map = std::move(map), emit, done]() mutable {
                emit(map());
                done();
            });
        } else {
            Result value = co_await make();
            ctx.post([map = std::move(map), emit, done, value = std::move(value)]() mutable {
                emit(map(std::move(value)));
                done();
            });
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        log_failure(failure);
        ctx.post(done);
    }
}

template <class Message, class S, class G>
boost::asio::awaitable<void> drain(Context& ctx, S& stream, G& map, std::function<void(Message)>& emit) {
    while (auto item = co_await stream.next()) {
        ctx.post([map, emit, item = std::move(*item)]() mutable { emit(map(std::move(item))); });
    }
}

template <class Message, class Source, class G>
boost::asio::awaitable<void> run(Context& ctx, Source source, G map, std::function<void(Message)> emit,
                                 std::function<void()> done) {
    std::exception_ptr failure;
    try {
        if constexpr (Stream<Source>) {
            co_await drain(ctx, source, map, emit);
        } else {
            auto stream = co_await source();
            co_await drain(ctx, stream, map, emit);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) log_failure(failure);
    ctx.post(done);
}

}  // namespace detail
}  // namespace task

template <class Message>
class Task {
public:
    using message_type = Message;
    using Emit = std::function<void(Message)>;
    using Done = std::function<void()>;
    // Starts the task: `emit` takes each message, `done` is called once at the
    // end; both run on the main thread.
    using Start = std::move_only_function<void(task::Context&, Emit, Done)>;

    // No work.
    Task() = default;
    static Task none() { return {}; }
    // Builds a task from its start routine (window and widget tasks do).
    static Task from(Start start) {
        Task t;
        t.start_ = std::move(start);
        return t;
    }
    // A task that does `f` with the runtime and ends without a message.
    template <class F>
    static Task effect(F f) {
        return from([f = std::move(f)](task::Context& ctx, Emit, Done done) mutable {
            f(ctx);
            done();
        });
    }

    // Yields `message`.
    static Task done(Message message) {
        return from([m = std::move(message)](task::Context&, Emit emit, Done done) mutable {
            emit(std::move(m));
            done();
        });
    }

    // Awaits `make()` (a Boost.Asio awaitable) on the thread pool and yields
    // `map` of its result (`map()` when it yields nothing). A failure is
    // logged and yields nothing.
    template <class F, class G>
    static Task perform(F make, G map) {
        return from([make = std::move(make), map = std::move(map)](task::Context& ctx, Emit emit, Done done) mutable {
            ctx.spawn(
                task::detail::perform<Message>(ctx, std::move(make), std::move(map), std::move(emit), std::move(done)));
        });
    }
    // Awaits `make()`, whose result is a message.
    template <class F>
    static Task perform(F make) {
        return perform(std::move(make), [](Message m) { return m; });
    }

    // Runs an asynchronous sequence on the thread pool (a stream, or a
    // function whose awaitable yields one) and yields `map` of every item, in
    // order; the task ends with the sequence.
    template <class Source, class G>
    static Task run(Source source, G map) {
        return from([s = std::move(source), map = std::move(map)](task::Context& ctx, Emit emit, Done done) mutable {
            ctx.spawn(task::detail::run<Message>(ctx, std::move(s), std::move(map), std::move(emit), std::move(done)));
        });
    }

    // Runs every task at once; ends when all have ended.
    static Task batch(std::vector<Task> tasks) {
        std::erase_if(tasks, [](const Task& t) { return t.is_none(); });
        if (tasks.empty()) return none();
        if (tasks.size() == 1) return std::move(tasks.front());
        return from([tasks = std::move(tasks)](task::Context& ctx, Emit emit, Done done) mutable {
            auto left = std::make_shared<std::size_t>(tasks.size());
            for (auto& t : tasks) {
                std::move(t).start(ctx, emit, [left, done] {
                    if (--*left == 0) done();
                });
            }
        });
    }
    template <class... More>
        requires(std::same_as<std::remove_cvref_t<More>, Task> && ...)
    static Task batch(Task first, More&&... more) {
        std::vector<Task> tasks;
        tasks.reserve(1 + sizeof...(more));
        tasks.push_back(std::move(first));
        (tasks.push_back(std::forward<More>(more)), ...);
        return batch(std::move(tasks));
    }

    // This task, then `next`: `next` starts only once this one has ended.
    Task then(Task next) && {
        if (next.is_none()) return std::move(*this);
        if (is_none()) return next;
        return from([first = std::move(start_), second = std::make_shared<Task>(std::move(next))](
                        task::Context& ctx, Emit emit, Done done) mutable {
            first(ctx, emit, [&ctx, emit, done, second] { std::move(*second).start(ctx, emit, done); });
        });
    }

    // The same work, each message `m` yielded as `f(m)`.
    template <class F>
    auto map(F f) && -> Task<std::invoke_result_t<F, Message>> {
        using To = std::invoke_result_t<F, Message>;
        if (is_none()) return {};
        return Task<To>::from([inner = std::move(start_), f = std::move(f)](
                                  task::Context& ctx, typename Task<To>::Emit emit, Done done) mutable {
            inner(ctx, [f, emit](Message m) { emit(f(std::move(m))); }, std::move(done));
        });
    }

    bool is_none() const { return !start_; }

    // Runs the task (the runtime does this); a task runs once.
    void start(task::Context& ctx, Emit emit, Done done) && {
        if (!start_) {
            done();
            return;
        }
        auto s = std::move(start_);
        s(ctx, std::move(emit), std::move(done));
    }

private:
    template <class>
    friend class Task;
    Start start_;
};

// ---- window operations ----

namespace window {

// Opens a window. The id is known at once; the task yields it once the
// window exists.
inline std::pair<Id, Task<Id>> open(Settings settings) {
    const Id id = Id::unique();
    auto task = Task<Id>::from(
        [id, settings = std::move(settings)](task::Context& ctx, Task<Id>::Emit emit, Task<Id>::Done done) mutable {
            ctx.open_window(id, std::move(settings), [id, emit = std::move(emit), done = std::move(done)] {
                emit(id);
                done();
            });
        });
    return {id, std::move(task)};
}

template <class Message>
Task<Message> close(Id id) {
    return Task<Message>::effect([id](task::Context& ctx) { ctx.close_window(id); });
}
// Moves the window with the mouse while the left button is held.
template <class Message>
Task<Message> drag(Id id) {
    return Task<Message>::effect([id](task::Context& ctx) { ctx.drag_window(id); });
}
// Resizes the window from an edge or corner while the left button is held.
template <class Message>
Task<Message> drag_resize(Id id, Direction direction) {
    return Task<Message>::effect([id, direction](task::Context& ctx) { ctx.drag_resize_window(id, direction); });
}
template <class Message>
Task<Message> set_level(Id id, Level level) {
    return Task<Message>::effect([id, level](task::Context& ctx) { ctx.set_window_level(id, level); });
}
// Nothing cancels a request that is still pending.
template <class Message>
Task<Message> request_user_attention(Id id, std::optional<UserAttention> attention) {
    return Task<Message>::effect([id, attention](task::Context& ctx) { ctx.request_user_attention(id, attention); });
}

}  // namespace window

// Ends the runtime: every window closes and `run` returns.
template <class Message>
Task<Message> exit() {
    return Task<Message>::effect([](task::Context& ctx) { ctx.exit(); });
}

// ---- widget operations ----

namespace widget {

// Runs an operation made by `make` over the widgets of one window, or of
// every open window.
template <class Message>
Task<Message> operate(std::function<std::unique_ptr<operation::Operation>()> make,
                      std::optional<window::Id> target = std::nullopt) {
    return Task<Message>::effect(
        [make = std::move(make), target](task::Context& ctx) mutable { ctx.operate(target, std::move(make)); });
}
// Moves the keyboard focus to the next focusable widget (the first when none
// has it).
template <class Message>
Task<Message> focus_next(std::optional<window::Id> target = std::nullopt) {
    return operate<Message>([] { return operation::focus_next(); }, target);
}
// Snaps the scrollable with the given id to a relative offset.
template <class Message>
Task<Message> snap_to(Id id, operation::RelativeOffset offset) {
    return operate<Message>([id = std::move(id), offset] { return operation::snap_to(id, offset); });
}

}  // namespace widget

}  // namespace ui
