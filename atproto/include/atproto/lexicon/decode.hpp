#pragma once
// Decoding the service's answers into lexicon types.
//
// `decode<T>(body)` reads an answer's body straight into `T`, in one pass;
// every decoded type also has `static Result<T> from_json(const boost::json::value&)`
// for a value already parsed. Decoding never throws and never aborts:
// malformed JSON, wrong types, numbers out of range, missing required fields
// and invalid UTF-8 all give an `Error::Kind::Decode` whose message says what
// and where, e.g. "expected a string (at feed[3].post.author.handle)".
// Unknown fields are ignored. An open union keeps a member of a `$type` it
// does not know as `Unknown` instead of failing. A key given twice counts
// with its last value, as in a parsed document.

#include <atproto/error.hpp>

#include <boost/json/value.hpp>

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

// Reads an answer's body as `T`. Defined for every view, record and answer
// of the lexicon headers.
template <typename T>
Result<T> decode(std::string_view body);

}  // namespace atproto::lexicon
