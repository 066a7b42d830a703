#pragma once
// JSON helpers shared by the layer: a strict parse for files we own, a
// pretty writer with a fixed layout, and typed field access for decoders.

#include <atproto/error.hpp>

#include <boost/json/value.hpp>

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

namespace atproto::json {

// Parses one JSON document. Unlike a plain parse it rejects an object that
// names a key twice (instead of keeping the last value), and it rejects
// trailing data, comments and invalid UTF-8.
Result<boost::json::value> parse_strict(std::string_view text);

// Parses one JSON document leniently about duplicate keys (service answers).
Result<boost::json::value> parse(std::string_view text);

// Two-space indentation, one line per key or element, `"key": value`,
// empty containers as `{}` and `[]`, no newline after the last character.
std::string write_pretty(const boost::json::value& value);

// Field access for decoders: the error names the field and what was wrong.
// Absent and null are the same for the optional forms.
Result<std::string> string_field(const boost::json::object& object, std::string_view key);
Result<std::optional<std::string>> optional_string_field(const boost::json::object& object, std::string_view key);
Result<std::optional<bool>> optional_bool_field(const boost::json::object& object, std::string_view key);
Result<const boost::json::object*> object_of(const boost::json::value& value, std::string_view what);

// A value kept as its compact text, read when asked: for values the client
// reads a few fields of once, if at all, such as a post's record. The text is
// what `boost::json::serialize` writes, but for numbers it cannot write so that
// they read back: an infinite one is 1e99999, which reads back as one, and NaN
// (what the parser makes of 0e999) is zero. Empty, it is null.
class RawValue {
public:
    RawValue() = default;
    explicit RawValue(const boost::json::value& value);

    // `text` must be one JSON document; readers that have checked it hand it over.
    static RawValue from_text(std::string text);

    std::string_view text() const { return text_.empty() ? std::string_view("null") : std::string_view(text_); }
    // The value, parsed again, in the default memory.
    boost::json::value value() const;

    // The same value, however it is written.
    bool operator==(const RawValue& other) const;
    friend std::ostream& operator<<(std::ostream& out, const RawValue& raw);

private:
    std::string text_;
};

namespace detail {
// `d` as `RawValue` writes it.
void append_double(std::string& out, double d);
}  // namespace detail

}  // namespace atproto::json
