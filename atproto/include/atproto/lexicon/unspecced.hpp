/*
 * Asks for the signed-in account's age assurance state, with the state type serving directly as
 * the call's output.
 */
#pragma once
// app.bsky.unspecced

#include <atproto/datetime.hpp>
#include <atproto/error.hpp>
#include <atproto/lexicon/call.hpp>

#include <boost/json/value.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace atproto::lexicon::unspecced {

struct AgeAssuranceState {
    std::string status;  // "unknown", "pending", "assured", "blocked"
    std::optional<Datetime> last_initiated_at;

    static Result<AgeAssuranceState> from_json(const boost::json::value& v);
    bool operator==(const AgeAssuranceState&) const = default;
};

struct GetAgeAssuranceState {
    static constexpr std::string_view nsid = "app.bsky.unspecced.getAgeAssuranceState";
    using Output = AgeAssuranceState;

    // The call takes no arguments; the empty list keeps the same to_params interface as the other
    // query types.
    Params to_params() const { return {}; }
};

}  // namespace atproto::lexicon::unspecced
