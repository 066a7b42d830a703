#include <atproto/lexicon/graph.hpp>

#include "lexicon_read.hpp"

namespace atproto::lexicon::graph {

using detail::add_param;
using detail::Fields;
namespace json = boost::json;

std::optional<Error> fill(const json::value& v, GetFollowsOutput& out) {
    return Fields(v)
        .required("subject", out.subject)
        .optional("cursor", out.cursor)
        .required("follows", out.follows)
        .done();
}

Result<GetFollowsOutput> GetFollowsOutput::from_json(const json::value& v) {
    return detail::from_fill<GetFollowsOutput>(v);
}

Params GetFollows::to_params() const {
    Params params;
    add_param(params, "actor", actor);
    add_param(params, "limit", limit);
    add_param(params, "cursor", cursor);
    return params;
}

std::optional<Error> fill(const json::value& v, ListViewerState& out) {
    return Fields(v).optional("muted", out.muted).optional("blocked", out.blocked).done();
}

Result<ListViewerState> ListViewerState::from_json(const json::value& v) {
    return detail::from_fill<ListViewerState>(v);
}

std::optional<Error> fill(const json::value& v, ListView& out) {
    return Fields(v)
        .required("uri", out.uri)
        .lenient("cid", out.cid)
        .lenient("creator", out.creator)
        .required("name", out.name)
        .lenient("purpose", out.purpose)
        .lenient("description", out.description)
        .lenient("avatar", out.avatar)
        .lenient("listItemCount", out.list_item_count)
        .lenient("labels", out.labels)
        .lenient("viewer", out.viewer)
        .lenient("indexedAt", out.indexed_at)
        .done();
}

Result<ListView> ListView::from_json(const json::value& v) { return detail::from_fill<ListView>(v); }

std::optional<Error> fill(const json::value& v, GetListsOutput& out) {
    return Fields(v).optional("cursor", out.cursor).required("lists", out.lists).done();
}

Result<GetListsOutput> GetListsOutput::from_json(const json::value& v) { return detail::from_fill<GetListsOutput>(v); }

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
    out["subject"] = subject;
    out["createdAt"] = created_at.to_record_string();
    return out;
}

}  // namespace atproto::lexicon::graph
