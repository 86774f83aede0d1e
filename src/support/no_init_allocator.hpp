#pragma once
// An allocator whose value-initialising construct does nothing, for large buffers of plain records that are
// grown first and then filled by several workers: resize() then costs no serial pass of zero writes, and
// each page is first touched by the worker that fills it. Only for implicit-lifetime types (plain
// aggregates), whose objects come into being with the storage.

#include <memory>
#include <type_traits>
#include <utility>

namespace veko {

template <class T>
struct NoInitAllocator : std::allocator<T> {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

    template <class U>
    struct rebind {
        using other = NoInitAllocator<U>;
    };

    NoInitAllocator() noexcept = default;
    template <class U>
    NoInitAllocator(const NoInitAllocator<U>&) noexcept {}

    template <class U>
    void construct(U*) noexcept {}
    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

}  // namespace veko
