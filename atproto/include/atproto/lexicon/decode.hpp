#pragma once
// Decoding the service's answers into lexicon types.
//
// Every decoded type `T` has `static Result<T> from_json(const boost::json::value&)`.
// Decoding never throws and never aborts: malformed JSON, wrong types,
// numbers out of range, missing required fields and invalid UTF-8 all give
// an `Error::Kind::Decode` whose message says what and where, e.g.
// "expected a string (at feed[3].post.author.handle)". Unknown fields are
// ignored. An open union keeps a member of a `$type` it does not know as
// `Unknown` instead of failing.

#include <atproto/error.hpp>

#include <boost/json/value.hpp>

#include <concepts>
#include <functional>
#include <string>
#include <string_view>

namespace atproto::lexicon {

// A member of an open union whose `$type` this client does not know (or
// that has none): its type and the whole member, kept as it came.
struct Unknown {
    std::string type;
    boost::json::value value;

    bool operator==(const Unknown&) const = default;
};

namespace detail {

// Parses `body` (into an arena that lives for the call, nesting at most 64
// deep, UTF-8 checked) and hands the document to `use`; any exception on
// the way becomes a decode error.
Result<void> parse_and(std::string_view body, const std::function<Result<void>(const boost::json::value&)>& use);

}  // namespace detail

// Parses an answer's body and decodes it as `T`. A type with a
// `read_in_one_pass(body, T&)` (found by argument-dependent lookup) is read
// straight from the body when that can be done; whatever that reader does
// not take goes through the parsed document, with the same result.
template <typename T>
Result<T> decode(std::string_view body) {
    if constexpr (requires(T& t) {
                      { read_in_one_pass(body, t) } -> std::same_as<bool>;
                  }) {
        T out;
        if (read_in_one_pass(body, out)) return out;
    }
    Result<T> out = std::unexpected(Error::decode("not decoded"));
    auto parsed = detail::parse_and(body, [&](const boost::json::value& v) -> Result<void> {
        out = T::from_json(v);
        return {};
    });
    if (!parsed) return std::unexpected(std::move(parsed.error()));
    return out;
}

}  // namespace atproto::lexicon
