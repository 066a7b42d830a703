/*
 * Covers reading whom an account follows and which lists it has, and building the record that
 * blocks an account. Both reads are paged: the cursor of one answer goes into the next request
 * until an answer has none. Blocking has no call type here; BlockRecord::to_json gives the value
 * for repo::CreateRecord::record, sent with the record's type as collection.
 */
#pragma once
// app.bsky.graph: follows, lists and the block record.

#include <atproto/datetime.hpp>
#include <atproto/error.hpp>
#include <atproto/lexicon/actor.hpp>
#include <atproto/lexicon/call.hpp>
#include <atproto/lexicon/label.hpp>

#include <boost/json/value.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace atproto::lexicon::graph {

struct GetFollowsOutput {
    actor::ProfileView subject;
    std::optional<std::string> cursor;
    std::vector<actor::ProfileView> follows;

    static Result<GetFollowsOutput> from_json(const boost::json::value& v);
    bool operator==(const GetFollowsOutput&) const = default;
};

struct GetFollows {
    static constexpr std::string_view nsid = "app.bsky.graph.getFollows";
    using Output = GetFollowsOutput;

    std::string actor;  // DID or handle
    std::optional<std::int64_t> limit = {};
    std::optional<std::string> cursor = {};

    Params to_params() const;
};

// #listViewerState
struct ListViewerState {
    std::optional<bool> muted;
    // Presence is the flag: there is no separate bool, so test has_value() to learn whether the
    // account blocks through this list.
    std::optional<std::string> blocked;  // URI of the account's list block

    static Result<ListViewerState> from_json(const boost::json::value& v);
    bool operator==(const ListViewerState&) const = default;
};

// #listView
struct ListView {
    std::string uri;
    std::string cid;
    actor::ProfileView creator;
    std::string name;
    std::string purpose;  // app.bsky.graph.defs#curatelist, #modlist, #referencelist
    std::optional<std::string> description;
    std::optional<std::string> avatar;
    // Empty means the count was not given, which is different from zero.
    std::optional<std::int64_t> list_item_count;
    std::vector<label::Label> labels;
    std::optional<ListViewerState> viewer;
    Datetime indexed_at;

    static Result<ListView> from_json(const boost::json::value& v);
    bool operator==(const ListView&) const = default;
};

struct GetListsOutput {
    std::optional<std::string> cursor;
    std::vector<ListView> lists;

    static Result<GetListsOutput> from_json(const boost::json::value& v);
    bool operator==(const GetListsOutput&) const = default;
};

struct GetLists {
    static constexpr std::string_view nsid = "app.bsky.graph.getLists";
    using Output = GetListsOutput;

    std::string actor;
    std::optional<std::int64_t> limit = {};
    std::optional<std::string> cursor = {};
    // An empty vector adds no pairs and so no filter; two purposes add two pairs under one name.
    std::vector<std::string> purposes = {};

    Params to_params() const;
};

// app.bsky.graph.block
struct BlockRecord {
    // Serves twice when a block is created: as the record's `$type` and as the collection it is
    // stored in.
    static constexpr std::string_view type_id = "app.bsky.graph.block";

    std::string subject;  // the blocked account's DID
    Datetime created_at;

    // {$type, subject, createdAt (six fraction digits, UTC)}
    boost::json::value to_json() const;
};

}  // namespace atproto::lexicon::graph
