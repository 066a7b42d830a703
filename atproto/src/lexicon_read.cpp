#include "lexicon_read.hpp"

#include <logging/log.hpp>

#include <boost/json/basic_parser_impl.hpp>
#include <boost/json/serialize.hpp>
#include <boost/json/value_stack.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <tuple>
#include <vector>

namespace atproto::lexicon::detail {
namespace {

namespace json = boost::json;
using Kind = Token::Kind;

constexpr std::string_view path_marker = " (at ";

// Lists larger than this (a body of about 250 kB) are given back after their
// body, so that one unusually large answer does not hold its memory for good.
constexpr std::size_t max_kept_tokens = (512 << 10) / sizeof(Token);

// Puts `step` in front of the error's location, starting one if needed.
void prepend(Error& error, std::string_view step) {
    auto& m = error.message;
    const auto at = m.rfind(path_marker);
    if (at == std::string::npos || m.back() != ')') {
        m += fmt::format("{}{})", path_marker, step);
        return;
    }
    const auto start = at + path_marker.size();
    const bool next_is_index = m[start] == '[';
    m.insert(start, next_is_index ? std::string(step) : fmt::format("{}.", step));
}

// Appends a token for each event of the parser. Strings the parser hands
// over in its own buffer (those with escapes, or in parts) are copied; the
// others stay in the body.
struct Scanner {
    static constexpr std::size_t max_object_size = json::object::max_size();
    static constexpr std::size_t max_array_size = json::array::max_size();
    static constexpr std::size_t max_key_size = json::string::max_size();
    static constexpr std::size_t max_string_size = json::string::max_size();

    std::vector<Token>* tokens = nullptr;
    std::vector<std::size_t> open;  // indexes of the open objects and arrays
    std::deque<std::string> copies;
    std::string part;
    std::string_view body;

    Token& add(Kind kind) {
        Token& t = tokens->emplace_back();
        t.kind = kind;
        t.copied = false;
        t.size = 0;
        return t;
    }
    bool add_text(Kind kind, json::string_view s) {
        const char* data = s.data();
        std::size_t size = s.size();
        bool copied = true;
        if (!part.empty()) {
            part.append(s.data(), s.size());
            const std::string& copy = copies.emplace_back(std::move(part));
            part.clear();
            data = copy.data();
            size = copy.size();
        } else if (data < body.data() || data + size > body.data() + body.size()) {
            const std::string& copy = copies.emplace_back(s.data(), s.size());
            data = copy.data();
        } else {
            copied = false;
        }
        if (size > UINT32_MAX) return false;
        Token& t = add(kind);
        t.copied = copied;
        t.data = data;
        t.size = static_cast<std::uint32_t>(size);
        return true;
    }
    bool begin(Kind kind) {
        open.push_back(tokens->size());
        add(kind);
        return true;
    }
    bool end(std::size_t n) {
        Token& t = (*tokens)[open.back()];
        t.end = tokens->size() - open.back();
        open.pop_back();
        if (n > UINT32_MAX) return false;
        t.size = static_cast<std::uint32_t>(n);
        return true;
    }

    bool on_document_begin(json::error_code&) { return true; }
    bool on_document_end(json::error_code&) { return true; }
    bool on_object_begin(json::error_code&) { return begin(Kind::object); }
    bool on_object_end(std::size_t n, json::error_code& ec) {
        if (!end(n)) ec = json::error::object_too_large;
        return !ec;
    }
    bool on_array_begin(json::error_code&) { return begin(Kind::array); }
    bool on_array_end(std::size_t n, json::error_code& ec) {
        if (!end(n)) ec = json::error::array_too_large;
        return !ec;
    }
    bool on_key_part(json::string_view s, std::size_t, json::error_code&) {
        part.append(s.data(), s.size());
        return true;
    }
    bool on_key(json::string_view s, std::size_t, json::error_code& ec) {
        if (!add_text(Kind::key, s)) ec = json::error::key_too_large;
        return !ec;
    }
    bool on_string_part(json::string_view s, std::size_t, json::error_code&) {
        part.append(s.data(), s.size());
        return true;
    }
    bool on_string(json::string_view s, std::size_t, json::error_code& ec) {
        if (!add_text(Kind::string, s)) ec = json::error::string_too_large;
        return !ec;
    }
    bool on_number_part(json::string_view, json::error_code&) { return true; }
    bool on_int64(std::int64_t i, json::string_view, json::error_code&) {
        add(Kind::int64).i = i;
        return true;
    }
    bool on_uint64(std::uint64_t u, json::string_view, json::error_code&) {
        add(Kind::uint64).u = u;
        return true;
    }
    bool on_double(double d, json::string_view, json::error_code&) {
        // The parser makes NaN of a zero with a huge exponent (0e999), which is zero.
        add(Kind::double_).d = std::isnan(d) ? 0.0 : d;
        return true;
    }
    bool on_bool(bool b, json::error_code&) {
        add(Kind::boolean).b = b;
        return true;
    }
    bool on_null(json::error_code&) {
        add(Kind::null);
        return true;
    }
    bool on_comment_part(json::string_view, json::error_code&) { return true; }
    bool on_comment(json::string_view, json::error_code&) { return true; }
};

// Deep enough for the service's nested views (threads, quoted posts).
json::parse_options options() {
    json::parse_options o;
    o.max_depth = 64;
    return o;
}

// The tokens and parser of one thread, kept between bodies.
struct Scanning {
    std::vector<Token> tokens;
    json::basic_parser<Scanner> parser{options()};
    bool busy = false;
};

Failure scan_and_read(Scanning& scanning, std::string_view body, const std::function<Failure(const Token*)>& read) {
    auto& tokens = scanning.tokens;
    auto& parser = scanning.parser;
    struct Release {
        Scanning& s;
        // Nothing of this body outlives the call; a huge list is not kept.
        ~Release() {
            Scanner& scanner = s.parser.handler();
            scanner.copies.clear();
            scanner.part.clear();
            scanner.open.clear();
            scanner.tokens = nullptr;
            s.parser.reset();
            s.tokens.clear();
            if (s.tokens.capacity() > max_kept_tokens) s.tokens = {};
        }
    } release{scanning};
    Scanner& scanner = parser.handler();
    // A compact body has a token for every 14 bytes or so: one list, not grown step by step.
    tokens.reserve(body.size() / 8 + 16);
    scanner.tokens = &tokens;
    scanner.body = body;
    json::error_code ec;
    const std::size_t used = parser.write_some(false, body.data(), body.size(), ec);
    if (!ec && used != body.size()) ec = json::error::extra_data;
    if (ec) return Error::decode(fmt::format("invalid JSON: {}", ec.message()));
    return read(tokens.data());
}

const Token* push(json::value_stack& stack, const Token* t) {
    switch (t->kind) {
        case Kind::object: {
            const Token* p = t + 1;
            for (std::uint32_t k = 0; k < t->size; ++k) {
                stack.push_key(json::string_view(p->data, p->size));
                p = push(stack, p + 1);
            }
            stack.push_object(t->size);
            return p;
        }
        case Kind::array: {
            const Token* p = t + 1;
            for (std::uint32_t k = 0; k < t->size; ++k) p = push(stack, p);
            stack.push_array(t->size);
            return p;
        }
        case Kind::key:
        case Kind::string: stack.push_string(json::string_view(t->data, t->size)); break;
        case Kind::int64: stack.push_int64(t->i); break;
        case Kind::uint64: stack.push_uint64(t->u); break;
        case Kind::double_: stack.push_double(t->d); break;
        case Kind::boolean: stack.push_bool(t->b); break;
        case Kind::null: stack.push_null(); break;
    }
    return t + 1;
}

// Bytes the document of the value at `t` takes (Boost.JSON's tables, long
// strings and keys, with room for their alignment), and the token after it.
std::pair<const Token*, std::size_t> measure(const Token* t) {
    switch (t->kind) {
        case Kind::object:
        case Kind::array: {
            const bool object = t->kind == Kind::object;
            std::size_t bytes = object ? 32 + 40 * std::size_t{t->size} : 16 + 24 * std::size_t{t->size};
            const Token* p = t + 1;
            for (std::uint32_t k = 0; k < t->size; ++k) {
                if (object) bytes += p++->size + 1;
                auto [next, member] = measure(p);
                p = next;
                bytes += member;
            }
            return {p, bytes};
        }
        case Kind::key:
        case Kind::string: return {t + 1, t->size < 15 ? 0 : 12 + std::max<std::size_t>(t->size, 30)};
        default: return {t + 1, 0};
    }
}

// The memory of one captured value: a block sized for it, living as long
// as the value's last copy. The value is built into the block; then the
// block is sealed, and whatever is allocated later (a copy of the value, a
// member added to it) comes from the heap and goes back to it. So copies
// neither grow the block nor share it, whichever threads make them.
class Block : public json::memory_resource {
public:
    void seal() { sealed_ = true; }

protected:
    Block(unsigned char* bytes, std::size_t size) : begin_(bytes), next_(bytes), left_(size) {}

private:
    void* do_allocate(std::size_t n, std::size_t align) override {
        void* p = next_;
        if (!sealed_ && std::align(align, n, p, left_)) {
            next_ = static_cast<unsigned char*>(p) + n;
            left_ -= n;
            return p;
        }
        return align > __STDCPP_DEFAULT_NEW_ALIGNMENT__ ? ::operator new(n, std::align_val_t(align))
                                                        : ::operator new(n);
    }
    void do_deallocate(void* p, std::size_t, std::size_t align) override {
        const std::less<const void*> before;                 // a total order, whatever memory `p` is in
        if (!before(p, begin_) && before(p, next_)) return;  // goes with the block
        if (align > __STDCPP_DEFAULT_NEW_ALIGNMENT__) {
            ::operator delete(p, std::align_val_t(align));
        } else {
            ::operator delete(p);
        }
    }
    bool do_is_equal(const json::memory_resource& other) const noexcept override { return this == &other; }

    unsigned char* begin_;
    unsigned char* next_;
    std::size_t left_;
    bool sealed_ = false;
};

template <std::size_t N>
class BlockOf final : public Block {
public:
    explicit BlockOf(Block*& made) : Block(bytes_, N) { made = this; }

private:
    alignas(std::max_align_t) unsigned char bytes_[N];
};

// Memory for a value of about `bytes`, and the block to seal once it is
// built; a value larger than the largest block lives in the default memory.
std::pair<json::storage_ptr, Block*> memory_for(std::size_t bytes) {
    Block* made = nullptr;
    json::storage_ptr memory = bytes <= 256    ? json::make_shared_resource<BlockOf<256>>(made)
                               : bytes <= 512  ? json::make_shared_resource<BlockOf<512>>(made)
                               : bytes <= 1024 ? json::make_shared_resource<BlockOf<1024>>(made)
                               : bytes <= 2048 ? json::make_shared_resource<BlockOf<2048>>(made)
                               : bytes <= 4096 ? json::make_shared_resource<BlockOf<4096>>(made)
                                               : json::storage_ptr();
    return {std::move(memory), made};
}

// The bytes escaping adds to a string.
std::size_t escapes(std::string_view s) {
    std::size_t bytes = 0;
    for (const char ch : s) {
        const auto u = static_cast<unsigned char>(ch);
        if (u == '"' || u == '\\' || u == '\b' || u == '\t' || u == '\n' || u == '\f' || u == '\r') {
            bytes += 1;
        } else if (u < 0x20) {
            bytes += 5;
        }
    }
    return bytes;
}

// Whether one of the first `n` keys of the object starting at `first` is `key`.
bool among(const Token* first, std::uint32_t n, std::string_view key) {
    for (const Token* k = first; n > 0; --n, k = next(k + 1)) {
        if (k->view() == key) return true;
    }
    return false;
}

// Whether an object of more than a few keys names one twice.
bool repeats_a_key(const Token* t) {
    std::vector<std::string_view> keys;
    keys.reserve(t->size);
    const Token* end = next(t);
    for (const Token* key = t + 1; key != end; key = next(key + 1)) keys.push_back(key->view());
    std::ranges::sort(keys);
    return std::ranges::adjacent_find(keys) != keys.end();
}

// The bytes `write` gives for the value at `t` (for a number, at most), and
// the token after it; nothing when an object in it names a key twice (the
// value is then not written as it stands).
std::pair<const Token*, std::optional<std::size_t>> written_size(const Token* t) {
    switch (t->kind) {
        case Kind::object:
        case Kind::array: {
            const bool object = t->kind == Kind::object;
            if (object && t->size > 8 && repeats_a_key(t)) return {next(t), std::nullopt};
            std::size_t bytes = 2 + 2 * std::size_t{t->size};  // brackets, commas and colons
            const Token* p = t + 1;
            for (std::uint32_t k = 0; k < t->size; ++k) {
                if (object) {
                    if (t->size <= 8 && among(t + 1, k, p->view())) return {next(t), std::nullopt};
                    bytes += 2 + std::size_t{p->size} + (p->copied ? escapes(p->view()) : 0);
                    ++p;
                }
                auto [after, value] = written_size(p);
                if (!value) return {next(t), std::nullopt};
                p = after;
                bytes += *value;
            }
            return {p, bytes};
        }
        case Kind::key:
        case Kind::string: return {t + 1, 2 + std::size_t{t->size} + (t->copied ? escapes(t->view()) : 0)};
        default: return {t + 1, 32};  // no number takes more
    }
}

char* put(char* out, std::string_view s) {
    std::memcpy(out, s.data(), s.size());
    return out + s.size();
}

// Writes the value at `t` as `RawValue` does, from `out` on (as many bytes
// as `written_size` gives at most), and returns the end of what it wrote
// and the token after the value. A string that stood in the body as it is
// needs no escapes.
std::pair<char*, const Token*> write(const Token* t, char* out) {
    switch (t->kind) {
        case Kind::object:
        case Kind::array: {
            const bool object = t->kind == Kind::object;
            *out++ = object ? '{' : '[';
            const Token* p = t + 1;
            for (std::uint32_t k = 0; k < t->size; ++k) {
                if (k) *out++ = ',';
                if (object) {
                    std::tie(out, p) = write(p, out);
                    *out++ = ':';
                }
                std::tie(out, p) = write(p, out);
            }
            *out++ = object ? '}' : ']';
            return {out, p};
        }
        case Kind::key:
        case Kind::string:
            if (t->copied) {
                out = put(out, json::serialize(json::string_view(t->data, t->size)));
            } else {
                *out++ = '"';
                out = put(out, t->view());
                *out++ = '"';
            }
            break;
        case Kind::int64: out = std::to_chars(out, out + 24, t->i).ptr; break;
        case Kind::uint64: out = std::to_chars(out, out + 24, t->u).ptr; break;
        case Kind::double_: {
            std::string number;
            atproto::json::detail::append_double(number, t->d);
            out = put(out, number);
            break;
        }
        case Kind::boolean: out = put(out, t->b ? "true" : "false"); break;
        case Kind::null: out = put(out, "null"); break;
    }
    return {out, t + 1};
}

}  // namespace

void add_path(Error& error, std::string_view key) { prepend(error, key); }
void add_index(Error& error, std::size_t index) { prepend(error, fmt::format("[{}]", index)); }

void log_skipped(Error error, std::size_t index) {
    add_index(error, index);
    logging::error("atproto::lexicon", "left out an item that does not decode: {}", error.message);
}

Failure read_body(std::string_view body, const std::function<Failure(const Token*)>& read) {
    thread_local Scanning kept;
    try {
        if (!kept.busy) {
            kept.busy = true;
            struct Free {
                bool& busy;
                ~Free() { busy = false; }
            } free{kept.busy};
            return scan_and_read(kept, body, read);
        }
        // Read while another body is being read on this thread: lists of its own.
        Scanning own;
        return scan_and_read(own, body, read);
    } catch (const std::exception& e) {
        return Error::decode(fmt::format("cannot decode: {}", e.what()));
    }
}

json::value capture(const Token* t) {
    thread_local json::value_stack stack;
    Block* block = nullptr;
    if (t->is_container()) {
        const std::size_t bytes = measure(t).second;
        auto [memory, made] = memory_for(bytes + bytes / 8);
        stack.reset(std::move(memory));
        block = made;
    } else {
        stack.reset(json::storage_ptr());
    }
    push(stack, t);
    json::value captured = stack.release();
    if (block) block->seal();
    return captured;
}

const Token* last_member(const Token* t, std::string_view key) {
    const Token* found = nullptr;
    const Token* end = next(t);
    for (const Token* k = t + 1; k != end; k = next(k + 1)) {
        if (k->view() == key) found = k + 1;
    }
    return found;
}

Failure read(const Token* t, atproto::json::RawValue& out) {
    const auto size = written_size(t).second;
    if (!size) {
        // Kept as the document keeps it: the last value, in the first one's place.
        out = atproto::json::RawValue(capture(t));
        return std::nullopt;
    }
    std::string text;
    text.resize_and_overwrite(*size, [&](char* buffer, std::size_t) { return write(t, buffer).first - buffer; });
    out = atproto::json::RawValue::from_text(std::move(text));
    return std::nullopt;
}

Failure read(const Token* t, std::string& out) {
    if (t->kind != Kind::string) return expected("a string");
    out.assign(t->data, t->size);
    return std::nullopt;
}

Failure read(const Token* t, std::int64_t& out) {
    if (t->kind != Kind::int64) return expected("an integer");
    out = t->i;
    return std::nullopt;
}

Failure read(const Token* t, bool& out) {
    if (t->kind != Kind::boolean) return expected("a boolean");
    out = t->b;
    return std::nullopt;
}

Failure read(const Token* t, Datetime& out) {
    if (t->kind != Kind::string) return expected("a date-time string");
    auto parsed = Datetime::parse(t->view());
    if (!parsed) return Error::decode(std::move(parsed.error().message));
    out = *parsed;
    return std::nullopt;
}

Failure read(const Token* t, json::value& out) {
    // Constructed in place: assigning would copy it into `out`'s memory.
    std::destroy_at(&out);
    std::construct_at(&out, capture(t));
    return std::nullopt;
}

void add_param(Params& params, std::string_view name, std::string_view value) {
    params.emplace_back(std::string(name), std::string(value));
}

void add_param(Params& params, std::string_view name, const std::string& value) {
    add_param(params, name, std::string_view(value));
}

void add_param(Params& params, std::string_view name, const std::optional<std::string>& value) {
    if (value) add_param(params, name, *value);
}

void add_param(Params& params, std::string_view name, std::optional<std::int64_t> value) {
    if (value) add_param(params, name, std::string_view(fmt::format("{}", *value)));
}

void add_param(Params& params, std::string_view name, std::optional<bool> value) {
    if (value) add_param(params, name, std::string_view(*value ? "true" : "false"));
}

void add_param(Params& params, std::string_view name, const std::vector<std::string>& values) {
    for (const auto& value : values) add_param(params, name, value);
}

}  // namespace atproto::lexicon::detail
