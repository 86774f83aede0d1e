#pragma once
// One baked texel: where on the model a covered pixel of a material's map lies. 32 bytes, the same layout
// as the ray-query kernel's sample buffer (stride 32).

#include <cstddef>
#include <cstdint>

#include "model/model.hpp"

namespace veko {

struct Surface {
    Vec3 position{};        // interpolated, in the model's coordinates
    uint32_t objectId = 0;  // low 32 bits of the owning triangle's object
    Vec3 normal{};          // interpolated and normalised; (0, 0, 0) when there is no direction
    uint32_t pixel = 0;     // row × resolution + column
    friend bool operator==(const Surface&, const Surface&) = default;
};

static_assert(sizeof(Surface) == 32);
static_assert(offsetof(Surface, position) == 0);
static_assert(offsetof(Surface, objectId) == 12);
static_assert(offsetof(Surface, normal) == 16);
static_assert(offsetof(Surface, pixel) == 28);

}  // namespace veko
