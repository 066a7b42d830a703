#pragma once
// Reading lexicon types out of JSON values, and writing query parameters.
//
// Only the non-throwing accessors of Boost.JSON are used (`if_string` and
// friends), so odd data gives an error value. A failed read names where it
// happened: "expected a string (at feed[3].post.author.handle)".

#include <atproto/datetime.hpp>
#include <atproto/error.hpp>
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

#include <boost/json.hpp>

#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// Each type's fields are read in place by `fill` (found by argument-dependent
// lookup); `from_json` wraps it. Reading in place spares the moves of large
// views through every level of nesting.
#define QUEV_FILL(type) std::optional<Error> fill(const boost::json::value& v, type& out);
// clang-format off: the lists stay packed by namespace
namespace atproto::lexicon::label {
QUEV_FILL(Label)
}
namespace atproto::lexicon::repo {
QUEV_FILL(StrongRef) QUEV_FILL(CommitMeta) QUEV_FILL(CreateRecordOutput) QUEV_FILL(DeleteRecordOutput)
}
namespace atproto::lexicon::moderation {
QUEV_FILL(CreateReportOutput)
}
namespace atproto::lexicon::unspecced {
QUEV_FILL(AgeAssuranceState)
}
namespace atproto::lexicon::actor {
QUEV_FILL(ViewerState) QUEV_FILL(ProfileViewBasic) QUEV_FILL(ProfileView) QUEV_FILL(SavedFeed)
QUEV_FILL(SavedFeedsPrefV2) QUEV_FILL(GetPreferencesOutput)
}
namespace atproto::lexicon::feed {
QUEV_FILL(PostRecord) QUEV_FILL(PostRecord::Reply) QUEV_FILL(PostViewerState) QUEV_FILL(PostView)
QUEV_FILL(NotFoundPost) QUEV_FILL(BlockedAuthor) QUEV_FILL(BlockedPost) QUEV_FILL(ReplyRef)
QUEV_FILL(ReasonRepost) QUEV_FILL(ReasonPin) QUEV_FILL(FeedViewPost) QUEV_FILL(FeedPage)
QUEV_FILL(GetPostsOutput) QUEV_FILL(GeneratorView) QUEV_FILL(GetFeedGeneratorsOutput)
}
namespace atproto::lexicon::graph {
QUEV_FILL(GetFollowsOutput) QUEV_FILL(ListViewerState) QUEV_FILL(ListView) QUEV_FILL(GetListsOutput)
}
namespace atproto::lexicon::labeler {
QUEV_FILL(LabelValueStrings) QUEV_FILL(LabelValueDefinition) QUEV_FILL(LabelerPolicies) QUEV_FILL(LabelerView)
QUEV_FILL(LabelerViewDetailed) QUEV_FILL(GetServicesOutput)
}
namespace atproto::lexicon::convo {
QUEV_FILL(Sender) QUEV_FILL(MessageView) QUEV_FILL(DeletedMessageView) QUEV_FILL(ConvoView) QUEV_FILL(ConvoOutput)
QUEV_FILL(ListConvosOutput) QUEV_FILL(GetMessagesOutput)
}
// clang-format on
#undef QUEV_FILL

namespace atproto::lexicon::detail {

namespace json = boost::json;

// Adds one step to the location of a decoding error: a key, or "[index]".
void add_path(Error& error, std::string_view key);
void add_index(Error& error, std::size_t index);

inline Error expected(std::string_view what) { return Error::decode(fmt::format("expected {}", what)); }

// A copy that owns its memory: the source may live in a parse arena.
inline json::value owned_copy(const json::value& v) { return json::value(v, json::storage_ptr()); }

// One read: nullopt on success, otherwise the error (without location).
std::optional<Error> read(const json::value& v, std::string& out);
std::optional<Error> read(const json::value& v, std::int64_t& out);
std::optional<Error> read(const json::value& v, bool& out);
std::optional<Error> read(const json::value& v, Datetime& out);
std::optional<Error> read(const json::value& v, json::value& out);
std::optional<Error> read(const json::value& v, json::object& out);
std::optional<Error> read(const json::value& v, atproto::json::RawValue& out);

template <typename T>
concept FromJson = requires(const json::value& v) {
    { T::from_json(v) } -> std::same_as<Result<T>>;
};

template <typename T>
concept Fillable = requires(const json::value& v, T& out) {
    { fill(v, out) } -> std::same_as<std::optional<Error>>;
};

template <typename T>
Result<T> from_fill(const json::value& v) {
    T out;
    if (auto error = fill(v, out)) return std::unexpected(std::move(*error));
    return out;
}

template <FromJson T>
std::optional<Error> read(const json::value& v, T& out);
template <typename T>
std::optional<Error> read(const json::value& v, std::vector<T>& out);
template <typename... Ts>
std::optional<Error> read(const json::value& v, std::variant<Ts...>& out);

template <FromJson T>
std::optional<Error> read(const json::value& v, T& out) {
    if constexpr (Fillable<T>) {
        return fill(v, out);
    } else {
        auto decoded = T::from_json(v);
        if (!decoded) return std::move(decoded.error());
        out = std::move(*decoded);
        return std::nullopt;
    }
}

// An item that cannot be read is left out (and logged), not the whole list:
// one odd post must not empty a timeline.
void log_skipped(Error error, std::size_t index);

template <typename T>
std::optional<Error> read(const json::value& v, std::vector<T>& out) {
    const json::array* array = v.if_array();
    if (!array) return expected("an array");
    out.clear();
    out.reserve(array->size());
    for (std::size_t i = 0; i < array->size(); ++i) {
        if (auto error = read((*array)[i], out.emplace_back())) {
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
std::optional<Error> read(const json::value& v, std::variant<Ts...>& out) {
    const json::object* object = v.if_object();
    if (!object) return expected("an object");
    std::string_view type;
    if (const json::value* t = object->if_contains("$type")) {
        if (const json::string* s = t->if_string()) type = std::string_view(s->data(), s->size());
    }
    std::optional<Error> error;
    const bool known = emplace_known(out, type, [&](auto& alternative) { error = read(v, alternative); });
    if (!known) out.template emplace<Unknown>(Unknown{std::string(type), owned_copy(v)});
    return error;
}

// The fields of one JSON object, read in turn into a value; the first
// failure is kept and the rest skipped.
class Fields {
public:
    explicit Fields(const json::value& v) : object_(v.if_object()) {
        if (!object_) error_ = expected("an object");
    }

    // Must be present and not null.
    template <typename T>
    Fields& required(std::string_view key, T& out) {
        if (error_) return *this;
        const json::value* v = find(key);
        if (!v) {
            error_ = Error::decode("missing field");
            add_path(*error_, key);
        } else {
            take(key, read(*v, out));
        }
        return *this;
    }

    // Absent and null both leave the value absent.
    template <typename T>
    Fields& optional(std::string_view key, std::optional<T>& out) {
        if (error_) return *this;
        const json::value* v = find(key);
        if (v && !v->is_null()) take(key, read(*v, out.emplace()));
        return *this;
    }

    // Absent and null both leave `out` as it is (an empty list, false...).
    template <typename T>
    Fields& or_default(std::string_view key, T& out) {
        if (error_) return *this;
        const json::value* v = find(key);
        if (v && !v->is_null()) take(key, read(*v, out));
        return *this;
    }

    // A field that no one relies on: read when it can be, else left as it
    // is (absent), never a reason to refuse the whole value.
    template <typename T>
    Fields& lenient(std::string_view key, T& out) {
        if (error_) return *this;
        const json::value* v = find(key);
        if (v && !v->is_null()) {
            T value{};
            if (!read(*v, value)) out = std::move(value);
        }
        return *this;
    }
    template <typename T>
    Fields& lenient(std::string_view key, std::optional<T>& out) {
        if (error_) return *this;
        const json::value* v = find(key);
        if (v && !v->is_null()) {
            T value{};
            if (!read(*v, value)) out = std::move(value);
        }
        return *this;
    }

    const json::object& object() const { return *object_; }
    bool ok() const { return !error_; }

    // The first failure, if any.
    std::optional<Error> done() { return std::move(error_); }

private:
    // The service writes the fields of a view in a steady order, and they
    // are read in much the same order: the search starts after the last
    // field found, so most lookups compare one key.
    const json::value* find(std::string_view key) {
        const std::size_t n = object_->size();
        const json::key_value_pair* members = object_->begin();
        for (std::size_t k = 0; k < n; ++k) {
            std::size_t i = next_ + k;
            if (i >= n) i -= n;
            const auto name = members[i].key();
            // Most keys differ in length or first letter; skip the call to memcmp for those.
            if (name.size() == key.size() && !key.empty() && name[0] == key[0] &&
                std::string_view(name.data(), name.size()) == key) {
                next_ = i + 1;
                return &members[i].value();
            }
        }
        return nullptr;
    }

    void take(std::string_view key, std::optional<Error> error) {
        if (error) {
            add_path(*error, key);
            error_ = std::move(error);
        }
    }

    const json::object* object_;
    std::size_t next_ = 0;
    std::optional<Error> error_;
};

// A viewer state that only says whether the account likes the subject.
struct LikeViewer {
    std::optional<std::string> like;

    static Result<LikeViewer> from_json(const json::value& v);
};
std::optional<Error> fill(const json::value& v, LikeViewer& out);

// Query parameters: absent optional values send nothing.
void add_param(Params& params, std::string_view name, std::string_view value);
void add_param(Params& params, std::string_view name, const std::string& value);
void add_param(Params& params, std::string_view name, const std::optional<std::string>& value);
void add_param(Params& params, std::string_view name, std::optional<std::int64_t> value);
void add_param(Params& params, std::string_view name, std::optional<bool> value);
void add_param(Params& params, std::string_view name, const std::vector<std::string>& values);

}  // namespace atproto::lexicon::detail
