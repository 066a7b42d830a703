/*
 * Reads and writes JSON on top of Boost.JSON. parse_strict drives a parser whose handler builds
 * the value and refuses repeated keys, while parse leaves all of that to Boost; both turn failures
 * into decode errors. There are two writers, an indented one behind write_pretty and a compact one
 * that fills RawValue, and they differ on numbers that are not finite. RawValue keeps its JSON as
 * text and parses it when value() is called. The field helpers check the types of members in an
 * object that is already parsed.
 */
#include <atproto/json.hpp>

#include <boost/json/basic_parser_impl.hpp>
#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <boost/json/value_stack.hpp>

#include <fmt/format.h>

#include <cmath>
#include <ostream>
#include <unordered_set>
#include <vector>

namespace atproto::json {

namespace bj = boost::json;

namespace {

// Starts at 1 because an error code with value 0 counts as success.
enum class StrictError { duplicate_key = 1 };

struct StrictCategory final : boost::system::error_category {
    const char* name() const noexcept override { return "atproto.json"; }
    std::string message(int) const override { return "duplicate key"; }
};

// Boost compares categories without an id by address, so parse_strict recognises the handler's
// error only because both use this one instance.
const StrictCategory strict_category;

// Builds the value like Boost's own parser does, and keeps the keys of every
// open object to refuse a repeated one.
struct StrictHandler {
    // The parser reads these four limits from its handler and fails on anything larger, so the
    // stack is never asked for more than a Boost container can hold.
    static constexpr std::size_t max_object_size = bj::object::max_size();
    static constexpr std::size_t max_array_size = bj::array::max_size();
    static constexpr std::size_t max_key_size = bj::string::max_size();
    static constexpr std::size_t max_string_size = bj::string::max_size();

    bj::value_stack stack;
    // The sets nest as the objects do, so {"a":{"a":1}} passes and {"a":1,"a":2} is refused.
    std::vector<std::unordered_set<std::string>> keys;  // one set per open object
    std::string key;                                    // the key being read
    std::string duplicate;

    bool on_document_begin(bj::error_code&) { return true; }
    bool on_document_end(bj::error_code&) { return true; }
    bool on_object_begin(bj::error_code&) {
        keys.emplace_back();
        return true;
    }
    bool on_object_end(std::size_t n, bj::error_code&) {
        keys.pop_back();
        stack.push_object(n);
        return true;
    }
    bool on_array_begin(bj::error_code&) { return true; }
    bool on_array_end(std::size_t n, bj::error_code&) {
        stack.push_array(n);
        return true;
    }
    // A key can arrive in pieces: key collects them for the comparison, while push_chars holds
    // them on the stack until push_key adds the last one.
    bool on_key_part(bj::string_view s, std::size_t, bj::error_code&) {
        key.append(s.data(), s.size());
        stack.push_chars(s);
        return true;
    }
    bool on_key(bj::string_view s, std::size_t, bj::error_code& ec) {
        key.append(s.data(), s.size());
        if (!keys.back().insert(key).second) {
            duplicate = std::move(key);
            ec = bj::error_code(static_cast<int>(StrictError::duplicate_key), strict_category);
            return false;
        }
        // Without this the next key would be appended to this one: after "ab", the key "c" would
        // be taken for "abc".
        key.clear();
        stack.push_key(s);
        return true;
    }
    bool on_string_part(bj::string_view s, std::size_t, bj::error_code&) {
        stack.push_chars(s);
        return true;
    }
    bool on_string(bj::string_view s, std::size_t, bj::error_code&) {
        stack.push_string(s);
        return true;
    }
    bool on_number_part(bj::string_view, bj::error_code&) { return true; }
    bool on_int64(std::int64_t i, bj::string_view, bj::error_code&) {
        stack.push_int64(i);
        return true;
    }
    bool on_uint64(std::uint64_t u, bj::string_view, bj::error_code&) {
        stack.push_uint64(u);
        return true;
    }
    bool on_double(double d, bj::string_view, bj::error_code&) {
        stack.push_double(d);
        return true;
    }
    bool on_bool(bool b, bj::error_code&) {
        stack.push_bool(b);
        return true;
    }
    bool on_null(bj::error_code&) {
        stack.push_null();
        return true;
    }
    bool on_comment_part(bj::string_view, bj::error_code&) { return true; }
    bool on_comment(bj::string_view, bj::error_code&) { return true; }
};

// Calls itself for members and elements, with depth counting levels of two spaces. The caller has
// already indented the line on which the value starts, so only the later lines are indented here:
// {"a":[1]} at depth 0 puts "a" after two spaces and 1 after four.
void write(std::string& out, const bj::value& value, int depth) {
    const auto indent = [&](int d) { out.append(static_cast<std::size_t>(d) * 2, ' '); };
    switch (value.kind()) {
        case bj::kind::object: {
            const auto& object = value.get_object();
            if (object.empty()) {
                out += "{}";
                return;
            }
            out += "{\n";
            bool first = true;
            for (const auto& entry : object) {
                if (!first) out += ",\n";
                first = false;
                indent(depth + 1);
                out += bj::serialize(bj::string_view(entry.key()));
                out += ": ";
                write(out, entry.value(), depth + 1);
            }
            out += '\n';
            indent(depth);
            out += '}';
            return;
        }
        case bj::kind::array: {
            const auto& array = value.get_array();
            if (array.empty()) {
                out += "[]";
                return;
            }
            out += "[\n";
            bool first = true;
            for (const auto& element : array) {
                if (!first) out += ",\n";
                first = false;
                indent(depth + 1);
                write(out, element, depth + 1);
            }
            out += '\n';
            indent(depth);
            out += ']';
            return;
        }
        case bj::kind::double_:
            // A number out of range parses as infinity (and, in this Boost,
            // some as NaN); JSON cannot say either, so they are written as null
            // as JavaScript does, and the file stays readable.
            if (!std::isfinite(value.get_double())) {
                out += "null";
                return;
            }
            out += bj::serialize(value);
            return;
        default: out += bj::serialize(value);
    }
}

// Deep enough for the service's nested views (threads, quoted posts).
bj::parse_options options() {
    bj::parse_options o;
    // Boost's default is 32. Deeper text is refused, which also bounds the recursion of the two
    // writers for parsed values.
    o.max_depth = 64;
    return o;
}

Error field_error(std::string_view key, std::string_view expected) {
    return Error::decode(fmt::format("field {:?}: expected {}", key, expected));
}

}  // namespace

Result<bj::value> parse_strict(std::string_view text) {
    bj::basic_parser<StrictHandler> parser(options());
    // A value_stack has to be reset before it takes its first value.
    parser.handler().stack.reset();
    bj::error_code ec;
    // The false says that no more text follows, so a number at the very end counts as complete;
    // used is how much the parser consumed.
    const std::size_t used = parser.write_some(false, text.data(), text.size(), ec);
    // Only whitespace may follow the value: "{}" with a newline passes, "{} x" becomes extra_data.
    if (!ec && text.substr(used).find_first_not_of(" \t\r\n") != std::string_view::npos) {
        ec = bj::error::extra_data;
    }
    if (ec) {
        // A repeated empty key, as in {"":1,"":2}, leaves duplicate empty, so the category is
        // checked as well.
        if (!parser.handler().duplicate.empty() || ec.category() == strict_category) {
            return std::unexpected(Error::decode(fmt::format("duplicate key {:?}", parser.handler().duplicate)));
        }
        return std::unexpected(Error::decode(fmt::format("invalid JSON: {}", ec.message())));
    }
    return parser.handler().stack.release();
}

// Unlike parse_strict this accepts a repeated key, and Boost then keeps the last value:
// {"a":1,"a":2} gives 2 for a.
Result<bj::value> parse(std::string_view text) {
    bj::error_code ec;
    bj::value value = bj::parse(bj::string_view(text.data(), text.size()), ec, {}, options());
    if (ec) {
        return std::unexpected(Error::decode(fmt::format("invalid JSON: {}", ec.message())));
    }
    return value;
}

void detail::append_double(std::string& out, double d) {
    // Boost writes "Infinity" and "NaN", which no parser takes back. A number
    // too large for a double is read as infinite, as the service's was; the
    // parser makes NaN only of a zero with a huge exponent (0e999), which is zero.
    if (std::isinf(d)) {
        out += d > 0 ? "1e99999" : "-1e99999";
    } else if (std::isnan(d)) {
        out += "0E0";
    } else {
        out += bj::serialize(bj::value(d));
    }
}

namespace {

// Walks the containers itself instead of handing them whole to bj::serialize, because a double at
// any depth has to go through append_double.
void write_compact(std::string& out, const bj::value& value) {
    switch (value.kind()) {
        case bj::kind::object: {
            out += '{';
            bool first = true;
            for (const auto& member : value.get_object()) {
                if (!first) out += ',';
                first = false;
                out += bj::serialize(member.key());
                out += ':';
                write_compact(out, member.value());
            }
            out += '}';
            break;
        }
        case bj::kind::array: {
            out += '[';
            bool first = true;
            for (const auto& element : value.get_array()) {
                if (!first) out += ',';
                first = false;
                write_compact(out, element);
            }
            out += ']';
            break;
        }
        case bj::kind::double_: detail::append_double(out, value.get_double()); break;
        default: out += bj::serialize(value);
    }
}

}  // namespace

RawValue::RawValue(const bj::value& value) {
    // Null leaves text_ untouched, just as from_text does for "null", so nulls made either way
    // hold the same text.
    if (!value.is_null()) write_compact(text_, value);
}

// Stores the text without parsing it, so text that is not valid JSON shows only later, when
// value() gives null. Only the exact text "null" is special, not one with spaces around it.
RawValue RawValue::from_text(std::string text) {
    RawValue raw;
    if (text != "null") raw.text_ = std::move(text);
    return raw;
}

bj::value RawValue::value() const {
    bj::error_code ec;
    bj::value value = bj::parse(bj::string_view(text().data(), text().size()), ec, {}, options());
    return ec ? bj::value() : value;
}

// Equal text settles it without parsing. Otherwise the parsed values decide, so spacing and the
// order of members do not matter.
bool RawValue::operator==(const RawValue& other) const { return text_ == other.text_ || value() == other.value(); }

std::ostream& operator<<(std::ostream& out, const RawValue& raw) { return out << raw.text(); }

std::string write_pretty(const bj::value& value) {
    std::string out;
    write(out, value, 0);
    return out;
}

Result<std::string> string_field(const bj::object& object, std::string_view key) {
    const bj::value* v = object.if_contains(bj::string_view(key.data(), key.size()));
    if (!v || !v->is_string()) {
        // A null is present but not a string, so it gets the first message; only an absent key is
        // called missing.
        return std::unexpected(field_error(key, v ? "a string" : "a string, it is missing"));
    }
    return std::string(v->get_string());
}

// Absent and null both give an empty optional, while any other type is an error, so a caller can
// tell a field left out from a malformed one.
Result<std::optional<std::string>> optional_string_field(const bj::object& object, std::string_view key) {
    const bj::value* v = object.if_contains(bj::string_view(key.data(), key.size()));
    if (!v || v->is_null()) return std::optional<std::string>();
    if (!v->is_string()) return std::unexpected(field_error(key, "a string"));
    return std::optional<std::string>(std::string(v->get_string()));
}

Result<std::optional<bool>> optional_bool_field(const bj::object& object, std::string_view key) {
    const bj::value* v = object.if_contains(bj::string_view(key.data(), key.size()));
    if (!v || v->is_null()) return std::optional<bool>();
    if (!v->is_bool()) return std::unexpected(field_error(key, "a boolean"));
    return std::optional<bool>(v->get_bool());
}

// The pointer refers into value, so it must not be used after value is changed or destroyed.
Result<const bj::object*> object_of(const bj::value& value, std::string_view what) {
    if (!value.is_object()) {
        return std::unexpected(Error::decode(fmt::format("{}: expected an object", what)));
    }
    return &value.get_object();
}

}  // namespace atproto::json
