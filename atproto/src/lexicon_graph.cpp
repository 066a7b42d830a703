/*
 * Builds the query parameters of the follows and lists requests and the JSON of a block record,
 * and names the graph types that can be decoded by their lists in lexicon_fields.hpp.
 */
#include <atproto/lexicon/graph.hpp>

#include "lexicon_fields.hpp"

namespace atproto::lexicon {

QUEV_LEXICON_DECODED(graph::GetFollowsOutput)
QUEV_LEXICON_DECODED(graph::ListViewerState)
QUEV_LEXICON_DECODED(graph::ListView)
QUEV_LEXICON_DECODED(graph::GetListsOutput)

namespace graph {

using detail::add_param;
namespace json = boost::json;

Params GetFollows::to_params() const {
    Params params;
    add_param(params, "actor", actor);
    add_param(params, "limit", limit);
    add_param(params, "cursor", cursor);
    return params;
}

Params GetLists::to_params() const {
    Params params;
    add_param(params, "actor", actor);
    add_param(params, "limit", limit);
    add_param(params, "cursor", cursor);
    add_param(params, "purposes", purposes);
    return params;
}

json::value BlockRecord::to_json() const {
    json::object out;
    out["$type"] = type_id;
    // The subject goes in directly, unlike that of a LikeRecord, which is built by its own
    // `to_json`.
    out["subject"] = subject;
    out["createdAt"] = created_at.to_record_string();
    return out;
}

}  // namespace graph

}  // namespace atproto::lexicon
