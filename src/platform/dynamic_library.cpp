/*
 * Owns a dlopen handle as a move-only value; a moved-from value holds null, so its destructor
 * closes nothing. open and symbol both clear the loader's error text first, so the text read after
 * a null result belongs to that call.
 */
#include "platform/dynamic_library.hpp"

#include <dlfcn.h>
#include <utility>

namespace veko::platform {

DynamicLibrary::DynamicLibrary(DynamicLibrary&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}

DynamicLibrary& DynamicLibrary::operator=(DynamicLibrary&& other) noexcept {
    if (this != &other) {
        // The old library is unloaded before the other handle is taken. Skipping a self-move keeps
        // the value from closing its own handle.
        if (handle_ != nullptr) ::dlclose(handle_);
        handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
}

DynamicLibrary::~DynamicLibrary() {
    if (handle_ != nullptr) ::dlclose(handle_);
}

Result<DynamicLibrary> DynamicLibrary::open(const std::string& path) {
    ::dlerror();  // drop any stale message
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* text = ::dlerror();
        return fail(text != nullptr ? std::string(text) : std::string("dlopen failed, but system did not report the error"));
    }
    // Only open gives a value built from a handle; a default-constructed value holds null.
    return DynamicLibrary(handle);
}

Result<void*> DynamicLibrary::symbol(const char* name) const {
    ::dlerror();
    void* address = ::dlsym(handle_, name);
    if (address == nullptr) {
        const char* text = ::dlerror();
        return fail(text != nullptr ? std::string(text) : std::string("dlsym failed, but system did not report the error"));
    }
    return address;
}

}  // namespace veko::platform
