#pragma once
// What a typed XRPC call looks like. Each call is a struct named after its
// method (`feed::GetTimeline`, `convo::SendMessage`...) holding its
// parameters or input, with
// - `static constexpr std::string_view nsid`, the method's NSID;
// - `using Output = ...`, the decoded answer (a type with `from_json`);
// - a query: `Params to_params() const` (arrays as repeated names, absent
//   optional parameters left out);
// - a procedure: `boost::json::value to_json() const`, the input body.

#include <atproto/error.hpp>
#include <atproto/params.hpp>

#include <boost/json/value.hpp>

#include <concepts>
#include <string_view>

namespace atproto::lexicon {

template <typename C>
concept QueryCall = requires(const C& call, const boost::json::value& v) {
    { C::nsid } -> std::convertible_to<std::string_view>;
    { call.to_params() } -> std::same_as<Params>;
    { C::Output::from_json(v) } -> std::same_as<Result<typename C::Output>>;
};

template <typename C>
concept ProcedureCall = requires(const C& call, const boost::json::value& v) {
    { C::nsid } -> std::convertible_to<std::string_view>;
    { call.to_json() } -> std::same_as<boost::json::value>;
    { C::Output::from_json(v) } -> std::same_as<Result<typename C::Output>>;
};

}  // namespace atproto::lexicon
