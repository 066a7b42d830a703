#pragma once
// com.atproto.label.defs

#include <atproto/datetime.hpp>
#include <atproto/error.hpp>

#include <boost/json/value.hpp>

#include <optional>
#include <string>

namespace atproto::lexicon::label {

// A label on an account or a record (#label).
struct Label {
    std::string src;                 // DID of the labeler
    std::string uri;                 // labeled account (a DID) or record (an AT-URI)
    std::optional<std::string> cid;  // the labeled record's version, absent for accounts
    std::string val;                 // the label value, e.g. "spam"
    std::optional<bool> neg;         // true: this negates an earlier label
    Datetime cts;                    // when it was made
    std::optional<Datetime> exp;     // when it expires

    static Result<Label> from_json(const boost::json::value& v);
    bool operator==(const Label&) const = default;
};

}  // namespace atproto::lexicon::label
