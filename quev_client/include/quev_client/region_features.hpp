#pragma once
// Whether age-related laws restrict the service in the user's region: the
// answer of the service's region-configuration endpoint and what it means.

#include <atproto/error.hpp>

#include <fmt/format.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quev_client::region_features {

enum class Restriction {
    Restricted,  // some features are unlawful in the user's region
    Blocked,     // the service is unavailable in the region
    None,
};

// One region entry; without `region_code` it stands for the whole country.
struct Geo {
    std::optional<std::string> country_code = {};
    std::optional<std::string> region_code = {};

    bool operator==(const Geo&) const = default;
};

// The endpoint's JSON answer. Every field is optional.
struct ConfigResponse {
    std::optional<std::string> country_code = {};
    std::optional<std::string> region_code = {};
    std::optional<std::vector<Geo>> age_restricted_geos = {};
    std::optional<std::vector<Geo>> age_blocked_geos = {};
    std::optional<bool> is_age_restricted_geo = {};
    std::optional<bool> is_age_blocked_geo = {};

    bool operator==(const ConfigResponse&) const = default;

    // Decodes the endpoint's body. Keys match exactly, unknown keys are
    // ignored, null means absent; a repeated key or a value of the wrong type
    // fails. An array of the values in field order is accepted in place of an
    // object (six here, two for each Geo).
    static atproto::Result<ConfigResponse> parse(std::string_view body);

    // The restriction the answer stands for; the endpoint's own verdicts win
    // over the region lists.
    static Restriction restrictions(const ConfigResponse& config);
};

}  // namespace quev_client::region_features

template <>
struct fmt::formatter<quev_client::region_features::Restriction> : fmt::formatter<std::string_view> {
    auto format(quev_client::region_features::Restriction r, fmt::format_context& ctx) const -> decltype(ctx.out()) {
        using enum quev_client::region_features::Restriction;
        std::string_view name = r == Restricted ? "Restricted" : r == Blocked ? "Blocked" : "None";
        return fmt::formatter<std::string_view>::format(name, ctx);
    }
};
