#include "args.hpp"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <optional>
#include <string_view>

namespace quev {

namespace {

// A configuration id written in decimal digits only, leading zeros read as
// decimal ("010" is 10): no sign, no base prefix, nothing that wraps.
std::optional<std::uint8_t> decimal_config_id(std::string_view text) {
    if (text.empty() || !std::ranges::all_of(text, [](unsigned char c) { return std::isdigit(c) != 0; })) {
        return std::nullopt;
    }
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 10);
    if (error != std::errc() || end != text.data() + text.size() || value > 255) return std::nullopt;
    return static_cast<std::uint8_t>(value);
}

}  // namespace

std::variant<Args, Exit> parse_args(int argc, const char* const* argv) {
    Args args;
    CLI::App app;
    app.name("quev");
    // Read as text and converted here: the parser's own conversion would take
    // "010" as octal and "0x10" as hexadecimal.
    std::string config_id = "0";
    const CLI::Validator decimal(
        [](const std::string& text) {
            return decimal_config_id(text) ? std::string() : "Value " + text + " is not a decimal number from 0 to 255";
        },
        "INT in [0 - 255]");
    app.add_option("--debug-config-id", config_id)
        ->envname("DEBUG_CONFIG_ID")
        ->type_name("INT")
        ->default_str("0")
        ->check(decimal);
    app.add_option("--scale", args.scale)->envname("SCALE")->default_str("2.0");
    // Errors print the message and the usage.
    app.failure_message(CLI::FailureMessage::help);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // The parser prints help on stdout and errors on stderr; every error ends with status 2.
        return Exit{app.exit(e) == 0 ? 0 : 2};
    }
    args.debug_config_id = *decimal_config_id(config_id);
    return args;
}

}  // namespace quev
