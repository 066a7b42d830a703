#include "lexicon_one_pass.hpp"

#include <boost/json/basic_parser_impl.hpp>
#include <boost/json/serialize.hpp>
#include <boost/json/value_stack.hpp>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <tuple>
#include <vector>

namespace atproto::lexicon::detail::one_pass {
namespace {

namespace json = boost::json;
using Kind = Token::Kind;

// Lists larger than this are not kept by the thread between bodies.
constexpr std::size_t max_kept_tokens = (4 << 20) / sizeof(Token);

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
        open.pop_back();
        if (n > UINT32_MAX) return false;
        t.size = static_cast<std::uint32_t>(n);
        t.end = tokens->size();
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
        add(Kind::double_).d = d;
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

// The same options as the document parser of `parse_and`.
json::parse_options options() {
    json::parse_options o;
    o.max_depth = 64;
    return o;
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

}  // namespace

bool scan_and(std::string_view body, const std::function<bool(Cursor&)>& run) {
    thread_local std::vector<Token> tokens;
    thread_local json::basic_parser<Scanner> parser(options());
    struct Release {
        // Nothing of this body outlives the call; a huge list is not kept.
        ~Release() {
            Scanner& scanner = parser.handler();
            scanner.copies.clear();
            scanner.part.clear();
            scanner.open.clear();
            scanner.tokens = nullptr;
            parser.reset();
            tokens.clear();
            if (tokens.capacity() > max_kept_tokens) tokens = {};
        }
    } release;
    try {
        Scanner& scanner = parser.handler();
        // A compact body has a token for every 14 bytes or so: one list, not grown step by step.
        tokens.reserve(body.size() / 8 + 16);
        scanner.tokens = &tokens;
        scanner.body = body;
        json::error_code ec;
        const std::size_t used = parser.write_some(false, body.data(), body.size(), ec);
        if (ec || used != body.size() || tokens.empty()) return false;
        Cursor cursor{tokens.data(), tokens.data()};
        return run(cursor);
    } catch (const std::exception&) {
        return false;
    }
}

namespace {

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

// The bytes `write` gives for the value at `t` (for a number, at most), and the token after it.
std::pair<const Token*, std::size_t> written_size(const Token* t) {
    switch (t->kind) {
        case Kind::object:
        case Kind::array: {
            std::size_t bytes = 2 + 2 * std::size_t{t->size};  // brackets, commas and colons
            const Token* p = t + 1;
            const std::uint32_t values = t->kind == Kind::object ? 2 * t->size : t->size;
            for (std::uint32_t k = 0; k < values; ++k) {
                auto [next, value] = written_size(p);
                p = next;
                bytes += value;
            }
            return {p, bytes};
        }
        case Kind::key:
        case Kind::string: {
            std::size_t bytes = 2 + std::size_t{t->size};
            if (t->copied) {
                for (const char ch : t->view()) {
                    const auto u = static_cast<unsigned char>(ch);
                    if (u == '"' || u == '\\' || u == '\b' || u == '\t' || u == '\n' || u == '\f' || u == '\r') {
                        bytes += 1;
                    } else if (u < 0x20) {
                        bytes += 5;
                    }
                }
            }
            return {t + 1, bytes};
        }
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

json::value capture(const Token* value) {
    thread_local json::value_stack stack;
    Block* block = nullptr;
    if (value->kind == Kind::object || value->kind == Kind::array) {
        const std::size_t bytes = measure(value).second;
        auto [memory, made] = memory_for(bytes + bytes / 8);
        stack.reset(std::move(memory));
        block = made;
    } else {
        stack.reset(json::storage_ptr());
    }
    push(stack, value);
    json::value captured = stack.release();
    if (block) block->seal();
    return captured;
}

bool read(Cursor& c, atproto::json::RawValue& out) {
    std::string text;
    text.resize_and_overwrite(written_size(c.t).second,
                              [&](char* buffer, std::size_t) { return write(c.t, buffer).first - buffer; });
    out = atproto::json::RawValue::from_text(std::move(text));
    c.skip();
    return true;
}

bool read(Cursor& c, std::string& out) {
    if (c.t->kind != Kind::string) return false;
    out.assign(c.t->data, c.t->size);
    ++c.t;
    return true;
}

bool read(Cursor& c, std::int64_t& out) {
    if (c.t->kind != Kind::int64) return false;
    out = c.t->i;
    ++c.t;
    return true;
}

bool read(Cursor& c, bool& out) {
    if (c.t->kind != Kind::boolean) return false;
    out = c.t->b;
    ++c.t;
    return true;
}

bool read(Cursor& c, Datetime& out) {
    if (c.t->kind != Kind::string) return false;
    auto parsed = Datetime::parse(c.t->view());
    if (!parsed) return false;
    out = *parsed;
    ++c.t;
    return true;
}

bool read(Cursor& c, json::value& out) {
    // Constructed in place: assigning would copy it into `out`'s memory.
    std::destroy_at(&out);
    std::construct_at(&out, capture(c.t));
    c.skip();
    return true;
}

}  // namespace atproto::lexicon::detail::one_pass
