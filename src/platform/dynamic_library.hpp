#pragma once
// A shared library loaded at run time by its full path, and look-ups of its exported symbols.

#include <string>

#include "support/result.hpp"

namespace veko::platform {

// Owns one dlopen handle; destroying the value unloads the library.
class DynamicLibrary {
public:
    DynamicLibrary() = default;
    DynamicLibrary(DynamicLibrary&& other) noexcept;
    DynamicLibrary& operator=(DynamicLibrary&& other) noexcept;
    DynamicLibrary(const DynamicLibrary&) = delete;
    DynamicLibrary& operator=(const DynamicLibrary&) = delete;
    ~DynamicLibrary();

    // Loads with RTLD_NOW | RTLD_LOCAL. Failure: the loader's text (dlerror), or a fixed text when the loader
    // gives none.
    static Result<DynamicLibrary> open(const std::string& path);

    // The address of an exported symbol. Failure: the loader's text, or a fixed text when it gives none.
    Result<void*> symbol(const char* name) const;

private:
    explicit DynamicLibrary(void* handle) : handle_(handle) {}
    void* handle_ = nullptr;
};

}  // namespace veko::platform
