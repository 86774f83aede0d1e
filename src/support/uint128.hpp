#pragma once
// The unsigned 128-bit integer of GCC and Clang, named once so -Wpedantic stays quiet elsewhere.

namespace veko {

__extension__ typedef unsigned __int128 uint128;

}  // namespace veko
