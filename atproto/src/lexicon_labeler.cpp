#include <atproto/lexicon/labeler.hpp>

#include "lexicon_read.hpp"

namespace atproto::lexicon::labeler {

using detail::add_param;
using detail::Fields;
namespace json = boost::json;

namespace {

// The fields of a plain view; a detailed view adds its policies.
Fields& view_fields(Fields& fields, LabelerView& out, std::optional<detail::LikeViewer>& viewer) {
    return fields.required("uri", out.uri)
        .required("cid", out.cid)
        .lenient("creator", out.creator)
        .lenient("likeCount", out.like_count)
        .lenient("viewer", viewer)
        .lenient("indexedAt", out.indexed_at)
        .or_default("labels", out.labels);
}

std::optional<Error> finish_view(Fields& fields, LabelerView& out, std::optional<detail::LikeViewer>& viewer) {
    if (viewer) out.viewer_like = std::move(viewer->like);
    return fields.done();
}

}  // namespace

std::optional<Error> fill(const json::value& v, LabelValueStrings& out) {
    return Fields(v)
        .required("lang", out.lang)
        .required("name", out.name)
        .required("description", out.description)
        .done();
}

Result<LabelValueStrings> LabelValueStrings::from_json(const json::value& v) {
    return detail::from_fill<LabelValueStrings>(v);
}

std::optional<Error> fill(const json::value& v, LabelValueDefinition& out) {
    return Fields(v)
        .required("identifier", out.identifier)
        .required("severity", out.severity)
        .required("blurs", out.blurs)
        .optional("defaultSetting", out.default_setting)
        .optional("adultOnly", out.adult_only)
        .required("locales", out.locales)
        .done();
}

Result<LabelValueDefinition> LabelValueDefinition::from_json(const json::value& v) {
    return detail::from_fill<LabelValueDefinition>(v);
}

std::optional<Error> fill(const json::value& v, LabelerPolicies& out) {
    return Fields(v)
        .required("labelValues", out.label_values)
        .or_default("labelValueDefinitions", out.label_value_definitions)
        .done();
}

Result<LabelerPolicies> LabelerPolicies::from_json(const json::value& v) {
    return detail::from_fill<LabelerPolicies>(v);
}

std::optional<Error> fill(const json::value& v, LabelerView& out) {
    std::optional<detail::LikeViewer> viewer;
    Fields fields(v);
    view_fields(fields, out, viewer);
    return finish_view(fields, out, viewer);
}

Result<LabelerView> LabelerView::from_json(const json::value& v) { return detail::from_fill<LabelerView>(v); }

std::optional<Error> fill(const json::value& v, LabelerViewDetailed& out) {
    std::optional<detail::LikeViewer> viewer;
    Fields fields(v);
    view_fields(fields, out, viewer).required("policies", out.policies);
    return finish_view(fields, out, viewer);
}

Result<LabelerViewDetailed> LabelerViewDetailed::from_json(const json::value& v) {
    return detail::from_fill<LabelerViewDetailed>(v);
}

std::optional<Error> fill(const json::value& v, GetServicesOutput& out) {
    return Fields(v).required("views", out.views).done();
}

Result<GetServicesOutput> GetServicesOutput::from_json(const json::value& v) {
    return detail::from_fill<GetServicesOutput>(v);
}

Params GetServices::to_params() const {
    Params params;
    add_param(params, "dids", dids);
    add_param(params, "detailed", detailed);
    return params;
}

}  // namespace atproto::lexicon::labeler
