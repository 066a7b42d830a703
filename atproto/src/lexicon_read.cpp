#include "lexicon_read.hpp"

#include <logging/log.hpp>

#include <boost/json/monotonic_resource.hpp>
#include <boost/json/parser.hpp>

#include <exception>
#include <vector>

namespace atproto::lexicon::detail {
namespace {

constexpr std::string_view path_marker = " (at ";
constexpr std::size_t max_kept_buffer = 4 << 20;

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

}  // namespace

void log_skipped(Error error, std::size_t index) {
    add_index(error, index);
    logging::error("atproto::lexicon", "left out an item that does not decode: {}", error.message);
}

void add_path(Error& error, std::string_view key) { prepend(error, key); }
void add_index(Error& error, std::size_t index) { prepend(error, fmt::format("[{}]", index)); }

std::optional<Error> read(const json::value& v, std::string& out) {
    const json::string* s = v.if_string();
    if (!s) return expected("a string");
    out.assign(s->data(), s->size());
    return std::nullopt;
}

std::optional<Error> read(const json::value& v, std::int64_t& out) {
    if (const std::int64_t* i = v.if_int64()) {
        out = *i;
        return std::nullopt;
    }
    return expected("an integer");
}

std::optional<Error> read(const json::value& v, bool& out) {
    const bool* b = v.if_bool();
    if (!b) return expected("a boolean");
    out = *b;
    return std::nullopt;
}

std::optional<Error> read(const json::value& v, Datetime& out) {
    const json::string* s = v.if_string();
    if (!s) return expected("a date-time string");
    auto parsed = Datetime::parse(std::string_view(s->data(), s->size()));
    if (!parsed) return Error::decode(std::move(parsed.error().message));
    out = *parsed;
    return std::nullopt;
}

std::optional<Error> read(const json::value& v, json::value& out) {
    out = owned_copy(v);
    return std::nullopt;
}

std::optional<Error> read(const json::value& v, atproto::json::RawValue& out) {
    out = atproto::json::RawValue(v);
    return std::nullopt;
}

std::optional<Error> read(const json::value& v, json::object& out) {
    const json::object* o = v.if_object();
    if (!o) return expected("an object");
    out = json::object(*o, json::storage_ptr());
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

std::optional<Error> fill(const json::value& v, LikeViewer& out) { return Fields(v).optional("like", out.like).done(); }

Result<LikeViewer> LikeViewer::from_json(const json::value& v) { return from_fill<LikeViewer>(v); }

Result<void> parse_and(std::string_view body, const std::function<Result<void>(const json::value&)>& use) {
    try {
        // One parser per thread keeps its working buffers between calls; the
        // document itself goes into an arena freed when this call ends.
        thread_local json::parser parser = [] {
            json::parse_options options;
            options.max_depth = 64;
            return json::parser(json::storage_ptr(), options);
        }();
        // The arena starts in a buffer kept by the thread, so a steady stream
        // of pages does not map (and fault in) fresh memory for every one.
        thread_local std::vector<unsigned char> buffer;
        const std::size_t wanted = 2 * body.size() + 4096;
        if (buffer.size() < wanted && wanted <= max_kept_buffer) buffer.resize(wanted);
        json::monotonic_resource arena = buffer.size() >= wanted
                                             ? json::monotonic_resource(buffer.data(), buffer.size())
                                             : json::monotonic_resource(wanted);
        parser.reset(json::storage_ptr(&arena));
        struct Detach {
            json::parser& p;
            ~Detach() { p.reset(); }  // no pointer to the arena outlives it
        } detach{parser};
        json::error_code ec;
        parser.write(body.data(), body.size(), ec);
        if (ec) return std::unexpected(Error::decode(fmt::format("invalid JSON: {}", ec.message())));
        const json::value document = parser.release();
        return use(document);
    } catch (const std::exception& e) {
        return std::unexpected(Error::decode(fmt::format("cannot decode: {}", e.what())));
    }
}

}  // namespace atproto::lexicon::detail
