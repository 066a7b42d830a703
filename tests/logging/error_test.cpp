#include <logging/error.hpp>

#include <gtest/gtest.h>

#include <fmt/format.h>

namespace {

// The forms a failure takes: a window shows the display form, a log line the
// display form with the lower layer's words, a debug line everything.
TEST(ErrorForms, DisplayDetailAndDebug) {
    struct Case {
        logging::Error error;
        const char* display;
        const char* with_detail;
        const char* debug;
    };
    const Case cases[] = {
        {logging::Error("Load", "cannot load libx.so", "libx.so: file too short"), "cannot load libx.so",
         "cannot load libx.so: libx.so: file too short", R"(Load("cannot load libx.so", "libx.so: file too short"))"},
        {logging::Error("Unavailable", "no keychain is available"), "no keychain is available",
         "no keychain is available", R"(Unavailable("no keychain is available"))"},
        {logging::Error("Spawn", "cannot start xdg-open", "No such file", 2), "cannot start xdg-open",
         "cannot start xdg-open: No such file", R"(Spawn(2, "cannot start xdg-open", "No such file"))"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fmt::format("{}", c.error), c.display);
        EXPECT_EQ(c.error.display_with_detail(), c.with_detail);
        EXPECT_EQ(fmt::format("{:?}", c.error), c.debug);
    }
}

}  // namespace
