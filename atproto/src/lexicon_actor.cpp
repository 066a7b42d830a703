#include <atproto/lexicon/actor.hpp>

#include "lexicon_fields.hpp"

namespace atproto::lexicon::actor {

using detail::Fields;
namespace json = boost::json;

std::optional<Error> fill(const json::value& v, ViewerState& out) { return detail::fill_fields(v, out); }

Result<ViewerState> ViewerState::from_json(const json::value& v) { return detail::from_fill<ViewerState>(v); }

std::optional<Error> fill(const json::value& v, ProfileViewBasic& out) { return detail::fill_fields(v, out); }

Result<ProfileViewBasic> ProfileViewBasic::from_json(const json::value& v) {
    return detail::from_fill<ProfileViewBasic>(v);
}

std::optional<Error> fill(const json::value& v, ProfileView& out) {
    Fields fields(v);
    return detail::read_fields(fields, static_cast<ProfileViewBasic&>(out))
        .lenient("description", out.description)
        .lenient("indexedAt", out.indexed_at)
        .done();
}

Result<ProfileView> ProfileView::from_json(const json::value& v) { return detail::from_fill<ProfileView>(v); }

std::optional<Error> fill(const json::value& v, SavedFeed& out) {
    return Fields(v)
        .required("id", out.id)
        .required("type", out.type)
        .required("value", out.value)
        .required("pinned", out.pinned)
        .done();
}

Result<SavedFeed> SavedFeed::from_json(const json::value& v) { return detail::from_fill<SavedFeed>(v); }

std::optional<Error> fill(const json::value& v, SavedFeedsPrefV2& out) {
    return Fields(v).required("items", out.items).done();
}

Result<SavedFeedsPrefV2> SavedFeedsPrefV2::from_json(const json::value& v) {
    return detail::from_fill<SavedFeedsPrefV2>(v);
}

std::optional<Error> fill(const json::value& v, GetPreferencesOutput& out) {
    return Fields(v).required("preferences", out.preferences).done();
}

Result<GetPreferencesOutput> GetPreferencesOutput::from_json(const json::value& v) {
    return detail::from_fill<GetPreferencesOutput>(v);
}

std::span<const SavedFeed> GetPreferencesOutput::saved_feeds() const {
    for (auto it = preferences.rbegin(); it != preferences.rend(); ++it) {
        if (const auto* saved = std::get_if<SavedFeedsPrefV2>(&*it)) return saved->items;
    }
    return {};
}

}  // namespace atproto::lexicon::actor
