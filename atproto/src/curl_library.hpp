#pragma once
// libcurl, loaded when the first request goes out (dynlib::Library): the
// program's start-up does not pay for it and its TLS stack. Only the HTTP
// transport calls it.

#include <curl/curl.h>

#include <expected>
#include <string>

namespace atproto::http {

// The functions the transport calls, by their names less the "curl_".
struct Curl {
    decltype(&::curl_global_init) global_init = nullptr;
    decltype(&::curl_easy_init) easy_init = nullptr;
    decltype(&::curl_easy_cleanup) easy_cleanup = nullptr;
    decltype(&::curl_easy_reset) easy_reset = nullptr;
    decltype(&::curl_easy_setopt) easy_setopt = nullptr;
    decltype(&::curl_easy_getinfo) easy_getinfo = nullptr;
    decltype(&::curl_easy_strerror) easy_strerror = nullptr;
    decltype(&::curl_multi_init) multi_init = nullptr;
    decltype(&::curl_multi_cleanup) multi_cleanup = nullptr;
    decltype(&::curl_multi_setopt) multi_setopt = nullptr;
    decltype(&::curl_multi_add_handle) multi_add_handle = nullptr;
    decltype(&::curl_multi_remove_handle) multi_remove_handle = nullptr;
    decltype(&::curl_multi_perform) multi_perform = nullptr;
    decltype(&::curl_multi_poll) multi_poll = nullptr;
    decltype(&::curl_multi_wakeup) multi_wakeup = nullptr;
    decltype(&::curl_multi_info_read) multi_info_read = nullptr;
    decltype(&::curl_multi_strerror) multi_strerror = nullptr;
    decltype(&::curl_slist_append) slist_append = nullptr;
    decltype(&::curl_slist_free_all) slist_free_all = nullptr;
    decltype(&::curl_share_init) share_init = nullptr;
    decltype(&::curl_share_setopt) share_setopt = nullptr;
    decltype(&::curl_share_cleanup) share_cleanup = nullptr;

    // The library's text for a code, or "libcurl error <code>" when it has
    // none (a build may answer null).
    std::string easy_error(CURLcode code) const;
    std::string multi_error(CURLMcode code) const;
};

// libcurl loaded and initialised (curl_global_init) on the first call, from
// any thread; every later call gives the same answer. The error says which
// library or function is missing.
std::expected<const Curl*, std::string> curl();

}  // namespace atproto::http
