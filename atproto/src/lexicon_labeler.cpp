#include <atproto/lexicon/labeler.hpp>

#include "lexicon_read.hpp"

namespace atproto::lexicon::labeler {

using detail::add_param;
using detail::Fields;
namespace json = boost::json;

namespace {

Fields& view_fields(Fields& fields, LabelerView& out, std::optional<detail::LikeViewer>& viewer) {
    return fields.required("uri", out.uri)
        .required("cid", out.cid)
        .required("creator", out.creator)
        .optional("likeCount", out.like_count)
        .optional("viewer", viewer)
        .required("indexedAt", out.indexed_at)
        .or_default("labels", out.labels);
}

template <typename View>
Result<View> finish_view(Fields& fields, View&& out, std::optional<detail::LikeViewer>& viewer) {
    if (viewer) out.viewer_like = std::move(viewer->like);
    return fields.finish(std::forward<View>(out));
}

}  // namespace

Result<LabelValueStrings> LabelValueStrings::from_json(const json::value& v) {
    LabelValueStrings out;
    return Fields(v)
        .required("lang", out.lang)
        .required("name", out.name)
        .required("description", out.description)
        .finish(std::move(out));
}

Result<LabelValueDefinition> LabelValueDefinition::from_json(const json::value& v) {
    LabelValueDefinition out;
    return Fields(v)
        .required("identifier", out.identifier)
        .required("severity", out.severity)
        .required("blurs", out.blurs)
        .optional("defaultSetting", out.default_setting)
        .optional("adultOnly", out.adult_only)
        .required("locales", out.locales)
        .finish(std::move(out));
}

Result<LabelerPolicies> LabelerPolicies::from_json(const json::value& v) {
    LabelerPolicies out;
    return Fields(v)
        .required("labelValues", out.label_values)
        .or_default("labelValueDefinitions", out.label_value_definitions)
        .finish(std::move(out));
}

Result<LabelerView> LabelerView::from_json(const json::value& v) {
    LabelerView out;
    std::optional<detail::LikeViewer> viewer;
    Fields fields(v);
    view_fields(fields, out, viewer);
    return finish_view(fields, std::move(out), viewer);
}

Result<LabelerViewDetailed> LabelerViewDetailed::from_json(const json::value& v) {
    LabelerViewDetailed out;
    std::optional<detail::LikeViewer> viewer;
    Fields fields(v);
    view_fields(fields, out, viewer).required("policies", out.policies);
    return finish_view(fields, std::move(out), viewer);
}

Result<GetServicesOutput> GetServicesOutput::from_json(const json::value& v) {
    GetServicesOutput out;
    return Fields(v).required("views", out.views).finish(std::move(out));
}

Params GetServices::to_params() const {
    Params params;
    add_param(params, "dids", dids);
    add_param(params, "detailed", detailed);
    return params;
}

}  // namespace atproto::lexicon::labeler
