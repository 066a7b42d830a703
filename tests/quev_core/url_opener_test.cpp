// The URL opener with a stand-in `xdg-open` first on PATH.

#include "desktop_support.hpp"

#include <quev_core/desktop/url_opener.hpp>

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>

#include <cerrno>

namespace {

using quev_core::desktop::OpenerError;

std::expected<void, OpenerError> open(std::string url) {
    boost::asio::io_context io;
    std::optional<std::expected<void, OpenerError>> result;
    boost::asio::co_spawn(io, quev_core::desktop::open_url(std::move(url)),
                          [&](std::exception_ptr, std::expected<void, OpenerError> r) { result = r; });
    io.run();
    return *result;
}

TEST(UrlOpener, PassesTheAddressAsOneArgumentWithoutAShell) {
    const desktop_test::FakeOpener opener(0);
    const std::string tricky = "https://web.test/a b;touch pwned$(id)'\"";
    EXPECT_TRUE(open(tricky));
    EXPECT_EQ(opener.calls(), std::vector<std::string>{tricky});
}

TEST(UrlOpener, ReportsAFailingOrMissingOpener) {
    {
        const desktop_test::FakeOpener opener(1);
        EXPECT_EQ(open("https://web.test/"), std::unexpected(OpenerError{OpenerError::Kind::ExitStatus, 1}));
        EXPECT_EQ(fmt::format("{}", OpenerError{OpenerError::Kind::ExitStatus, 1}), "ExitStatus(1)");
    }
    desktop_test::ScopedEnv path("PATH", "/nonexistent-quev-path");
    EXPECT_EQ(open("https://web.test/"), std::unexpected(OpenerError{OpenerError::Kind::Spawn, ENOENT}));
}

}  // namespace
