#include "args.hpp"

#include <CLI/CLI.hpp>

namespace quev {

std::variant<Args, Exit> parse_args(int argc, const char* const* argv) {
    Args args;
    CLI::App app;
    app.name("quev");
    // Parse into a wider type so that 256 and -1 are rejected rather than wrapped.
    int config_id = 0;
    app.add_option("--debug-config-id", config_id)
        ->envname("DEBUG_CONFIG_ID")
        ->default_str("0")
        ->check(CLI::Range(0, 255));
    app.add_option("--scale", args.scale)->envname("SCALE")->default_str("2.0");
    // Errors print the message and the usage.
    app.failure_message(CLI::FailureMessage::help);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // The parser prints help on stdout and errors on stderr; every error ends with status 2.
        return Exit{app.exit(e) == 0 ? 0 : 2};
    }
    args.debug_config_id = static_cast<std::uint8_t>(config_id);
    return args;
}

}  // namespace quev
