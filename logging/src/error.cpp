/*
 * Renders an error's stored parts as text, skipping an empty detail and, in the debug form, a zero
 * code.
 */
#include <logging/error.hpp>

#include <iterator>

namespace logging {

std::string Error::display_with_detail() const {
    return detail_.empty() ? display_ : fmt::format("{}: {}", display_, detail_);
}

std::string Error::debug() const {
    std::string out = kind_;
    out += '(';
    // Code 5, display "a", detail "b" give kind(5, "a", "b").
    if (code_ != 0) fmt::format_to(std::back_inserter(out), "{}, ", code_);
    fmt::format_to(std::back_inserter(out), "{:?}", display_);
    if (!detail_.empty()) fmt::format_to(std::back_inserter(out), ", {:?}", detail_);
    out += ')';
    return out;
}

}  // namespace logging
