#pragma once
// app.bsky.actor: profile views and preferences.

#include <atproto/datetime.hpp>
#include <atproto/error.hpp>
#include <atproto/lexicon/call.hpp>
#include <atproto/lexicon/decode.hpp>
#include <atproto/lexicon/label.hpp>

#include <boost/json/value.hpp>

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace atproto::lexicon::actor {

// #viewerState: how the signed-on account relates to a profile.
struct ViewerState {
    std::optional<bool> muted;
    std::optional<bool> blocked_by;
    std::optional<std::string> blocking;     // URI of the account's block record
    std::optional<std::string> following;    // URI of the account's follow record
    std::optional<std::string> followed_by;  // URI of the profile's follow of the account

    static Result<ViewerState> from_json(const boost::json::value& v);
    bool operator==(const ViewerState&) const = default;
};

// #profileViewBasic (also the shape of chat.bsky.actor.defs#profileViewBasic).
struct ProfileViewBasic {
    std::string did;
    std::string handle;
    std::optional<std::string> display_name;
    std::optional<std::string> avatar;
    std::optional<ViewerState> viewer;
    std::vector<label::Label> labels;
    std::optional<Datetime> created_at;

    static Result<ProfileViewBasic> from_json(const boost::json::value& v);
    bool operator==(const ProfileViewBasic&) const = default;
};

// #profileView
struct ProfileView : ProfileViewBasic {
    std::optional<std::string> description;
    std::optional<Datetime> indexed_at;

    static Result<ProfileView> from_json(const boost::json::value& v);
    bool operator==(const ProfileView&) const = default;
};

// #savedFeed: one saved feed, list or timeline.
struct SavedFeed {
    std::string id;
    std::string type;   // "feed", "list" or "timeline"
    std::string value;  // a feed generator's or list's AT-URI, or "following"
    bool pinned = false;

    static Result<SavedFeed> from_json(const boost::json::value& v);
    bool operator==(const SavedFeed&) const = default;
};

// #savedFeedsPrefV2
struct SavedFeedsPrefV2 {
    static constexpr std::string_view type_id = "app.bsky.actor.defs#savedFeedsPrefV2";

    std::vector<SavedFeed> items;

    static Result<SavedFeedsPrefV2> from_json(const boost::json::value& v);
    bool operator==(const SavedFeedsPrefV2&) const = default;
};

// One member of #preferences; every other kind is kept as Unknown.
using Preference = std::variant<SavedFeedsPrefV2, Unknown>;

struct GetPreferencesOutput {
    std::vector<Preference> preferences;

    // The items of the last savedFeedsPrefV2 (the service keeps one; should
    // there be several, the last counts); empty without one.
    std::span<const SavedFeed> saved_feeds() const;

    static Result<GetPreferencesOutput> from_json(const boost::json::value& v);
    bool operator==(const GetPreferencesOutput&) const = default;
};

struct GetPreferences {
    static constexpr std::string_view nsid = "app.bsky.actor.getPreferences";
    using Output = GetPreferencesOutput;

    Params to_params() const { return {}; }
};

}  // namespace atproto::lexicon::actor
