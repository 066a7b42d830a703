/*
 * Applies QUEV_LEXICON_DECODED to the actor types and finds the saved feeds in a list of
 * preferences.
 */
#include <atproto/lexicon/actor.hpp>

#include "lexicon_fields.hpp"

namespace atproto::lexicon {

QUEV_LEXICON_DECODED(actor::ViewerState)
QUEV_LEXICON_DECODED(actor::ProfileViewBasic)
QUEV_LEXICON_DECODED(actor::ProfileView)
QUEV_LEXICON_DECODED(actor::SavedFeed)
QUEV_LEXICON_DECODED(actor::SavedFeedsPrefV2)
QUEV_LEXICON_DECODED(actor::GetPreferencesOutput)

namespace actor {

// Searches from the back, so the last SavedFeedsPrefV2 wins. The span is a view that owns nothing.
std::span<const SavedFeed> GetPreferencesOutput::saved_feeds() const {
    for (auto it = preferences.rbegin(); it != preferences.rend(); ++it) {
        if (const auto* saved = std::get_if<SavedFeedsPrefV2>(&*it)) return saved->items;
    }
    return {};
}

}  // namespace actor

}  // namespace atproto::lexicon
