/*
 * Checks which debug config id and scale quev::parse_args settles on, and the exit status it
 * reports when it gives up. The tests set environment variables first, then pass an option list
 * through parse and look at which alternative of the variant comes back. A refusal is a returned
 * value, so bad input can be tried in this process.
 */
#include "args.hpp"

#include "../scoped_env.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

using test_support::ScopedEnv;

std::variant<quev::Args, quev::Exit> parse(std::vector<const char*> argv) {
    // The vector is a copy, so the caller's list stays as it was. No null pointer follows the last
    // argument, so the parser has to go by the count.
    argv.insert(argv.begin(), "quev");
    return quev::parse_args(static_cast<int>(argv.size()), argv.data());
}

TEST(Args, ValuesFromCommandLineEnvironmentAndDefaults) {
    struct Case {
        std::vector<const char*> argv;
        const char* env_scale;
        const char* env_id;
        int id;
        float scale;
    };
    // The command line beats the environment, which beats the defaults: with SCALE at 1.5,
    // "--scale 3" gives 3, no option gives 1.5, and neither gives 2.
    const Case cases[] = {
        {{}, nullptr, nullptr, 0, 2.0F},
        {{}, "1.5", nullptr, 0, 1.5F},
        {{"--scale", "3"}, "1.5", nullptr, 0, 3.0F},
        {{"--debug-config-id", "255"}, nullptr, nullptr, 255, 2.0F},
        {{}, nullptr, "7", 7, 2.0F},
        {{"--debug-config-id=3", "--scale=0.5"}, "9", "9", 3, 0.5F},
        // Decimal whatever the leading zeros: never octal.
        {{"--debug-config-id", "010"}, nullptr, nullptr, 10, 2.0F},
        {{"--debug-config-id", "0255"}, nullptr, nullptr, 255, 2.0F},
        {{}, nullptr, "0008", 8, 2.0F},
    };
    for (const auto& c : cases) {
        ScopedEnv scale("SCALE", c.env_scale);
        ScopedEnv id("DEBUG_CONFIG_ID", c.env_id);
        const auto parsed = parse(c.argv);
        // Stops here on a refusal, since std::get would throw on the wrong alternative.
        ASSERT_TRUE(std::holds_alternative<quev::Args>(parsed));
        const auto& args = std::get<quev::Args>(parsed);
        EXPECT_EQ(args.debug_config_id, c.id);
        EXPECT_FLOAT_EQ(args.scale, c.scale);
    }
}

TEST(Args, BadValuesEndWithStatusTwoAndHelpWithZero) {
    ScopedEnv scale("SCALE", nullptr);
    ScopedEnv id("DEBUG_CONFIG_ID", nullptr);
    // "0256" fails for its value, not its leading zero: "0255" is accepted above.
    const std::vector<std::vector<const char*>> bad = {
        {"--debug-config-id", "256"},
        {"--debug-config-id", "-1"},
        {"--debug-config-id", "x"},
        // Only decimal digits: no base prefix, sign, exponent or blank.
        {"--debug-config-id", "0x10"},
        {"--debug-config-id", "0b1"},
        {"--debug-config-id", "0o7"},
        {"--debug-config-id", "+5"},
        {"--debug-config-id", "1e2"},
        {"--debug-config-id", " 5"},
        {"--debug-config-id", ""},
        {"--debug-config-id", "0256"},
        {"--scale", "big"},
        {"--unknown"},
        {"-s", "2"},
    };
    for (const auto& argv : bad) {
        const auto parsed = parse(argv);
        ASSERT_TRUE(std::holds_alternative<quev::Exit>(parsed)) << argv[0];
        EXPECT_EQ(std::get<quev::Exit>(parsed).status, 2) << argv[0];
    }
    const auto help = parse({"--help"});
    ASSERT_TRUE(std::holds_alternative<quev::Exit>(help));
    EXPECT_EQ(std::get<quev::Exit>(help).status, 0);
}

TEST(Args, BadEnvironmentValueIsAUsageError) {
    for (const char* value : {"300", "0x10"}) {
        ScopedEnv id("DEBUG_CONFIG_ID", value);
        const auto parsed = parse({});
        ASSERT_TRUE(std::holds_alternative<quev::Exit>(parsed)) << value;
        EXPECT_EQ(std::get<quev::Exit>(parsed).status, 2) << value;
    }
}

}  // namespace
