#pragma once
// A shared library opened when it is first needed rather than by the dynamic
// linker at start: what the program uses only later (the HTTP client's
// libcurl, the keychain's libsecret, each with a tree of dependencies) costs
// the start-up nothing, and a library that cannot be loaded is an error the
// caller reports instead of a program that does not start.
//
// A library stays loaded for the life of the process, so the functions taken
// from it never dangle.

#include <logging/error.hpp>

#include <expected>
#include <optional>
#include <string>
#include <utility>

namespace dynlib {

class Library {
public:
    // Loads `soname` ("libcurl.so.4") and what it depends on; the error
    // names the library ("cannot load libcurl.so.4") and keeps the loader's
    // reason as its detail.
    static std::expected<Library, logging::Error> open(const char* soname);

    // Points `function` at `symbol`, looked up in the library and what it
    // depends on. Once a symbol is missing, every later bind is skipped and
    // `error()` tells of the first missing one.
    template <class F>
    Library& bind(F& function, const char* symbol) {
        function = reinterpret_cast<F>(address(symbol));
        return *this;
    }

    // None while every bind found its symbol.
    const std::optional<logging::Error>& error() const { return error_; }

private:
    Library(void* handle, std::string soname) : handle_(handle), soname_(std::move(soname)) {}
    void* address(const char* symbol);

    void* handle_ = nullptr;
    std::string soname_;
    std::optional<logging::Error> error_;
};

}  // namespace dynlib
