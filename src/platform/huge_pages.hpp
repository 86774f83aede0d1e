#pragma once
// A hint that a large, freshly reserved block will be filled soon: the system may back it with huge pages,
// which saves most of the page faults of filling it. The hint changes no content; failures are ignored.

#include <cstddef>

namespace veko {

void advise_huge_pages(void* data, size_t bytes);

}  // namespace veko
