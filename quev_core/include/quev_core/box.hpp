#pragma once
// A heap value with value semantics: copying a Box copies what it holds.
// Messages nest (a confirm carries the message to send on "OK") and travel
// by copy into every widget that may publish them.

#include <logging/debug_form.hpp>

#include <memory>
#include <utility>

namespace quev_core {

template <class T>
class Box {
public:
    Box(T value) : ptr_(std::make_unique<T>(std::move(value))) {}  // NOLINT: implicit on purpose
    explicit Box(std::unique_ptr<T> ptr) : ptr_(std::move(ptr)) {}
    Box(const Box& other) : ptr_(std::make_unique<T>(*other.ptr_)) {}
    Box(Box&&) noexcept = default;
    Box& operator=(const Box& other) {
        if (this != &other) ptr_ = std::make_unique<T>(*other.ptr_);
        return *this;
    }
    Box& operator=(Box&&) noexcept = default;

    T& operator*() { return *ptr_; }
    const T& operator*() const { return *ptr_; }
    T* operator->() { return ptr_.get(); }
    const T* operator->() const { return ptr_.get(); }
    friend bool operator==(const Box& a, const Box& b) { return *a.ptr_ == *b.ptr_; }

private:
    std::unique_ptr<T> ptr_;  // never null, unless moved from
};

// A box prints as what it holds.
template <class T>
void debug_fmt(logging::debug_form::Out& out, const Box<T>& box) {
    logging::debug_form::write(out, *box);
}

}  // namespace quev_core
