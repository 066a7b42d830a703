/*
 * Loads libcurl at run time and fills a table of function pointers from it. The first call of
 * curl() opens the library, looks up each function and initialises libcurl; the outcome, good or
 * bad, is kept in a static that later calls read. The error text helpers go through the same
 * table, so they need it to be loaded.
 */
#include "curl_library.hpp"

#include <dynlib/library.hpp>

#include <fmt/format.h>

namespace atproto::http {

namespace {

std::string error_text(const char* text, int code) {
    if (text == nullptr || *text == '\0') return fmt::format("libcurl error {}", code);
    return text;
}

std::expected<Curl, std::string> load() {
    auto library = dynlib::Library::open("libcurl.so.4");
    if (!library) return std::unexpected(library.error().display_with_detail());
    Curl c;
    // The chain is not checked step by step; the error test after it must come before any of these
    // pointers is called.
    library->bind(c.global_init, "curl_global_init")
        .bind(c.easy_init, "curl_easy_init")
        .bind(c.easy_cleanup, "curl_easy_cleanup")
        .bind(c.easy_reset, "curl_easy_reset")
        .bind(c.easy_setopt, "curl_easy_setopt")
        .bind(c.easy_getinfo, "curl_easy_getinfo")
        .bind(c.easy_strerror, "curl_easy_strerror")
        .bind(c.multi_init, "curl_multi_init")
        .bind(c.multi_cleanup, "curl_multi_cleanup")
        .bind(c.multi_setopt, "curl_multi_setopt")
        .bind(c.multi_add_handle, "curl_multi_add_handle")
        .bind(c.multi_remove_handle, "curl_multi_remove_handle")
        .bind(c.multi_perform, "curl_multi_perform")
        .bind(c.multi_poll, "curl_multi_poll")
        .bind(c.multi_wakeup, "curl_multi_wakeup")
        .bind(c.multi_info_read, "curl_multi_info_read")
        .bind(c.multi_strerror, "curl_multi_strerror")
        .bind(c.slist_append, "curl_slist_append")
        .bind(c.slist_free_all, "curl_slist_free_all")
        .bind(c.share_init, "curl_share_init")
        .bind(c.share_setopt, "curl_share_setopt")
        .bind(c.share_cleanup, "curl_share_cleanup");
    if (library->error()) return std::unexpected(library->error()->display_with_detail());
    // Not thread-safe before 7.84 on every backend: once, here, under the
    // guard of the static that holds the result.
    if (const CURLcode rc = c.global_init(CURL_GLOBAL_DEFAULT); rc != CURLE_OK) {
        // easy_error is usable already, as easy_strerror was bound above.
        return std::unexpected("curl_global_init failed: " + c.easy_error(rc));
    }
    return c;
}

}  // namespace

std::string Curl::easy_error(CURLcode code) const { return error_text(easy_strerror(code), static_cast<int>(code)); }

// Easy and multi codes are separate enums in which one number means different things, so each has
// its own text function.
std::string Curl::multi_error(CURLMcode code) const { return error_text(multi_strerror(code), static_cast<int>(code)); }

std::expected<const Curl*, std::string> curl() {
    // A failure is kept as well: a library that was missing at the first call is not looked for
    // again while the program runs.
    static const std::expected<Curl, std::string> loaded = load();
    if (!loaded) return std::unexpected(loaded.error());
    return &*loaded;
}

}  // namespace atproto::http
