/*
 * Exercises load_model end to end by writing model files into a temporary directory and checking
 * the Model or the error text that comes back. The format follows the file extension. A memory
 * pre-check sized from the model and its MTL files runs before any parsing. The OBJ tests pin down
 * face numbering, how corner indices pick UVs and normals, the order of objects and material
 * slots, warnings for unusable MTL files, degenerate and non-finite geometry, pass-through of
 * reader errors, and equal results across line-end styles.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cmath>
#include <filesystem>
#include <limits>

#include "helpers/run_worker.hpp"
#include "model/model_loading.hpp"

namespace veko {
namespace {

using testing::TempDir;
using testing::write_file;

constexpr uint64_t kMiB = uint64_t{1} << 20;

// Reports 2^40 bytes free, so the memory pre-check never refuses these small files.
platform::AvailableMemorySource plenty() {
    return [] { return Result<uint64_t>(uint64_t{1} << 40); };
}

Result<Model> load_text(const TempDir& dir, const std::string& name, const std::string& text) {
    write_file(dir.file(name), text);
    return load_model(dir.file(name), plenty());
}

// On failure the error is recorded and an empty Model is returned, so the caller's own checks
// still run.
Model load_ok(const TempDir& dir, const std::string& text) {
    Result<Model> model = load_text(dir, "model.obj", text);
    EXPECT_TRUE(model.ok()) << (model.ok() ? "" : model.error());
    return model.ok() ? *model : Model{};
}

// A successful load returns "(loaded)", a text that no expected error message equals.
std::string load_error(const std::string& text) {
    TempDir dir;
    Result<Model> model = load_text(dir, "model.obj", text);
    return model.ok() ? "(loaded)" : model.error();
}

// Three vertices and no face; each test appends its own face lines.
const std::string kTriangle = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";

// The extension decides the format. .OBJ in capitals reads as OBJ, while .fbx, no extension and a
// bare ".obj" name are refused outright. An empty .glb passes the extension check and fails inside
// the glTF reader, which the "glTF: " prefix shows.
TEST(ModelLoading, FormatFollowsTheExtensionInAnyCase) {
    TempDir dir;
    Result<Model> upper = load_text(dir, "model.OBJ", kTriangle + "f 1 2 3\n");
    ASSERT_TRUE(upper.ok()) << upper.error();
    EXPECT_EQ(upper->sourceFormat, "obj");
    EXPECT_EQ(upper->name, "model");
    EXPECT_EQ(upper->units, "模型单位");
    EXPECT_TRUE(upper->generatedChannels.empty());

    for (const char* name : {"model.fbx", "model", ".obj"}) {
        Result<Model> other = load_text(dir, name, kTriangle + "f 1 2 3\n");
        ASSERT_FALSE(other.ok()) << name;
        EXPECT_EQ(other.error(), "仅支持 OBJ、GLB 和 glTF") << name;
    }
    Result<Model> gltf = load_text(dir, "scene.glb", "");
    ASSERT_FALSE(gltf.ok());
    EXPECT_EQ(gltf.error().rfind("glTF: ", 0), 0u) << gltf.error();
}

// A missing file passes the operating system's message through. An empty OBJ is read without error
// but yields no mesh.
TEST(ModelLoading, MissingFileAndEmptyFile) {
    TempDir dir;
    Result<Model> missing = load_model(dir.file("absent.obj"), plenty());
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");
    EXPECT_EQ(load_error(""), "模型没有三角网格");
}

// The pass bound works out to 40 bytes free per input byte: 25 MiB against 1000 MiB passes exactly
// and one byte more fails. The message shows both sizes in whole MiB, rounded down.
TEST(ModelLoading, MemoryCheckArithmetic) {
    const auto thousand = [] { return Result<uint64_t>(1000 * kMiB); };
    EXPECT_TRUE(check_model_memory(25 * kMiB, thousand).ok());
    Status over = check_model_memory(25 * kMiB + 1, thousand);
    ASSERT_FALSE(over.ok());
    EXPECT_EQ(over.error(), "模型解析内存预检查失败：输入缓冲区 25 MiB，当前可用内存 1000 MiB");
    // A size whose twentyfold does not fit in 64 bits never passes.
    const auto huge = [] { return Result<uint64_t>(std::numeric_limits<uint64_t>::max()); };
    EXPECT_FALSE(check_model_memory(std::numeric_limits<uint64_t>::max() / 20 + 1, huge).ok());

    // load_model asks the source before reading anything: a 0-byte file passes, a 21-byte one does not.
    TempDir dir;
    write_file(dir.file("m.obj"), "");
    // With 839 bytes free, the 0-byte file passes and fails only for lacking a mesh. The 21-byte
    // file would need 840 and is refused, with both sizes shown as 0 MiB.
    const auto tiny = [] { return Result<uint64_t>(40 * 21 - 1); };
    EXPECT_EQ(load_model(dir.file("m.obj"), tiny).error(), "模型没有三角网格");
    write_file(dir.file("m.obj"), std::string(21, '#'));
    EXPECT_EQ(load_model(dir.file("m.obj"), tiny).error(),
              "模型解析内存预检查失败：输入缓冲区 0 MiB，当前可用内存 0 MiB");

    // The MTL files count with the model file, before any of them is read.
    const std::string obj = "mtllib big.mtl\n" + kTriangle + "f 1 2 3\n";
    write_file(dir.file("big.obj"), obj);
    write_file(dir.file("big.mtl"), "newmtl paint\n");
    // big.mtl is grown so the OBJ and MTL together come to exactly 25 MiB. The added zero bytes
    // follow its newmtl line, and paint is still read as material 0.
    std::filesystem::resize_file(dir.file("big.mtl"), 25 * kMiB - obj.size());
    Result<Model> fits = load_model(dir.file("big.obj"), thousand);
    ASSERT_TRUE(fits.ok()) << fits.error();
    EXPECT_EQ(fits->materials[0].name, "paint");
    // One byte over the combined total fails with the same figures as the single-file case.
    std::filesystem::resize_file(dir.file("big.mtl"), 25 * kMiB - obj.size() + 1);
    EXPECT_EQ(load_model(dir.file("big.obj"), thousand).error(),
              "模型解析内存预检查失败：输入缓冲区 25 MiB，当前可用内存 1000 MiB");
    std::filesystem::resize_file(dir.file("big.mtl"), uint64_t{6} << 30);  // sparse: no disk space taken
    EXPECT_EQ(load_model(dir.file("big.obj"), thousand).error(),
              "模型解析内存预检查失败：输入缓冲区 6144 MiB，当前可用内存 1000 MiB");
}

// Faces are counted from 0 in file order, so the quad on the third f line is face 2. An empty f
// line and a two-vertex f line are each face 0.
TEST(ObjImport, FaceLinesMustHoldThreeVertices) {
    const std::string quad_third = kTriangle + "v 1 1 0\nf 1 2 3\nf 1 2 3\nf 1 2 3 4\n";
    EXPECT_EQ(load_error(quad_third), "源面 2 不是三角形，请三角化后导出");
    EXPECT_EQ(load_error(kTriangle + "f\n"), "源面 0 不是三角形，请三角化后导出");
    EXPECT_EQ(load_error(kTriangle + "f 1 2\n"), "源面 0 不是三角形，请三角化后导出");
    // The pre-scan comes first: a face error is reported before a bad vertex line further down.
    EXPECT_EQ(load_error(kTriangle + "f 1 2 3 # a comment\nf 1 2\nv x y z\n"), "源面 1 不是三角形，请三角化后导出");
}

// Triangle 0 names a texture on only two corners and triangle 1 on none, so neither gets a UV set.
// Every normal comes out as +z: triangle 2's zero normal and its missing one take the direction
// that the counter-clockwise corners (0,0,0), (1,0,0), (0,1,0) give. Negative indices count back
// from the last entry read, so -3/-3 picks vertex 1 and texture 1.
TEST(ObjImport, CornerIndicesDecideUvsAndNormals) {
    TempDir dir;
    const Model model = load_ok(dir, kTriangle +
                                         "vt 0.25 0.75\nvt 1 0\nvt 0 1\n"
                                         "vn 0 0 1\nvn 0 0 0\n"
                                         "f 1/1 2/2 3\n"          // texture on two corners: no set
                                         "f 1//1 2//1 3//1\n"     // normals, no texture
                                         "f 1/1/2 2/2 3/3/1\n"    // zero normal and a missing one
                                         "f -3/-3 -2/-2 -1/-1 # relative indices and a comment\n");
    ASSERT_EQ(model.triangles.size(), 4u);
    EXPECT_TRUE(model.triangles[0].uvs.empty());
    EXPECT_TRUE(model.triangles[1].uvs.empty());
    const Vec3 up{0, 0, 1};
    for (const Triangle& t : model.triangles) {
        for (const Vec3& normal : t.normals) EXPECT_EQ(normal, up);
    }
    const UvTriple* uv = model.triangles[3].uvs.find(0);
    ASSERT_NE(uv, nullptr);
    EXPECT_EQ((*uv)[0], (Vec2{0.25f, 0.75f}));  // stored as read, v not flipped
    EXPECT_EQ((*uv)[2], (Vec2{0.0f, 1.0f}));
    EXPECT_EQ(model.triangles[3].sourceFace, 3u);
    EXPECT_EQ(model.bounds.min, (Vec3{0, 0, 0}));
    EXPECT_EQ(model.bounds.max, (Vec3{1, 1, 0}));
}

// Each o or g line followed by a face opens a new object, even when the name repeats; "o empty"
// has no face and leaves no object. Faces before any o line go to a default object. Runs of
// Unicode blanks in a name fold to one space, and these blanks separate face indices as ASCII
// blanks do.
TEST(ObjImport, ObjectsInFirstFaceOrderNeverMerged) {
    TempDir dir;
    const Model model = load_ok(dir, kTriangle +
                                         "f 1 2 3\n"
                                         "o empty\n"
                                         "o part\nf 1 2 3\n"
                                         "g part\nf 1 2 3\n"
                                         "o\u3000spaced \t name\nf\u30001\u00a02\u20003\n");
    ASSERT_EQ(model.objects.size(), 4u);
    const char* names[] = {"默认对象", "part", "part", "spaced name"};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(model.objects[i].id, i);
        EXPECT_EQ(model.objects[i].name, names[i]);
        EXPECT_EQ(model.triangles[i].object, i);
    }
    // Without faces before the first o line there is no default object.
    const Model named = load_ok(dir, kTriangle + "o only\nf 1 2 3\n");
    ASSERT_EQ(named.objects.size(), 1u);
    EXPECT_EQ(named.objects[0].name, "only");
}

// Slots list the MTL's materials in file order, then names met only in usemtl, then the default
// slot last. Faces before any usemtl, or after a bare usemtl, take the default slot, as the 3s in
// expected show.
TEST(ObjImport, MaterialsInMtlOrderThenUsemtlOrderThenDefault) {
    TempDir dir;
    write_file(dir.file("colours lib.mtl"), "newmtl blue\nKd 0 0 1\nnewmtl red\nKd 1 0 0\n");
    const std::string head = "mtllib colours lib.mtl\n" + kTriangle;
    const Model model = load_ok(dir, head + "f 1 2 3\nusemtl red\nf 1 2 3\n");
    ASSERT_EQ(model.materials.size(), 3u);
    EXPECT_EQ(model.materials[0].name, "blue");
    EXPECT_EQ(model.materials[1].name, "red");
    EXPECT_EQ(model.materials[2].name, "默认材质");
    EXPECT_EQ(model.triangles[0].material, 2u);
    EXPECT_EQ(model.triangles[1].material, 1u);
    EXPECT_TRUE(model.warnings.empty());

    const Model more = load_ok(dir, head + "f 1 2 3\nusemtl red\nf 1 2 3\nusemtl green\nf 1 2 3\nusemtl\nf 1 2 3\n");
    ASSERT_EQ(more.materials.size(), 4u);
    EXPECT_EQ(more.materials[2].name, "green");
    EXPECT_EQ(more.materials[3].name, "默认材质");
    const uint64_t expected[] = {3, 1, 2, 3};
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(more.triangles[i].material, expected[i]);

    // Names split at any Unicode blank in the MTL file as in the OBJ file, so they still match.
    write_file(dir.file("wide.mtl"), "newmtl \u6728\u3000grain\u00a0 # c\n");
    const Model wide = load_ok(dir, "mtllib wide.mtl\n" + kTriangle + "usemtl \u6728 grain\nf 1 2 3\n");
    ASSERT_EQ(wide.materials.size(), 2u);
    EXPECT_EQ(wide.materials[0].name, "\u6728 grain");
    EXPECT_EQ(wide.triangles[0].material, 0u);
}

// A missing MTL yields one warning naming its full path. Slots are then rebuilt from the usemtl
// names: paint plus the default.
TEST(ObjImport, MaterialFileWarnings) {
    TempDir dir;
    const Model missing = load_ok(dir, "mtllib gone.mtl\n" + kTriangle + "usemtl paint\nf 1 2 3\n");
    ASSERT_EQ(missing.warnings.size(), 1u);
    EXPECT_EQ(missing.warnings[0], "找不到 OBJ 引用的材质文件 " + dir.file("gone.mtl") + "，已从 usemtl 恢复材质槽。");
    ASSERT_EQ(missing.materials.size(), 2u);
    EXPECT_EQ(missing.materials[0].name, "paint");

    // The nameless newmtl makes the whole file unreadable, so kept is dropped with it and slots
    // again come from usemtl.
    write_file(dir.file("broken.mtl"), "newmtl kept\nnewmtl\n");
    const Model broken = load_ok(dir, "mtllib broken.mtl\n" + kTriangle + "usemtl paint\nf 1 2 3\n");
    ASSERT_EQ(broken.warnings.size(), 1u);
    EXPECT_EQ(broken.warnings[0], "OBJ 材质文件不可读（material parse error），已从 usemtl 恢复材质槽。");
    ASSERT_EQ(broken.materials.size(), 2u);  // the file's names are dropped
    EXPECT_EQ(broken.materials[0].name, "paint");

    // More MTL files than the process may hold open at once are all read.
    write_file(dir.file("paint.mtl"), "newmtl paint\n");
    std::string many;
    for (int i = 0; i < 200; ++i) many += "mtllib paint.mtl\n";
    rlimit limit{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
    rlimit lowered = limit;
    // Open files are capped at 128, or at the current limit if that is lower, which is below the
    // 200 mtllib lines. The old limit is restored right after loading, so later tests run with it.
    lowered.rlim_cur = std::min<rlim_t>(limit.rlim_cur, 128);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lowered), 0);
    // Each mtllib line reads paint.mtl again and adds its paint, giving 200 slots before the
    // default.
    const Model named_often = load_ok(dir, many + kTriangle + "usemtl paint\nf 1 2 3\n");
    setrlimit(RLIMIT_NOFILE, &limit);
    EXPECT_TRUE(named_often.warnings.empty());
    EXPECT_EQ(named_often.materials.size(), 201u);  // repeats kept, then the default
}

// Faces 0 to 3 are good. f 1 1 3 is face 4 and the six f 2 2 2 lines are faces 5 to 10, making 7
// degenerate faces, of which only faces 4 to 8 are listed.
TEST(ObjImport, DegenerateFacesAreCountedAndTheFirstFiveNamed) {
    TempDir dir;
    std::string text = kTriangle + "f 1 2 3\nf 1 2 3\nf 1 2 3\nf 1 2 3\nf 1 1 3\n";
    for (int i = 0; i < 6; ++i) text += "f 2 2 2\n";
    const Model model = load_ok(dir, text);
    EXPECT_EQ(model.triangles.size(), 4u);
    EXPECT_EQ(model.degenerateFaces, 7u);
    const std::vector<std::string> examples{"对象 0 面 4", "对象 0 面 5", "对象 0 面 6", "对象 0 面 7", "对象 0 面 8"};
    EXPECT_EQ(model.degenerateExamples, examples);
}

// With every triangle dropped nothing is left to bound or bake; one triangle with an area is enough to load.
TEST(ObjImport, AModelWithoutATriangleOfAnyAreaIsRefused) {
    const auto refused = [](int faces) {
        return "模型的全部 " + std::to_string(faces) + " 个三角形都没有面积，请修复模型后导出";
    };
    // In object a, vertices 1, 2 and 4 all lie on the x axis, so all eight faces there are flat; f
    // 3 3 3 in object b makes 9.
    std::string many = "o a\n" + kTriangle + "v 2 0 0\n";
    for (int i = 0; i < 4; ++i) many += "f 1 1 2\nf 1 2 4\n";
    many += "o b\nf 3 3 3\n";
    struct Case {
        const char* what;
        std::string text;
        int faces;
    };
    const Case cases[] = {
        {"two equal corners", kTriangle + "f 1 1 3\n", 1},
        {"corners on one line", kTriangle + "v 2 0 0\nf 1 2 4\nf 4 2 1\n", 2},
        {"an area below the smallest 32-bit float", "v 0 0 0\nv 1e-30 0 0\nv 0 1e-30 0\nf 1 2 3\n", 1},
        {"more than the five named, in two objects", many, 9},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(load_error(c.text), refused(c.faces));
        // Appending three fresh vertices and a face over them by relative index adds one triangle
        // with area. That triangle alone lets the load succeed, and the degenerate count stays the
        // same.
        const Model kept = load_ok(dir, c.text + kTriangle + "f -3 -2 -1\n");
        EXPECT_EQ(kept.triangles.size(), 1u);
        EXPECT_EQ(kept.degenerateFaces, static_cast<uint64_t>(c.faces));
        EXPECT_EQ(kept.bounds.min, (Vec3{0, 0, 0}));
    }
}

// One non-finite vertex fails the load even when another face would be fine.
TEST(ObjImport, NonFiniteCoordinatesFailTheWholeLoad) {
    EXPECT_EQ(load_error("v nan 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n"), "模型坐标包含非有限值");
    EXPECT_EQ(load_error(kTriangle + "v inf 0 0\nf 1 2 3\nf 1 2 4\n"), "模型坐标包含非有限值");
    // A number beyond the 32-bit range reads as infinity, one below its smallest step as zero.
    EXPECT_EQ(load_error(kTriangle + "v 0 -1e39 0\nf 1 2 3\nf 1 2 4\n"), "模型坐标包含非有限值");
    TempDir dir;
    // The sign of -1e-60 survives as negative zero, and a texture coordinate below the smallest
    // step flushes to zero just as a position does.
    const Model tiny = load_ok(dir, "v 0 0 0\nv 1 1e-50 0\nv 0 1 -1e-60\nvt 1e-50 0\nvt 0 0\nf 1/1 2/2 3/2\n");
    ASSERT_EQ(tiny.triangles.size(), 1u);
    EXPECT_EQ(tiny.triangles[0].positions[1], (Vec3{1, 0, 0}));
    EXPECT_TRUE(std::signbit(tiny.triangles[0].positions[2][2]));
    EXPECT_EQ((*tiny.triangles[0].uvs.find(0))[0], (Vec2{0, 0}));
}

// Each bad line sits after one vt and one vn and before a good face, and its message comes back
// with an "OBJ: " prefix. Texture index 4 and normal index -2 go past the single entry of each.
// Index 0 is a parse error, not an out-of-bounds one.
TEST(ObjImport, ReaderFailuresReachTheUser) {
    struct Case {
        std::string body;
        const char* text;
    };
    const Case cases[] = {
        {"v 1 x 3\n", "position parse error"},
        {"v 1 2\n", "position parse error"},
        {"v 1 2 3 0\n", "scaling (w) by zero"},
        {"v 1 2 3 1 1\n", "color parse error (too many or too few components)"},
        {"vn 0 1\n", "normal parse error"},
        {"vt\n", "texcoord parse error"},
        {"f 1 2 a\n", "face parse error"},
        {"f 1 2 0\n", "face parse error"},
        {"f 1 2 9\n", "face vertex index out of bounds"},
        {"f 1/4 2/1 3/1\n", "face texcoord index out of bounds"},
        {"f 1//1 2//1 3//-2\n", "face normal index out of bounds"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(load_error(kTriangle + "vt 0 0\nvn 0 0 1\n" + c.body + "f 1 2 3\n"), std::string("OBJ: ") + c.text)
            << c.body;
    }
}

// The byte after caf is not valid UTF-8 on its own, and it fails the whole load.
TEST(ObjImport, LinesMustBeUtf8) {
    EXPECT_EQ(load_error(kTriangle + "o caf\xe9\nf 1 2 3\n"), "stream did not contain valid UTF-8");
}

// LF, CR LF and lone CR line ends, with or without a byte-order mark, read alike in the OBJ and its MTL file.
TEST(ObjImport, LineEndsAndByteOrderMarkReadAlike) {
    // Two objects, each with its own usemtl, and an MTL listing wood before paint, so slot order
    // and slot assignment are compared across styles too.
    const std::string obj = "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 0 1\nmtllib m.mtl\no lid\nusemtl paint\n"
                            "f 1/1 2/2 3/3\no base\nusemtl wood\nf 3 2 1\n";
    const std::string mtl = "newmtl wood\nKd 1 0 0\nnewmtl paint\n";
    // Replaces every LF with the chosen line end and puts the start bytes in front.
    auto with_ends = [](std::string text, const std::string& start, const std::string& end) {
        std::string out = start;
        for (char c : text) {
            if (c == '\n') out += end;
            else out += c;
        }
        return out;
    };
    const std::string bom = "\xEF\xBB\xBF";
    const struct {
        std::string start, end;
    } styles[] = {{"", "\n"}, {"", "\r\n"}, {"", "\r"}, {bom, "\n"}, {bom, "\r\n"}, {bom, "\r"}};
    // The plain LF style comes first, so reference is filled before any other style is compared
    // with it.
    Model reference;
    for (const auto& style : styles) {
        TempDir dir;
        write_file(dir.file("m.mtl"), with_ends(mtl, style.start, style.end));
        const Model model = load_ok(dir, with_ends(obj, style.start, style.end));
        if (style.start.empty() && style.end == "\n") {
            reference = model;
            ASSERT_EQ(reference.triangles.size(), 2u);
            ASSERT_EQ(reference.materials.size(), 3u);
            EXPECT_EQ(reference.materials[1].name, "paint");
            EXPECT_EQ(reference.triangles[0].material, 1u);
            EXPECT_EQ(reference.triangles[1].object, 1u);
            EXPECT_TRUE(reference.triangles[0].uvs.contains(0));
            EXPECT_TRUE(reference.warnings.empty());
        }
        // Each model must equal the reference as a whole, not only in the fields checked above.
        EXPECT_TRUE(model == reference) << "mark " << style.start.size() << ", line end " << (style.end == "\r" ? "CR" : style.end == "\n" ? "LF" : "CR LF");
    }
}

// l and p lines are skipped without taking a face number, so the second f line is source face 1.
// Reversing its corners flips its normal to -z.
TEST(ObjImport, PointsLinesAndCarriageReturnsDoNotDisturbTheFaceOrder) {
    TempDir dir;
    const Model model = load_ok(dir, "v 0 0 0\r\nv 1 0 0\r\nv 0 1 0\r\nl 1 2 3\r\np 1\r\nf 1 2 3\r\nl 1 2\r\nf 3 2 1\r\n");
    ASSERT_EQ(model.triangles.size(), 2u);
    EXPECT_EQ(model.triangles[1].positions[0], (Vec3{0, 1, 0}));
    EXPECT_EQ(model.triangles[1].sourceFace, 1u);
    EXPECT_EQ(model.triangles[1].normals[0], (Vec3{0, 0, -1}));
}

}  // namespace
}  // namespace veko
