#pragma once
// Reading lexicon types straight from an answer's body, and writing query
// parameters.
//
// The body is scanned once into a flat list of tokens (a few bytes each, no
// allocation per value; strings stay where they are in the body unless they
// had escapes), and the typed value is filled from that list by each type's
// field list (lexicon_fields.hpp). Values kept as they came (a post's record,
// a union member of an unknown type) are written or built straight from the
// tokens.
//
// The body reads as its parsed document would: a key given twice counts with
// its last value, in the place of its first. Odd data gives an error value
// that names where it happened: "expected a string (at feed[3].post.author.handle)".

#include <atproto/datetime.hpp>
#include <atproto/error.hpp>
#include <atproto/json.hpp>
#include <atproto/lexicon/actor.hpp>
#include <atproto/lexicon/convo.hpp>
#include <atproto/lexicon/decode.hpp>
#include <atproto/lexicon/feed.hpp>
#include <atproto/lexicon/graph.hpp>
#include <atproto/lexicon/label.hpp>
#include <atproto/lexicon/labeler.hpp>
#include <atproto/lexicon/moderation.hpp>
#include <atproto/lexicon/repo.hpp>
#include <atproto/lexicon/unspecced.hpp>
#include <atproto/params.hpp>

#include <boost/json/value.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace atproto::lexicon::detail {

struct Token {
    enum class Kind : std::uint8_t { object, array, key, string, int64, uint64, double_, boolean, null };

    Kind kind;
    bool copied = false;  // key, string: not where it is in the body, as it had escapes
    std::uint32_t size;   // key, string: its bytes; object, array: its members
    union {
        const char* data;  // key, string
        std::size_t end;   // object, array: how many tokens on the token after its last member is
        std::int64_t i;
        std::uint64_t u;
        double d;
        bool b;
    };

    std::string_view view() const { return {data, size}; }
    bool is_container() const { return kind == Kind::object || kind == Kind::array; }
};

// The token after the value at `t`.
inline const Token* next(const Token* t) { return t->is_container() ? t + t->end : t + 1; }

// Nothing, or why a value could not be read.
using Failure = std::optional<Error>;

// Adds one step to the location of a decoding error: a key, or "[index]".
void add_path(Error& error, std::string_view key);
void add_index(Error& error, std::size_t index);

inline Error expected(std::string_view what) { return Error::decode(fmt::format("expected {}", what)); }

inline Failure with_path(Failure error, std::string_view key) {
    if (error) add_path(*error, key);
    return error;
}

// An item that cannot be read is left out (and logged), not the whole list:
// one odd post must not empty a timeline.
void log_skipped(Error error, std::size_t index);

// Scans `body` and hands its first token to `read` while the tokens live.
// Fails when the body is not one JSON document (nesting at most 64 deep,
// UTF-8 checked), or with what `read` gives; an exception on the way is a
// failure too.
Failure read_body(std::string_view body, const std::function<Failure(const Token*)>& read);

// The value at `t` as a document of its own: an object or array in one block
// of memory that lives as long as its last copy.
boost::json::value capture(const Token* t);

// The last member named `key` of the object at `t`, if any.
const Token* last_member(const Token* t, std::string_view key);

Failure read(const Token* t, std::string& out);
Failure read(const Token* t, std::int64_t& out);
Failure read(const Token* t, bool& out);
Failure read(const Token* t, Datetime& out);
Failure read(const Token* t, boost::json::value& out);
Failure read(const Token* t, atproto::json::RawValue& out);

// How a field is taken:
// - required: must be there; null is read as any other value (and fails);
// - optional: absent and null leave the value absent;
// - or_default: absent and null leave the value as it is (an empty list, false...);
// - lenient: a field no one relies on: read when it can be, else left as it
//   is, never a reason to refuse the whole value.
enum class Take { required, optional, or_default, lenient };

// A field: its name, the member it goes to, how it is taken, and, when the
// member is one field of the value found there (`via`, taken leniently), the
// type read there, whose `taken()` gives the member's value.
template <Take how, auto member, typename Via = void>
struct Field {
    std::string_view name;
};

// `Schema<T>::fields`: a tuple of `Field`s, in the order they are read, which
// decides which of two faults is reported.
template <typename T>
struct Schema;

template <typename T>
concept HasSchema = requires { Schema<T>::fields; };

template <HasSchema T>
constexpr auto field_names() {
    return std::apply([](const auto&... f) { return std::array<std::string_view, sizeof...(f)>{f.name...}; },
                      Schema<T>::fields);
}

template <HasSchema T>
constexpr std::size_t field_index(std::string_view name) {
    constexpr auto names = field_names<T>();
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == name) return i;
    }
    throw "no such field";  // at compile time: not a constant
}

template <HasSchema T>
Failure read(const Token* t, T& out);
template <typename T>
Failure read(const Token* t, std::vector<T>& out);
template <typename... Ts>
Failure read(const Token* t, std::variant<Ts...>& out);

template <typename T>
struct Unwrapped {
    using type = T;
};
template <typename T>
struct Unwrapped<std::optional<T>> {
    using type = T;
};

template <typename T, Take how, auto member, typename Via>
Failure read_field(const Token* v, T& out, Field<how, member, Via> f) {
    auto& target = out.*member;
    if constexpr (how == Take::required) {
        if (!v) {
            Error error = Error::decode("missing field");
            add_path(error, f.name);
            return error;
        }
        return with_path(read(v, target), f.name);
    } else {
        if (!v || v->kind == Token::Kind::null) return std::nullopt;
        if constexpr (!std::is_void_v<Via>) {
            static_assert(how == Take::lenient);
            Via via{};
            if (!read(v, via)) target = std::move(via).taken();
            return std::nullopt;
        } else if constexpr (how == Take::optional) {
            return with_path(read(v, target.emplace()), f.name);
        } else if constexpr (how == Take::or_default) {
            return with_path(read(v, target), f.name);
        } else {
            typename Unwrapped<std::remove_cvref_t<decltype(target)>>::type value{};
            if (!read(v, value)) target = std::move(value);
            return std::nullopt;
        }
    }
}

// Whether a key is a field's name; keys are short, and a call to memcmp costs more than comparing them.
inline bool same_key(std::string_view name, std::string_view key) {
    if (name.size() != key.size()) return false;
    const char* a = name.data();
    const char* b = key.data();
    std::size_t n = name.size();
    for (; n >= 8; a += 8, b += 8, n -= 8) {
        std::uint64_t x, y;
        std::memcpy(&x, a, 8);
        std::memcpy(&y, b, 8);
        if (x != y) return false;
    }
    for (; n > 0; --n) {
        if (*a++ != *b++) return false;
    }
    return true;
}

// Reads field `I`; its failure, if any, goes to `error` (not assigned on success: that costs a call a field).
template <std::size_t I, typename T>
bool read_one_field(const Token* v, T& out, Failure& error) {
    Failure failed = read_field(v, out, std::get<I>(Schema<T>::fields));
    if (!failed) [[likely]]
        return true;
    error = std::move(failed);
    return false;
}

template <typename T, std::size_t... I>
Failure read_fields(const std::array<const Token*, sizeof...(I)>& at, T& out, std::index_sequence<I...>) {
    Failure error;
    (void)(read_one_field<I>(at[I], out, error) && ...);
    return error;
}

// Reads the object at `t` by `T`'s field list, then, when that went well,
// hands where each field was found (null: absent) to `then`.
template <HasSchema T, typename Then>
Failure read_object(const Token* t, T& out, Then&& then) {
    if (t->kind != Token::Kind::object) return expected("an object");
    static constexpr auto names = field_names<T>();
    constexpr std::size_t n = names.size();
    std::array<const Token*, n> at{};
    if constexpr (n > 0) {
        // The service writes a view's fields in a steady order, much the order
        // of the list: the search starts after the last field found.
        std::size_t from = 0;
        const Token* end = next(t);
        for (const Token* key = t + 1; key != end;) {
            const Token* value = key + 1;
            for (std::size_t k = 0; k < n; ++k) {
                std::size_t i = from + k;
                if (i >= n) i -= n;
                if (same_key(names[i], key->view())) {
                    at[i] = value;
                    from = i + 1;
                    break;
                }
            }
            key = next(value);
        }
    }
    Failure error = read_fields(at, out, std::make_index_sequence<n>());
    if (!error) then(at);
    return error;
}

template <HasSchema T>
Failure read(const Token* t, T& out) {
    return read_object(t, out, [](const auto&) {});
}

template <typename T>
Failure read(const Token* t, std::vector<T>& out) {
    if (t->kind != Token::Kind::array) return expected("an array");
    out.clear();
    out.reserve(t->size);
    const Token* item = t + 1;
    for (std::size_t i = 0; i < t->size; ++i, item = next(item)) {
        if (auto error = read(item, out.emplace_back())) {
            out.pop_back();
            log_skipped(std::move(*error), i);
        }
    }
    return std::nullopt;
}

// Makes `out` the alternative whose `type_id` is `type` and hands it to
// `read_into`; false when no alternative has that type.
template <typename... Ts, typename F>
bool emplace_known(std::variant<Ts...>& out, std::string_view type, F&& read_into) {
    return ([&]<typename T>() {
        if constexpr (std::is_same_v<T, Unknown>) {
            return false;
        } else {
            if (type != T::type_id) return false;
            read_into(out.template emplace<T>());
            return true;
        }
    }.template operator()<Ts>() ||
            ...);
}

// An open union: the alternative whose `type_id` equals the member's `$type`,
// or `Unknown` (last alternative) for any other `$type`, or none.
template <typename... Ts>
Failure read(const Token* t, std::variant<Ts...>& out) {
    if (t->kind != Token::Kind::object) return expected("an object");
    std::string_view type;
    if (const Token* given = last_member(t, "$type"); given && given->kind == Token::Kind::string) {
        type = given->view();
    }
    Failure error;
    const bool known = emplace_known(out, type, [&](auto& alternative) { error = read(t, alternative); });
    if (!known) out.template emplace<Unknown>(Unknown{std::string(type), capture(t)});
    return error;
}

// `read` as found for `T` (by argument-dependent lookup, so a type's own reader counts).
template <typename T>
Failure read_value(const Token* t, T& out) {
    return read(t, out);
}

// A value already parsed, read as its compact text would be.
template <typename T>
Result<T> from_value(const boost::json::value& v) {
    return decode<T>(atproto::json::RawValue(v).text());
}

// Query parameters: absent optional values send nothing.
void add_param(Params& params, std::string_view name, std::string_view value);
void add_param(Params& params, std::string_view name, const std::string& value);
void add_param(Params& params, std::string_view name, const std::optional<std::string>& value);
void add_param(Params& params, std::string_view name, std::optional<std::int64_t> value);
void add_param(Params& params, std::string_view name, std::optional<bool> value);
void add_param(Params& params, std::string_view name, const std::vector<std::string>& values);

}  // namespace atproto::lexicon::detail

namespace atproto::lexicon {

template <typename T>
Result<T> decode(std::string_view body) {
    T out{};
    if (auto error = detail::read_body(body, [&](const detail::Token* t) { return detail::read_value(t, out); })) {
        return std::unexpected(std::move(*error));
    }
    return Result<T>(std::move(out));
}

}  // namespace atproto::lexicon

// For a type `T` of namespace atproto::lexicon (named from there): the
// library's instance of `decode<T>`, and `T::from_json`.
#define QUEV_LEXICON_DECODED(T)                          \
    template Result<T> decode<T>(std::string_view body); \
    Result<T> T::from_json(const boost::json::value& v) { return detail::from_value<T>(v); }
