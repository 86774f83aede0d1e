// The unwrapper's worker threads start when a mesh has work for them. One that cannot be started (the system has
// no room for its stack) is exhausted memory: with the worker's new-handler the import ends with its error event
// (tests/import_command), and without a new-handler the atlas goes on with the threads it has.
#include <gtest/gtest.h>

#include <cstring>
#include <new>

#include <xatlas.h>

#include "shapes/torus.hpp"
#include "model/uv_generate.hpp"
#include "model/uv_prepare.hpp"

namespace veko {
namespace {

TEST(UnwrapperThreads, WithoutANewHandlerWorkersThatCannotStartLeaveTheUvsAsTheyWere) {
    Model model;
    model.objects = {Named{0, "torus"}};
    model.materials = {Named{0, "torus"}};
    shapes::add_torus(model, 160, 80, Vec3{0, 0, 0}, 0);
    const std::vector<size_t> triangles = collect_material_triangles(model, 0);
    Result<GeneratedUvs> started = compute_material_uvs(model, 0, triangles, 4);
    ASSERT_TRUE(started.ok()) << started.error();

    const std::new_handler previous = std::set_new_handler(nullptr);
    xatlas::SetWorkerStartFailure(true);
    Result<GeneratedUvs> alone = compute_material_uvs(model, 0, triangles, 4);
    xatlas::SetWorkerStartFailure(false);
    std::set_new_handler(previous);

    ASSERT_TRUE(alone.ok()) << alone.error();
    EXPECT_FALSE(alone->planarFallback);
    ASSERT_EQ(alone->uvs.size(), started->uvs.size());
    EXPECT_EQ(std::memcmp(alone->uvs.data(), started->uvs.data(), started->uvs.size() * sizeof(UvTriple)), 0);
}

}  // namespace
}  // namespace veko
