// The error texts of the loaded libcurl, also from a build that has none.

#include "../../atproto/src/curl_library.hpp"

#include <gtest/gtest.h>

namespace atproto::http {
namespace {

TEST(HttpLibraryErrors, TextsComeFromTheLibraryOrNameTheCode) {
    auto loaded = curl();
    ASSERT_TRUE(loaded) << loaded.error();
    const Curl& real = **loaded;
    EXPECT_EQ(real.easy_error(CURLE_COULDNT_CONNECT), real.easy_strerror(CURLE_COULDNT_CONNECT));
    EXPECT_EQ(real.multi_error(CURLM_BAD_HANDLE), real.multi_strerror(CURLM_BAD_HANDLE));

    // A library that answers null or nothing for a code.
    Curl silent = real;
    silent.easy_strerror = [](CURLcode) -> const char* { return nullptr; };
    silent.multi_strerror = [](CURLMcode) -> const char* { return ""; };
    EXPECT_EQ(silent.easy_error(CURLE_COULDNT_CONNECT), "libcurl error 7");
    EXPECT_EQ(silent.multi_error(CURLM_BAD_HANDLE), "libcurl error 1");
}

}  // namespace
}  // namespace atproto::http
