/*
 * Asks for labeling services by DID and decodes what they publish about themselves. The `detailed`
 * flag of the request asks for views with policies instead of plain ones, and the `$type` of an
 * element selects the variant alternative it is decoded into. Policies pair a list of label values
 * with definitions that give severity, blurring and per-language names.
 */
#pragma once
// app.bsky.labeler: labeling services and the label values they define.

#include <atproto/datetime.hpp>
#include <atproto/error.hpp>
#include <atproto/lexicon/actor.hpp>
#include <atproto/lexicon/call.hpp>
#include <atproto/lexicon/decode.hpp>
#include <atproto/lexicon/label.hpp>

#include <boost/json/value.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace atproto::lexicon::labeler {

// com.atproto.label.defs#labelValueDefinitionStrings: names in one language.
struct LabelValueStrings {
    std::string lang;
    std::string name;
    std::string description;

    static Result<LabelValueStrings> from_json(const boost::json::value& v);
    bool operator==(const LabelValueStrings&) const = default;
};

// com.atproto.label.defs#labelValueDefinition
struct LabelValueDefinition {
    std::string identifier;
    std::string severity;  // "inform", "alert", "none"
    std::string blurs;     // "content", "media", "none"
    std::optional<std::string> default_setting;
    std::optional<bool> adult_only;
    std::vector<LabelValueStrings> locales;

    static Result<LabelValueDefinition> from_json(const boost::json::value& v);
    bool operator==(const LabelValueDefinition&) const = default;
};

// #labelerPolicies
struct LabelerPolicies {
    // Joined to the definitions by identifier, not by position; a value can be listed without a
    // definition, so a lookup must allow for a miss.
    std::vector<std::string> label_values;
    std::vector<LabelValueDefinition> label_value_definitions;

    static Result<LabelerPolicies> from_json(const boost::json::value& v);
    bool operator==(const LabelerPolicies&) const = default;
};

// #labelerView
struct LabelerView {
    static constexpr std::string_view type_id = "app.bsky.labeler.defs#labelerView";

    std::string uri;
    std::string cid;
    actor::ProfileView creator;
    std::optional<std::int64_t> like_count;
    std::optional<std::string> viewer_like;  // viewer.like
    Datetime indexed_at;
    std::vector<label::Label> labels;

    static Result<LabelerView> from_json(const boost::json::value& v);
    bool operator==(const LabelerView&) const = default;
};

// #labelerViewDetailed
struct LabelerViewDetailed : LabelerView {
    // Hides the base's constant of the same name, so the two views keep distinct `$type`s although
    // one derives from the other.
    static constexpr std::string_view type_id = "app.bsky.labeler.defs#labelerViewDetailed";

    LabelerPolicies policies;

    static Result<LabelerViewDetailed> from_json(const boost::json::value& v);
    // Compares the LabelerView part first, then policies.
    bool operator==(const LabelerViewDetailed&) const = default;
};

using ServiceView = std::variant<LabelerView, LabelerViewDetailed, Unknown>;

struct GetServicesOutput {
    // Inheritance does not carry over to the variant: std::get_if<LabelerView> gives null for an
    // element holding LabelerViewDetailed, so handle both, and Unknown.
    std::vector<ServiceView> views;

    static Result<GetServicesOutput> from_json(const boost::json::value& v);
    bool operator==(const GetServicesOutput&) const = default;
};

struct GetServices {
    static constexpr std::string_view nsid = "app.bsky.labeler.getServices";
    using Output = GetServicesOutput;

    std::vector<std::string> dids;
    // Unset sends no parameter, unlike an explicit false.
    std::optional<bool> detailed = {};

    Params to_params() const;
};

}  // namespace atproto::lexicon::labeler
