#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "helpers/run_worker.hpp"
#include "model/import_files.hpp"
#include "model/model_json_write.hpp"

namespace veko {
namespace {

using testing::folder_files;
using testing::TempDir;

const std::string kDiskFull = "No space left on device (os error 28)";

// Passes the first `budget` bytes on, then fails as a full disk does.
class FillingSink final : public ByteSink {
public:
    FillingSink(ByteSink& inner, size_t budget) : inner_(inner), budget_(budget) {}
    Status write(std::string_view bytes) override {
        if (bytes.size() > budget_) {
            (void)inner_.write(bytes.substr(0, budget_));
            budget_ = 0;
            return fail(kDiskFull);
        }
        budget_ -= bytes.size();
        return inner_.write(bytes);
    }

private:
    ByteSink& inner_;
    size_t budget_;
};

// Stages every file as the import does, except that the disk fills up 10 bytes into the file `name`.
StageFile disk_full_in(const std::string& name) {
    return [name](const std::string& target, const FileContent& produce) -> Result<StagedFile> {
        if (std::filesystem::path(target).filename() != name) return stage_file(target, produce);
        return stage_file(target, [&](ByteSink& sink) {
            FillingSink filling(sink, 10);
            return produce(filling);
        });
    };
}

// `count` triangles over two materials, each with UV set 0.
Model model_of(uint32_t count, const std::string& name) {
    Model model;
    model.name = name;
    model.objects = {{0, "body"}};
    model.materials = {{0, "a"}, {1, "b"}};
    for (uint32_t t = 0; t < count; ++t) {
        Triangle triangle;
        const float x = static_cast<float>(t);
        triangle.positions = {Vec3{x, 0, 0}, Vec3{x + 1, 0, 0}, Vec3{x, 1, 0}};
        triangle.normals = {Vec3{0, 0, 1}, Vec3{0, 0, 1}, Vec3{0, 0, 1}};
        triangle.material = t % 2;
        triangle.uvs.set(0, UvTriple{Vec2{0, 0}, Vec2{1, 0}, Vec2{0, 1}});
        model.triangles.push_back(triangle);
    }
    return model;
}

TEST(ImportFiles, DiskFullInAnyFileLeavesTheEarlierImportWhole) {
    TempDir dir;
    const std::string out = dir.file("out");
    std::filesystem::create_directory(out);
    const Model earlier = model_of(3, "earlier");
    const Model later = model_of(40, "later");
    int previews = 0;
    const auto count_preview = [&] { ++previews; };

    // What the later import alone leaves, then the earlier one in its place.
    Result<ImportFiles> alone = write_import_files(later, out, count_preview);
    ASSERT_TRUE(alone.ok()) << alone.error();
    const auto later_files = folder_files(out);
    StringSink mesh;
    json::StreamWriter writer(mesh);
    ASSERT_TRUE(serialize_model(later, writer).ok() && writer.finish().ok());
    EXPECT_EQ(later_files.at("model.json"), mesh.text);
    EXPECT_EQ(alone->meshPath, out + "/model.json");
    EXPECT_EQ(alone->preview.at("byteLength").as_u64(), later_files.at("preview.bin").size());
    ASSERT_TRUE(write_import_files(earlier, out, count_preview).ok());
    const auto earlier_files = folder_files(out);
    ASSERT_EQ(earlier_files.size(), 3u);

    for (const std::string name : {"model.json", "preview.bin", "preview.json"}) {
        SCOPED_TRACE(name);
        previews = 0;
        const Result<ImportFiles> failed = write_import_files(later, out, count_preview, disk_full_in(name));
        ASSERT_FALSE(failed.ok());
        EXPECT_EQ(failed.error(), kDiskFull);
        // The preview's progress comes after model.json is written, as before.
        EXPECT_EQ(previews, name == "model.json" ? 0 : 1);
        EXPECT_TRUE(folder_files(out) == earlier_files);  // no file replaced, no temporary left
    }
    ASSERT_TRUE(write_import_files(later, out, count_preview).ok());
    EXPECT_TRUE(folder_files(out) == later_files);
}

}  // namespace
}  // namespace veko
