#pragma once
// Large buffers filled once (millions of triangles) fault in far fewer pages when backed by huge pages.

#include <cstddef>

namespace veko::platform {

// Asks the system to back the whole 2 MiB pages inside [data, data + bytes) with huge pages. Only a hint:
// nothing changes in the buffer's content, and a system that declines is fine.
void advise_huge_pages(void* data, size_t bytes);

}  // namespace veko::platform
