#pragma once
// Reading a view straight from the body, without building the document.
//
// The body is scanned once into a flat list of tokens (a few bytes each, no
// allocation per value; strings stay where they are in the body), and the
// typed view is filled from that list by the same field lists the reader of
// a parsed document uses (lexicon_fields.hpp). Values kept as they came (a
// post's record, a union member of unknown type) are built straight into
// their own memory.
//
// This path only takes what it can read exactly as the document reader
// would: anything else (invalid JSON, a missing or ill-typed field, even a
// lenient one, a repeated field, an item that would be left out, a union
// whose `$type` is given twice) makes it give up, and the caller
// decodes the body through the parsed document, which gives the same result,
// the same error and the same log lines it always did.

#include "lexicon_fields.hpp"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>
#include <utility>

namespace atproto::lexicon::detail::one_pass {

struct Token {
    enum class Kind : std::uint8_t { object, array, key, string, int64, uint64, double_, boolean, null };

    Kind kind;
    bool copied = false;  // key, string: not where it is in the body, as it had escapes
    std::uint32_t size;   // key, string: its bytes; object, array: its members
    union {
        const char* data;  // key, string
        std::size_t end;   // object, array: index of the token after its last member
        std::int64_t i;
        std::uint64_t u;
        double d;
        bool b;
    };

    std::string_view view() const { return {data, size}; }
};

// Where reading stands in the token list.
struct Cursor {
    const Token* base;
    const Token* t;

    const Token* end_of(const Token* container) const { return base + container->end; }
    // The token after the value at `t`.
    void skip() {
        if (t->kind == Token::Kind::object || t->kind == Token::Kind::array) {
            t = end_of(t);
        } else {
            ++t;
        }
    }
};

// Scans `body` into the thread's token list; `run` reads from it while it
// lives. False when the body is not a JSON document the parser of
// `parse_and` would take, or when `run` gives up or throws.
bool scan_and(std::string_view body, const std::function<bool(Cursor&)>& run);

// The value at `c` as a document of its own: an object or array in one block
// of memory that lives as long as its last copy.
json::value capture(const Token* value);

bool read(Cursor& c, std::string& out);
bool read(Cursor& c, std::int64_t& out);
bool read(Cursor& c, bool& out);
bool read(Cursor& c, Datetime& out);
bool read(Cursor& c, json::value& out);
bool read(Cursor& c, atproto::json::RawValue& out);

template <HasSchema T>
bool read(Cursor& c, T& out);
template <typename T>
bool read(Cursor& c, std::vector<T>& out);
template <typename... Ts>
bool read(Cursor& c, std::variant<Ts...>& out);

template <typename T>
bool read(Cursor& c, std::vector<T>& out) {
    if (c.t->kind != Token::Kind::array) return false;
    const Token* end = c.end_of(c.t);
    out.clear();
    out.reserve(c.t->size);
    ++c.t;
    while (c.t != end) {
        if (!read(c, out.emplace_back())) return false;
    }
    return true;
}

template <typename T>
struct IsOptional : std::false_type {};
template <typename T>
struct IsOptional<std::optional<T>> : std::true_type {};

template <typename T, Take how, auto member>
bool read_field(Cursor& c, T& out, Field<how, member>) {
    auto& target = out.*member;
    if (c.t->kind == Token::Kind::null) {
        if constexpr (how == Take::required) {
            return false;
        } else {
            ++c.t;
            return true;
        }
    }
    if constexpr (IsOptional<std::remove_cvref_t<decltype(target)>>::value) {
        return read(c, target.emplace());
    } else {
        return read(c, target);
    }
}

template <typename T, std::size_t... I>
bool read_field_at(std::size_t i, Cursor& c, T& out, std::index_sequence<I...>) {
    bool ok = false;
    (void)((i == I ? (ok = read_field(c, out, std::get<I>(Schema<T>::fields)), true) : false) || ...);
    return ok;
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

// The members of an object up to `end`, `c` at a key.
template <HasSchema T>
bool read_members(Cursor& c, const Token* end, T& out) {
    static constexpr auto names = field_names<T>();
    static constexpr std::size_t n = names.size();
    static_assert(n <= 64);
    std::uint64_t seen = 0;
    std::size_t next = 0;
    while (c.t != end) {
        const std::string_view key = c.t->view();
        ++c.t;
        // Fields mostly come in the order of the list: start after the last one found.
        std::size_t found = n;
        for (std::size_t k = 0; k < n; ++k) {
            std::size_t i = next + k;
            if (i >= n) i -= n;
            if (same_key(names[i], key)) {
                found = i;
                break;
            }
        }
        if (found == n) {
            c.skip();
            continue;
        }
        const std::uint64_t bit = std::uint64_t{1} << found;
        if (seen & bit) return false;
        seen |= bit;
        next = found + 1;
        if (!read_field_at(found, c, out, std::make_index_sequence<n>())) return false;
    }
    constexpr std::uint64_t required = required_mask<T>();
    return (seen & required) == required;
}

template <HasSchema T>
bool read(Cursor& c, T& out) {
    if (c.t->kind != Token::Kind::object) return false;
    const Token* end = c.end_of(c.t);
    ++c.t;
    return read_members(c, end, out);
}

// An open union: the alternative named by the member's `$type`, wherever
// it stands among the members, or `Unknown`.
template <typename... Ts>
bool read(Cursor& c, std::variant<Ts...>& out) {
    const Token* object = c.t;
    if (object->kind != Token::Kind::object) return false;
    const Token* end = c.end_of(object);
    std::string_view type;
    int types = 0;
    for (c.t = object + 1; c.t != end; c.skip()) {
        const bool is_type = c.t->view() == "$type";
        ++c.t;
        if (!is_type) continue;
        // Given twice, which one counts is left to the document.
        if (++types > 1) return false;
        if (c.t->kind == Token::Kind::string) type = c.t->view();
    }
    c.t = object;
    bool ok = true;
    const bool known = emplace_known(out, type, [&](auto& alternative) { ok = read(c, alternative); });
    if (!known) out.template emplace<Unknown>(Unknown{std::string(type), capture(object)});
    c.t = end;
    return ok;
}

// Reads the whole body as `T`; false when the body must go through the document.
template <HasSchema T>
bool read_body(std::string_view body, T& out) {
    return scan_and(body, [&](Cursor& c) { return read(c, out); });
}

}  // namespace atproto::lexicon::detail::one_pass
