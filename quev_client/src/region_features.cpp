/*
 * Decodes a JSON body about regional age rules into a ConfigResponse and works out one restriction
 * from it. The text first becomes a JSON value, which the decode overloads then walk, with
 * decode_struct handling both struct types; the first error ends the walk. A chain of Where links
 * follows the calls down, so that an error can name the place of the bad value. The restriction is
 * worked out from the finished response, its flags before its lists.
 */
#include "quev_client/region_features.hpp"

#include <atproto/json.hpp>

#include <boost/json/value.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <string>
#include <tuple>
#include <utility>

namespace quev_client::region_features {

namespace json = boost::json;

namespace {

// Where a value sits in the document, for error messages: a chain of keys and
// indexes that lives on the decoder's stack.
struct Where {
    // Points into the caller's frame, so a Where may be used only while the call that made it is
    // running. Null marks the document itself.
    const Where* parent = nullptr;
    std::string_view key;
    std::size_t index = 0;

    // Built from the root down by recursion; an empty key marks a step into an array. For a bad
    // country in the second blocked entry the steps give ageBlockedGeos, then ageBlockedGeos[1],
    // then ageBlockedGeos[1].countryCode.
    std::string path() const {
        if (parent == nullptr) {
            return {};
        }
        std::string up = parent->path();
        if (!key.empty()) {
            return up.empty() ? std::string(key) : fmt::format("{}.{}", up, key);
        }
        return fmt::format("{}[{}]", up, index);
    }

    // " at `path`", or nothing for the document itself.
    std::string suffix() const {
        const std::string at = path();
        return at.empty() ? at : fmt::format(" at `{}`", at);
    }
};

std::string describe(const json::value& v) {
    switch (v.kind()) {
        case json::kind::null: return "null";
        case json::kind::bool_: return fmt::format("boolean `{}`", v.get_bool());
        case json::kind::int64: return fmt::format("integer `{}`", v.get_int64());
        case json::kind::uint64: return fmt::format("integer `{}`", v.get_uint64());
        case json::kind::double_: return fmt::format("floating point `{}`", v.get_double());
        case json::kind::string: return fmt::format("string {:?}", std::string_view(v.get_string()));
        case json::kind::array: return "sequence";
        case json::kind::object: return "map";
    }
    return "value";
}

atproto::Error invalid_type(const json::value& v, std::string_view expected, const Where& where) {
    return atproto::Error::decode(
        fmt::format("invalid type: {}, expected {}{}", describe(v), expected, where.suffix()));
}

using Status = atproto::Result<void>;

// Null clears the value and counts as success, so it ends up like an absent key; a value of
// another type is an error, never converted.
Status decode(const json::value& v, std::optional<std::string>& out, const Where& where) {
    if (v.is_null()) {
        out.reset();
    } else if (const auto* s = v.if_string()) {
        out.emplace(s->data(), s->size());
    } else {
        return std::unexpected(invalid_type(v, "a string", where));
    }
    return {};
}

Status decode(const json::value& v, std::optional<bool>& out, const Where& where) {
    if (v.is_null()) {
        out.reset();
    } else if (const auto* b = v.if_bool()) {
        out = *b;
    } else {
        return std::unexpected(invalid_type(v, "a boolean", where));
    }
    return {};
}

Status decode(const json::value& v, Geo& out, const Where& where);

Status decode(const json::value& v, std::optional<std::vector<Geo>>& out, const Where& where) {
    if (v.is_null()) {
        out.reset();
        return {};
    }
    const auto* items = v.if_array();
    if (items == nullptr) {
        return std::unexpected(invalid_type(v, "a sequence", where));
    }
    // Filled aside and moved in at the end, so a bad element leaves out as it was. An empty array
    // gives an empty list, not an unset one.
    std::vector<Geo> geos(items->size());
    for (std::size_t i = 0; i < items->size(); ++i) {
        if (auto done = decode((*items)[i], geos[i], Where{&where, {}, i}); !done) {
            return done;
        }
    }
    out = std::move(geos);
    return {};
}

// A struct's fields in declaration order, as JSON key and member.
template <typename T, typename... Members>
struct Fields {
    std::string_view name;
    // Keys and members pair up by position, and the array form of a struct is read in this same
    // order, so reordering one list without the other would fill the wrong members.
    std::array<std::string_view, sizeof...(Members)> keys;
    std::tuple<Members T::*...> members;
};

// An object by key, or an array of exactly one value per field, in order.
template <typename T, typename... Members>
Status decode_struct(const json::value& v, T& out, const Fields<T, Members...>& fields, const Where& where) {
    constexpr std::size_t count = sizeof...(Members);
    const auto* object = v.if_object();
    const auto* array = v.if_array();
    // Checked before an element is read, because field_at indexes the array without a bounds check
    // of its own.
    if (array != nullptr && array->size() != count) {
        return std::unexpected(
            atproto::Error::decode(fmt::format("invalid length {}, expected struct {} with {} elements{}",
                                               array->size(), fields.name, count, where.suffix())));
    }
    if (object == nullptr && array == nullptr) {
        return std::unexpected(invalid_type(v, fmt::format("struct {}", fields.name), where));
    }
    // Null only for an object that lacks the key. Keys of the object that fields does not name are
    // never looked up, so they are ignored.
    const auto field_at = [&](std::size_t i) -> const json::value* {
        return object != nullptr ? object->if_contains(fields.keys[i]) : &(*array)[i];
    };
    Status status;
    std::size_t i = 0;
    // The fold over && runs left to right, which keeps i in step with the member being filled; i
    // therefore moves on for an absent key too.
    std::apply(
        [&](auto... member) {
            // In field order, stopping at the first failure; absent keys are skipped.
            (void)([&] {
                const json::value* field = field_at(i);
                if (field != nullptr) {
                    status = decode(*field, out.*member, Where{&where, fields.keys[i], 0});
                }
                ++i;
                return status.has_value();
            }() && ...);
        },
        fields.members);
    return status;
}

Status decode(const json::value& v, Geo& out, const Where& where) {
    static const Fields<Geo, std::optional<std::string>, std::optional<std::string>> fields{
        "Geo", {"countryCode", "regionCode"}, {&Geo::country_code, &Geo::region_code}};
    return decode_struct(v, out, fields, where);
}

Status decode(const json::value& v, ConfigResponse& out, const Where& where) {
    static const Fields<ConfigResponse, std::optional<std::string>, std::optional<std::string>,
                        std::optional<std::vector<Geo>>, std::optional<std::vector<Geo>>, std::optional<bool>,
                        std::optional<bool>>
        fields{"ConfigResponse",
               {"countryCode", "regionCode", "ageRestrictedGeos", "ageBlockedGeos", "isAgeRestrictedGeo",
                "isAgeBlockedGeo"},
               {&ConfigResponse::country_code, &ConfigResponse::region_code, &ConfigResponse::age_restricted_geos,
                &ConfigResponse::age_blocked_geos, &ConfigResponse::is_age_restricted_geo,
                &ConfigResponse::is_age_blocked_geo}};
    return decode_struct(v, out, fields, where);
}

// Does this entry cover the response's region?
bool matches(const Geo& geo, const ConfigResponse& config) {
    // An entry without a country covers nothing, even when the response has none either. An entry
    // for US and TX covers a response of US and TX, but not one of US and CA.
    if (!geo.country_code || geo.country_code != config.country_code) {
        return false;
    }
    // A response without a region is covered only by a whole-country entry.
    return !geo.region_code || geo.region_code == config.region_code;
}

bool listed(const std::optional<std::vector<Geo>>& geos, const ConfigResponse& config) {
    return geos && std::ranges::any_of(*geos, [&](const Geo& geo) { return matches(geo, config); });
}

}  // namespace

atproto::Result<ConfigResponse> ConfigResponse::parse(std::string_view body) {
    auto value = atproto::json::parse_strict(body);
    if (!value) {
        return std::unexpected(std::move(value.error()));
    }
    ConfigResponse config;
    if (auto done = decode(*value, config, Where{}); !done) {
        return std::unexpected(std::move(done.error()));
    }
    return config;
}

// The order decides. The flags return before the lists are read, so a response with
// isAgeRestrictedGeo true whose country is in ageBlockedGeos comes out as Restricted, not Blocked.
// A flag that is false or unset settles nothing and leaves the answer to the lists.
Restriction ConfigResponse::restrictions(const ConfigResponse& config) {
    if (config.is_age_blocked_geo.value_or(false)) {
        return Restriction::Blocked;
    }
    if (config.is_age_restricted_geo.value_or(false)) {
        return Restriction::Restricted;
    }
    // An entry has to match on country, so without one the lists cannot change the outcome.
    if (!config.country_code) {
        return Restriction::None;
    }
    if (listed(config.age_blocked_geos, config)) {
        return Restriction::Blocked;
    }
    if (listed(config.age_restricted_geos, config)) {
        return Restriction::Restricted;
    }
    return Restriction::None;
}

}  // namespace quev_client::region_features
