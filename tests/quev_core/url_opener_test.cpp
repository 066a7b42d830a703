// The URL opener with a stand-in `xdg-open` first on PATH.

#include "desktop_support.hpp"

#include <quev_core/desktop/url_opener.hpp>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace {

using Opened = std::expected<void, logging::Error>;

Opened open(std::string url) {
    boost::asio::io_context io;
    std::optional<Opened> result;
    boost::asio::co_spawn(io, quev_core::desktop::open_url(std::move(url)),
                          [&](std::exception_ptr, Opened r) { result = r; });
    io.run();
    return *result;
}

TEST(UrlOpener, PassesTheAddressAsOneArgumentWithoutAShell) {
    const desktop_test::FakeOpener opener(0);
    const std::string tricky = "https://web.test/a b;touch pwned$(id)'\"";
    EXPECT_TRUE(open(tricky));
    EXPECT_EQ(opener.calls(), std::vector<std::string>{tricky});
}

TEST(UrlOpener, ReportsAFailingOrMissingOpenerInWordsAndInDetail) {
    {
        const desktop_test::FakeOpener opener(1);
        const auto failed = open("https://web.test/");
        ASSERT_FALSE(failed);
        EXPECT_EQ(failed.error().kind(), "ExitStatus");
        EXPECT_EQ(failed.error().code(), 1);
        EXPECT_EQ(fmt::format("{}", failed.error()), "the page could not be opened in a browser");
        EXPECT_EQ(fmt::format("{:?}", failed.error()),
                  R"(ExitStatus(1, "the page could not be opened in a browser", "xdg-open ended with an error"))");
    }
    desktop_test::ScopedEnv path("PATH", "/nonexistent-quev-path");
    const auto missing = open("https://web.test/");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind(), "Spawn");
    EXPECT_EQ(missing.error().code(), ENOENT);
    EXPECT_EQ(missing.error().detail(), "xdg-open: " + std::string(std::strerror(ENOENT)));
}

// A descriptor the program holds without close-on-exec (libcurl makes its
// socket pair so) does not reach the browser: it gets 0, 1 and 2 only.
TEST(UrlOpener, TheOpenerGetsTheStandardDescriptorsOnly) {
    // No O_CLOEXEC, on purpose; far above what the shell picks for itself.
    const int null = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(null, 3);
    const int inherited = ::fcntl(null, F_DUPFD, 200);
    ::close(null);
    ASSERT_GE(inherited, 200);
    const desktop_test::FakeOpener opener(0);
    EXPECT_TRUE(open("https://web.test/"));
    ::close(inherited);
    const auto fds = opener.descriptors();
    // The shell keeps its script open on a descriptor of its own choosing,
    // close-on-exec; nothing of the program's is there.
    EXPECT_THAT(fds, ::testing::IsSupersetOf({0, 1, 2}));
    EXPECT_THAT(fds, ::testing::Not(::testing::Contains(inherited)));
}

}  // namespace
