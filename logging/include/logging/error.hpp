#pragma once
// The error of everything below the windows that is not the protocol's own
// (that is `atproto::Error`): a shared library that cannot be loaded, the
// keychain, the URL opener, the runtime that cannot start.
//
// It says what went wrong twice. The display form ("{}", `display()`) is
// written for the person at the screen and is what a window shows; the debug
// form ("{:?}", `debug()`) adds what only a log needs: which failure it was,
// its number, the lower layer's own words.

#include <fmt/format.h>

#include <string>
#include <utility>

namespace logging {

class Error {
public:
    // `kind` names the failure for code and logs ("Spawn", "Timeout");
    // `display` says it for people; `detail` is the lower layer's own text
    // (an errno text, dlerror's line) and `code` its number, when there is one.
    Error(std::string kind, std::string display, std::string detail = {}, int code = 0)
        : kind_(std::move(kind)), display_(std::move(display)), detail_(std::move(detail)), code_(code) {}

    const std::string& kind() const { return kind_; }
    const std::string& display() const { return display_; }
    const std::string& detail() const { return detail_; }
    int code() const { return code_; }

    // The display form and the lower layer's words after it ("display:
    // detail"), for a log line that tells a person what failed and why; the
    // display form alone when there is no detail.
    std::string display_with_detail() const;
    // `Kind(code, "display", "detail")`, the code and the detail only when
    // there are any.
    std::string debug() const;

    bool operator==(const Error&) const = default;

private:
    std::string kind_;
    std::string display_;
    std::string detail_;
    int code_ = 0;
};

}  // namespace logging

namespace logging {

// The parsing half of a formatter for a type with the two forms: "{}" asks
// for the display form, "{:?}" for the debug form (`debug` is then true).
struct TwoForms {
    bool debug = false;

    constexpr auto parse(fmt::format_parse_context& ctx) -> decltype(ctx.begin()) {
        auto it = ctx.begin();
        if (it != ctx.end() && *it == '?') {
            debug = true;
            ++it;
        }
        if (it != ctx.end() && *it != '}') ctx.on_error("expected {} or {:?}");
        return it;
    }
};

}  // namespace logging

template <>
struct fmt::formatter<logging::Error> : logging::TwoForms {
    auto format(const logging::Error& e, fmt::format_context& ctx) const -> decltype(ctx.out()) {
        return fmt::format_to(ctx.out(), "{}", debug ? e.debug() : e.display());
    }
};
