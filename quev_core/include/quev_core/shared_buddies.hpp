#pragma once
// The buddy state the App shares with its chat windows: who is followed and
// who follows back. Main thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>

namespace quev_core {

struct SharedBuddies {
    std::unordered_set<std::string> buddies;  // DIDs reported by BuddyAdded
    std::unordered_set<std::string> mutuals;  // of those, the ones reported mutual
    // Counts the changes to `buddies`, which decide what the chat logs thread.
    std::uint64_t revision = 0;
};

using SharedBuddiesCell = std::shared_ptr<SharedBuddies>;

}  // namespace quev_core
