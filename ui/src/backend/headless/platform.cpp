/*
 * Plays the part of a windowing system by writing each request into a per-window record instead of
 * acting on a screen. Requests for an id that has no record are ignored. Apart from the records
 * there is a queue of posted callables, which post fills and run_posted empties. Only that queue
 * is guarded by the mutex, so post may come from another thread while the window calls may not run
 * concurrently.
 */
#include <ui/backend/headless/runtime.hpp>

#include <ui/application.hpp>

namespace ui::headless {

Platform::Platform(float scale_factor, bool windows_focused)
    : scale_factor_(scale_factor), windows_focused_(windows_focused) {
    // The text system lives in the GUI application's font database.
    ensure_gui_application();
}

std::expected<void, std::string> Platform::open_window(window::Id id, const window::Settings& settings) {
    WindowRecord rec;
    rec.settings = settings;
    rec.size = settings.size;
    if (settings.position.kind == window::Position::Kind::Specific) rec.position = settings.position.point;
    rec.level = settings.level;
    // Opening an id again replaces its old record, along with everything noted there.
    records_.insert_or_assign(id, std::move(rec));
    return {};
}

void Platform::close_window(window::Id id) {
    // The record stays after closing, so what was asked of the window can still be read.
    if (auto* rec = record(id)) rec->open = false;
}

void Platform::set_title(window::Id id, const std::string& title) {
    if (auto* rec = record(id)) rec->title = title;
}

void Platform::set_cursor(window::Id id, mouse::Interaction interaction) {
    if (auto* rec = record(id)) rec->cursor = interaction;
}

void Platform::request_redraw(window::Id id, std::optional<time::Instant> at) {
    auto* rec = record(id);
    if (rec == nullptr) return;
    // No time means redraw now, kept apart from the timed request. Of several times the earliest
    // wins: with 100 ms pending, a request for 50 ms replaces it and one for 200 ms is dropped.
    if (!at) {
        rec->redraw_requested = true;
    } else if (!rec->redraw_at || *at < *rec->redraw_at) {
        rec->redraw_at = at;
    }
}

void Platform::drag_window(window::Id id) {
    if (auto* rec = record(id)) ++rec->drags;
}

void Platform::drag_resize_window(window::Id id, window::Direction direction) {
    if (auto* rec = record(id)) rec->drag_resizes.push_back(direction);
}

void Platform::set_level(window::Id id, window::Level level) {
    if (auto* rec = record(id)) rec->level = level;
}

void Platform::request_user_attention(window::Id id, std::optional<window::UserAttention> attention) {
    if (auto* rec = record(id)) rec->attention_requests.push_back(attention);
}

void Platform::exit() {
    exited_ = true;
    for (auto& [id, rec] : records_) rec.open = false;
}

void Platform::post(std::move_only_function<void()> f) {
    {
        std::lock_guard lock(mutex_);
        posted_.push_back(std::move(f));
    }
    // Notifies after the lock is released, so the woken thread does not run straight into a held
    // mutex.
    posted_cv_.notify_one();
}

bool Platform::run_posted() {
    bool ran = false;
    for (;;) {
        std::move_only_function<void()> f;
        {
            std::lock_guard lock(mutex_);
            if (posted_.empty()) return ran;
            f = std::move(posted_.front());
            posted_.pop_front();
        }
        // Called without the lock, so the callable may itself call post. What it posts is run by
        // this same loop, which returns only once it finds the queue empty.
        f();
        ran = true;
    }
}

bool Platform::has_posted() {
    std::lock_guard lock(mutex_);
    return !posted_.empty();
}

bool Platform::wait_for_post(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(mutex_);
    // Returns at once if something is already queued, and false if the deadline passes with the
    // queue still empty. It runs nothing; that takes a call to run_posted.
    return posted_cv_.wait_until(lock, deadline, [this] { return !posted_.empty(); });
}

// Finds closed windows too, and gives null for an id that was never opened.
WindowRecord* Platform::record(window::Id id) {
    auto it = records_.find(id);
    return it == records_.end() ? nullptr : &it->second;
}

}  // namespace ui::headless
