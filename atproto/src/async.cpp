#include <atproto/async.hpp>

namespace atproto::detail {

bool Handoffs::enter(const std::shared_ptr<Slot>& slot) {
    std::lock_guard lock(mutex_);
    if (down_) return false;
    slot->at_ = slots_.insert(slots_.end(), slot);
    return true;
}

void Handoffs::leave(Slot& slot) {
    std::lock_guard lock(mutex_);
    // Once shutting down, the slots belong to `shutdown`.
    if (!down_) slots_.erase(slot.at_);
}

void Handoffs::shutdown() {
    std::list<std::shared_ptr<Slot>> slots;
    {
        std::lock_guard lock(mutex_);
        down_ = true;
        slots.swap(slots_);
    }
    // A handler's destruction may complete others (a transport it kept alive
    // ends its transfers): none of the locks is held meanwhile.
    for (const auto& slot : slots) slot->discard();
}

}  // namespace atproto::detail
