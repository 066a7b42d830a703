#include <dynlib/library.hpp>

#include <dlfcn.h>

namespace dynlib {

namespace {

std::string last_error() {
    const char* text = ::dlerror();
    return text ? text : "unknown error";
}

}  // namespace

std::expected<Library, logging::Error> Library::open(const char* soname) {
    // Local: its symbols are reached through bind only and never preempt
    // those of a library loaded after it.
    void* handle = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
        return std::unexpected(logging::Error("Load", "cannot load " + std::string(soname), last_error()));
    return Library(handle, soname);
}

void* Library::address(const char* symbol) {
    if (error_) return nullptr;
    ::dlerror();
    void* found = ::dlsym(handle_, symbol);
    if (found == nullptr) error_ = logging::Error("Symbol", "cannot load " + soname_, last_error());
    return found;
}

}  // namespace dynlib
