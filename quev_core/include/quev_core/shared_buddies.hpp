#pragma once
// The buddy state the App shares with its chat windows: who is followed and
// who follows back. Main thread only.

#include <memory>
#include <string>
#include <unordered_set>

namespace quev_core {

struct SharedBuddies {
    std::unordered_set<std::string> buddies;  // DIDs reported by BuddyAdded
    std::unordered_set<std::string> mutuals;  // of those, the ones reported mutual
};

using SharedBuddiesCell = std::shared_ptr<SharedBuddies>;

}  // namespace quev_core
