/*
 * Builds the query parameters of the labeler services request and names the labeler types that can
 * be decoded, whose field lists stand in lexicon_fields.hpp.
 */
#include <atproto/lexicon/labeler.hpp>

#include "lexicon_fields.hpp"

namespace atproto::lexicon {

QUEV_LEXICON_DECODED(labeler::LabelValueStrings)
QUEV_LEXICON_DECODED(labeler::LabelValueDefinition)
QUEV_LEXICON_DECODED(labeler::LabelerPolicies)
QUEV_LEXICON_DECODED(labeler::LabelerView)
QUEV_LEXICON_DECODED(labeler::LabelerViewDetailed)
QUEV_LEXICON_DECODED(labeler::GetServicesOutput)

namespace labeler {

using detail::add_param;

Params GetServices::to_params() const {
    Params params;
    add_param(params, "dids", dids);
    add_param(params, "detailed", detailed);
    return params;
}

}  // namespace labeler

}  // namespace atproto::lexicon
