/*
 * Runs the built worker's import and inspect commands end to end and checks standard output line
 * by line: progress lines per phase, then one result or error line carrying the job id, with exit
 * code 0 or 1. Import tests also check what the output folder holds under a lock held by this
 * process, two racing imports, a nearly full tmpfs, inputs that are not regular files and
 * zero-area models. The InspectCommand fixture imports the crate first so each inspect job has a
 * model.json.
 */
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <filesystem>
#include <future>
#include <map>

#include "helpers/held_folder_lock.hpp"
#include "helpers/run_worker.hpp"
#include "support/json_write.hpp"

namespace veko {
namespace {

using testing::folder_files;
using testing::read_file;
using testing::run_worker;
using testing::TempDir;
using testing::write_file;

// Per the expectations below this fixture loads as objects crate and lid, materials wood and
// paint, 14 triangles, bounded by the origin and (1, 1, 1.5).
const std::string kCrate = std::string(VEKO_FIXTURES_DIR) + "/import/crate.obj";

// Builds the exact text the worker prints, keys in sorted order; progress stays a string so
// "0.675" is compared as written, not reformatted from a double.
std::string progress_line(const std::string& job, const std::string& phase, const std::string& progress) {
    return "{\"data\":{\"phase\":\"" + phase + "\",\"progress\":" + progress + "},\"jobId\":\"" + job +
           "\",\"type\":\"progress\"}";
}

// The text between `"key":` and the next key at the same level is enough for these checks.
bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(ImportCommand, ImportsAMultiObjectModel) {
    TempDir dir;
    const std::string out = dir.file("nested/out");
    // The output folder's parent does not exist yet, and the two extra words after the mode are
    // accepted without changing the result.
    const auto run = run_worker({"import", kCrate, "job-1", out, "preserveValid", "ignored", "words"});
    ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
    EXPECT_EQ(run.err, "");
    const auto lines = run.lines();
    // Five progress lines, two of them one per used material ("1/2", "2/2"), then the result.
    ASSERT_EQ(lines.size(), 6u) << run.out;
    EXPECT_EQ(lines[0], progress_line("job-1", "读取模型", "0.02"));
    EXPECT_EQ(lines[1], progress_line("job-1", "检查并准备 UV", "0.55"));
    EXPECT_EQ(lines[2], progress_line("job-1", "检查并准备 UV · 1/2", "0.55"));
    EXPECT_EQ(lines[3], progress_line("job-1", "检查并准备 UV · 2/2", "0.675"));
    EXPECT_EQ(lines[4], progress_line("job-1", "生成三维预览", "0.82"));

    const std::string& result = lines[5];
    ASSERT_TRUE(result.starts_with("{\"data\":{\"bounds\":[[0.0,0.0,0.0],[1.0,1.0,1.5]],\"degenerateExamples\":[],"
                                   "\"degenerateFaces\":0,\"generatedChannels\":{\"1\":0},\"materials\":["))
        << result;
    EXPECT_TRUE(result.ends_with(",\"jobId\":\"job-1\",\"type\":\"result\"}"));
    // wood keeps its valid source set; paint had none and got set 0 generated.
    EXPECT_TRUE(contains(result, "{\"channels\":[{\"channel\":0,\"defectCount\":0,\"generated\":false,\"issueCount\":0,"
                                 "\"issues\":[],\"material\":0,\"tiledCount\":0,\"valid\":true}],\"id\":0,\"name\":\"wood\","
                                 "\"selectedChannel\":0}"))
        << result;
    EXPECT_TRUE(contains(result, "\"generated\":true,"));
    EXPECT_TRUE(contains(result, "\"id\":1,\"name\":\"paint\",\"selectedChannel\":0}],"));
    EXPECT_FALSE(contains(result, "默认材质"));  // unused materials have no summary
    // The mesh and manifest paths are the given output folder joined with the file name, so an
    // absolute folder gives absolute paths.
    EXPECT_TRUE(contains(result, ",\"meshPath\":\"" + out + "/model.json\",\"name\":\"crate\","
                                 "\"objects\":[{\"id\":0,\"name\":\"crate\"},{\"id\":1,\"name\":\"lid\"}],"
                                 "\"preview\":{\"batches\":["));
    EXPECT_TRUE(contains(result, "\"manifestPath\":\"" + out + "/preview.json\",\"version\":1},\"sourceFormat\":\"obj\","
                                 "\"triangleCount\":14,\"units\":\"模型单位\",\"warnings\":[]}"));

    const std::string model_json = read_file(out + "/model.json");
    EXPECT_TRUE(model_json.starts_with("{\"name\":\"crate\",\"objects\":[{\"id\":0,\"name\":\"crate\"}"));
    EXPECT_TRUE(model_json.ends_with("\"generatedChannels\":{\"1\":0}}"));
    // 1400 bytes: 76 + 24 for each of the 14 triangles that triangleCount reports.
    EXPECT_EQ(read_file(out + "/preview.bin").size(), 14u * (76 + 24));
    EXPECT_TRUE(std::filesystem::exists(out + "/preview.json"));
}

TEST(ImportCommand, RegenerateAllGeneratesForEveryUsedMaterial) {
    TempDir dir;
    // generatedChannels maps each material id to the channel generated for it; under regenerateAll
    // wood gets channel 1 and paint channel 0, and wood's selectedChannel follows to 1.
    const auto run = run_worker({"import", kCrate, "", dir.path(), "regenerateAll"});
    ASSERT_EQ(run.exit_code, 0) << run.out;
    const std::string result = run.lines().back();
    EXPECT_TRUE(contains(result, "\"generatedChannels\":{\"0\":1,\"1\":0}")) << result;
    EXPECT_TRUE(contains(result, "\"name\":\"wood\",\"selectedChannel\":1}"));
    // Set 0 of wood stays, reported but not generated; set 1 is the generated one.
    EXPECT_TRUE(contains(result, "{\"channels\":[{\"channel\":0,\"defectCount\":0,\"generated\":false,"));
    EXPECT_TRUE(contains(result, "{\"channel\":1,\"defectCount\":0,\"generated\":true,"));
}

// The folder argument is checked only after loading, so a missing folder still follows the load's
// progress line, and a model that fails to load reports its own error instead.
TEST(ImportCommand, MissingOutputFolderIsReportedOnlyAfterTheModelLoads) {
    TempDir dir;
    const auto only_model = run_worker({"import", kCrate});
    EXPECT_EQ(only_model.exit_code, 1);
    EXPECT_EQ(only_model.out, progress_line("", "读取模型", "0.02") +
                                  "\n{\"error\":\"缺失输出目录\",\"jobId\":\"\",\"type\":\"error\"}\n");
    const auto with_job = run_worker({"import", kCrate, "j2"});
    EXPECT_EQ(with_job.lines().back(), "{\"error\":\"缺失输出目录\",\"jobId\":\"j2\",\"type\":\"error\"}");

    // "f 1 1" has two corners, so loading fails on source face 0 and the missing folder is never
    // reached.
    write_file(dir.file("broken.obj"), "v 0 0 0\nf 1 1\n");
    const auto broken = run_worker({"import", dir.file("broken.obj")});
    EXPECT_EQ(broken.exit_code, 1);
    EXPECT_EQ(broken.lines().back(), "{\"error\":\"源面 0 不是三角形，请三角化后导出\",\"jobId\":\"\",\"type\":\"error\"}");
}

TEST(ImportCommand, FolderThatCannotBeCreated) {
    TempDir dir;
    write_file(dir.file("file"), "x");
    // Folder creation failures carry the system's text and errno: a path below a regular file
    // gives ENOTDIR (20).
    const auto run = run_worker({"import", kCrate, "j", dir.file("file/out")});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.lines().back(), "{\"error\":\"Not a directory (os error 20)\",\"jobId\":\"j\",\"type\":\"error\"}");
    // The system's own answer to making a folder where a file stands.
    const auto over_file = run_worker({"import", kCrate, "j", dir.file("file")});
    EXPECT_EQ(over_file.exit_code, 1);
    EXPECT_EQ(over_file.lines().back(), "{\"error\":\"File exists (os error 17)\",\"jobId\":\"j\",\"type\":\"error\"}");
}

TEST(ImportCommand, EmptyFolderTextWritesIntoTheWorkingDirectory) {
    TempDir dir;
    // An empty folder string means the worker's working directory: result paths are bare file
    // names and the three files land in cwd.
    const auto run = run_worker({"import", kCrate, "j", ""}, {.cwd = dir.path()});
    ASSERT_EQ(run.exit_code, 0) << run.out;
    const std::string result = run.lines().back();
    EXPECT_TRUE(contains(result, "\"meshPath\":\"model.json\",")) << result;
    EXPECT_TRUE(contains(result, "\"bufferPath\":\"preview.bin\",")) << result;
    EXPECT_TRUE(std::filesystem::exists(dir.file("model.json")));
    EXPECT_TRUE(std::filesystem::exists(dir.file("preview.bin")));
    EXPECT_TRUE(std::filesystem::exists(dir.file("preview.json")));
}

const std::string kBusy = "输出目录正被另一个任务使用";

TEST(ImportCommand, FolderHeldByAnotherJobIsRefusedWithoutWritingAnything) {
    TempDir dir;
    const std::string out = dir.file("out");
    std::filesystem::create_directory(out);
    {
        // This process holds the folder's flock, so the worker run inside this scope finds it
        // already taken.
        const testing::HeldFolderLock other_job(out);
        const auto refused = run_worker({"import", kCrate, "j", out});
        EXPECT_EQ(refused.exit_code, 1);
        EXPECT_EQ(refused.lines().back(), "{\"error\":\"" + kBusy + "\",\"jobId\":\"j\",\"type\":\"error\"}");
        EXPECT_EQ(refused.err, "");
        EXPECT_TRUE(std::filesystem::is_empty(out));
    }
    // Destroying other_job closed its descriptor and released the lock, so the same import into
    // the same folder now succeeds.
    EXPECT_EQ(run_worker({"import", kCrate, "j", out}).exit_code, 0);
}

// Each round starts both imports at once into one folder: a run that fails must fail with kBusy,
// at least one must finish, and the folder must equal what one import alone leaves.
TEST(ImportCommand, TwoImportsStartedTogetherNeverMixTheirFiles) {
    TempDir dir;
    write_file(dir.file("triangle.obj"), "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    const std::vector<std::string> models = {kCrate, dir.file("triangle.obj")};
    const std::string out = dir.file("out");
    // What each import alone leaves in the folder.
    std::vector<std::map<std::string, std::string>> alone;
    for (const std::string& model : models) {
        ASSERT_EQ(run_worker({"import", model, "j", out}).exit_code, 0);
        alone.push_back(folder_files(out));
        std::filesystem::remove_all(out);
    }
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        std::vector<std::future<testing::WorkerRun>> runs;
        for (const std::string& model : models) {
            // model is captured by value and out by reference; out outlives every future because
            // each is waited on by get() before the round ends.
            runs.push_back(std::async(std::launch::async, [&, model] { return run_worker({"import", model, "j", out}); }));
        }
        int finished = 0;
        for (auto& run : runs) {
            const testing::WorkerRun ended = run.get();
            if (ended.exit_code == 0) {
                ++finished;
            } else {
                EXPECT_EQ(ended.exit_code, 1) << ended.out << ended.err;
                EXPECT_EQ(ended.lines().back(), "{\"error\":\"" + kBusy + "\",\"jobId\":\"j\",\"type\":\"error\"}");
            }
        }
        EXPECT_GE(finished, 1);
        const auto left = folder_files(out);
        // Whole-snapshot comparison catches any mix: a file from one model beside files from the
        // other, or a leftover temporary file, matches neither.
        EXPECT_TRUE(left == alone[0] || left == alone[1]);
        std::filesystem::remove_all(out);
    }
}

// A small tmpfs mounted on `folder` while the value lives, where this process may mount one (as root, outside
// a locked-down container).
class SmallFileSystem {
public:
    // Without the right to mount, mount fails, mounted_ stays false, nothing is unmounted later
    // and the test skips; the size option caps the tmpfs at `bytes`.
    SmallFileSystem(const std::string& folder, size_t bytes)
        : folder_(folder),
          mounted_(::mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV,
                           ("size=" + std::to_string(bytes)).c_str()) == 0) {}
    // MNT_DETACH detaches at once even while the mount is in use, leaving the folder for TempDir
    // to remove.
    ~SmallFileSystem() {
        if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
    }
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;
    bool mounted() const { return mounted_; }

    uint64_t block() const { return stats().f_bsize; }
    // Rounds up to whole blocks: with 4096-byte blocks, 1 or 4096 bytes need 1 block, 4097 need 2
    // and 0 need 0.
    uint64_t blocks_of(uint64_t bytes) const { return (bytes + block() - 1) / block(); }
    // Fills the file system with `filler` until `blocks` blocks are left.
    void leave_free(const std::string& filler, uint64_t blocks) const {
        // The old filler is removed first so free space is measured without it.
        std::filesystem::remove(filler);
        const struct statvfs now = stats();
        ASSERT_GE(now.f_bavail, blocks);
        // The filler takes all but `blocks` of the available blocks, e.g. 200 free and `blocks` 3
        // writes 197 blocks; the check after confirms tmpfs counted exactly that.
        write_file(filler, std::string((now.f_bavail - blocks) * now.f_bsize, 'f'));
        ASSERT_EQ(stats().f_bavail, blocks);
    }

private:
    struct statvfs stats() const {
        struct statvfs s {};
        statvfs(folder_.c_str(), &s);
        return s;
    }
    std::string folder_;
    bool mounted_;
};

// The disk fills up while the import writes model.json, preview.bin or preview.json: the import ends with
// the system's message and the folder keeps the earlier import's three files, byte for byte.
TEST(ImportCommand, FullDiskLeavesTheEarlierImportWhole) {
    TempDir dir;
    const std::string disk = dir.file("disk");
    std::filesystem::create_directory(disk);
    // A 1 MiB tmpfs (1 << 20 bytes), so the free space left for the import is small and set by the
    // test.
    const SmallFileSystem small(disk, 1 << 20);
    if (!small.mounted()) GTEST_SKIP() << "no tmpfs can be mounted here";
    write_file(dir.file("triangle.obj"), "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    const std::string out = disk + "/out";
    const std::string filler = disk + "/filler";

    // The crate's three files are kept as `later`; the triangle import then leaves `earlier` in
    // the folder, which each failing crate import must leave untouched.
    ASSERT_EQ(run_worker({"import", kCrate, "j", out}).exit_code, 0);
    const auto later = folder_files(out);
    ASSERT_EQ(later.size(), 3u);
    ASSERT_EQ(run_worker({"import", dir.file("triangle.obj"), "j", out}).exit_code, 0);
    const auto earlier = folder_files(out);

    // Room for the files written before `name`, and for all of `name` but its last block.
    uint64_t blocks = 0;
    // `blocks` sums the blocks of the files stepped through before `name`; leaving one block less
    // than that plus `name`'s own makes writing `name` fail. With model.json at 3 blocks the first
    // pass leaves 2 free; with preview.bin at 5 the next leaves 3 + 5 - 1 = 7.
    for (const std::string name : {"model.json", "preview.bin", "preview.json"}) {
        SCOPED_TRACE(name);
        small.leave_free(filler, blocks + small.blocks_of(later.at(name).size()) - 1);
        const auto run = run_worker({"import", kCrate, "j", out});
        EXPECT_EQ(run.exit_code, 1);
        EXPECT_EQ(run.lines().back(), "{\"error\":\"No space left on device (os error 28)\",\"jobId\":\"j\",\"type\":\"error\"}");
        // The last progress phase, the one just before the result, must have been printed exactly
        // when the failure comes after model.json.
        EXPECT_EQ(contains(run.out, "生成三维预览"), name != "model.json");
        EXPECT_TRUE(folder_files(out) == earlier);  // nothing replaced, no temporary file left
        blocks += small.blocks_of(later.at(name).size());
    }
    // With the filler gone the crate import succeeds and leaves exactly the `later` files, so the
    // failed runs left nothing that blocks or alters a later import.
    std::filesystem::remove(filler);
    ASSERT_EQ(run_worker({"import", kCrate, "j", out}).exit_code, 0);
    EXPECT_TRUE(folder_files(out) == later);
}

// A FIFO without a writer, an endless device, or a symlink to either, given as the model, as an MTL file or
// as a glTF buffer: the import ends at once with one error line naming the file, and writes nothing.
TEST(ImportCommand, InputsThatAreNotRegularFilesAreRefused) {
    // A FIFO, symlinks to it and to /dev/zero, and a directory named like a glTF file, used below
    // as models, MTL libraries and buffers.
    TempDir dir;
    ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
    std::filesystem::create_symlink(dir.file("fifo"), dir.file("to_fifo"));
    std::filesystem::create_symlink("/dev/zero", dir.file("to_zero"));
    std::filesystem::create_directory(dir.file("folder.gltf"));
    const std::string triangle = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
    // A minimal glTF whose one buffer points at `uri`; like mtllib, a relative uri is resolved
    // against the model's folder, as the expected messages name dir.file paths.
    auto gltf_over = [&](const std::string& uri) {
        return "{\"asset\":{\"version\":\"2.0\"},\"buffers\":[{\"byteLength\":36,\"uri\":\"" + uri + "\"}]}";
    };
    struct Case {
        std::string model;     // given on the command line
        std::string contents;  // written to `model` first, unless empty
        std::string message;   // the error line's text
    };
    // Quotes are backslash-escaped because the text sits inside the JSON error string; the path is
    // named as given, a symlink by its own name and not its target.
    auto refused = [](const std::string& path) { return "not a regular file at path \\\"" + path + "\\\""; };
    const std::vector<Case> cases = {
        {dir.file("fifo"), "", refused(dir.file("fifo"))},
        {"/dev/zero", "", refused("/dev/zero")},
        {dir.file("to_fifo"), "", refused(dir.file("to_fifo"))},
        {dir.file("to_zero"), "", refused(dir.file("to_zero"))},
        {dir.file("fifo_mtl.obj"), "mtllib fifo\n" + triangle, refused(dir.file("fifo"))},
        {dir.file("zero_mtl.obj"), "mtllib /dev/zero\n" + triangle, refused("/dev/zero")},
        {dir.file("to_fifo_mtl.obj"), "mtllib to_fifo\n" + triangle, refused(dir.file("to_fifo"))},
        {dir.file("to_zero_mtl.obj"), "mtllib to_zero\n" + triangle, refused(dir.file("to_zero"))},
        {dir.file("fifo_buffer.gltf"), gltf_over("fifo"), "glTF 缓冲区: " + refused(dir.file("fifo"))},
        {dir.file("to_fifo_buffer.gltf"), gltf_over("to_fifo"), "glTF 缓冲区: " + refused(dir.file("to_fifo"))},
        {dir.file("to_zero_buffer.gltf"), gltf_over("to_zero"), "glTF 缓冲区: " + refused(dir.file("to_zero"))},
        // A folder keeps the system's own words, as before.
        {dir.file("folder.gltf"), "", "glTF: Is a directory (os error 21)"},
        {dir.file("folder_buffer.gltf"), gltf_over("folder.gltf"), "glTF 缓冲区: Is a directory (os error 21)"},
    };
    for (const Case& c : cases) {
        if (!c.contents.empty()) write_file(c.model, c.contents);
        // Opening a FIFO with no writer blocks, so a worker that tried to read it would hang; the
        // 20-second kill turns that into a failed exit code.
        const auto run = run_worker({"import", c.model, "j", dir.file("out")}, {.kill_after_seconds = 20});
        EXPECT_EQ(run.exit_code, 1) << c.model;
        // Exactly two lines, the load's progress line and the error, and the output folder is
        // never created.
        EXPECT_EQ(run.out, progress_line("j", "读取模型", "0.02") + "\n{\"error\":\"" + c.message +
                               "\",\"jobId\":\"j\",\"type\":\"error\"}\n");
        EXPECT_EQ(run.err, "");
        EXPECT_FALSE(std::filesystem::exists(dir.file("out"))) << c.model;
    }
}

// A model whose every triangle has no area, in either format: refused before the output folder is touched, so
// no model.json with empty bounds is left for inspect or bake to stumble on, and an earlier import stays whole.
TEST(ImportCommand, AModelWithoutATriangleOfAnyAreaIsRefusedAndWritesNothing) {
    TempDir dir;
    const std::string earlier = dir.file("earlier");
    ASSERT_EQ(run_worker({"import", kCrate, "j", earlier}).exit_code, 0);
    const auto earlier_files = folder_files(earlier);
    // (0, 0, 0), (1, 0, 0), (2, 0, 0) as 32-bit floats.
    const std::string line_of_points = "AAAAAAAAAAAAAAAAAACAPwAAAAAAAAAAAAAAQAAAAAAAAAAA";
    // flat.obj has two zero-area faces, one over three points on the x axis and one repeating
    // vertex 1; flat.gltf has no indices, so its three points form one triangle; the error counts
    // 2 and 1.
    write_file(dir.file("flat.obj"), "v 0 0 0\nv 1 0 0\nv 2 0 0\nf 1 2 3\nf 1 1 2\n");
    write_file(dir.file("flat.gltf"),
               "{\"asset\":{\"version\":\"2.0\"},\"buffers\":[{\"byteLength\":36,\"uri\":"
               "\"data:application/octet-stream;base64," + line_of_points + "\"}],"
               "\"bufferViews\":[{\"buffer\":0,\"byteLength\":36}],"
               "\"accessors\":[{\"bufferView\":0,\"componentType\":5126,\"count\":3,\"type\":\"VEC3\"}],"
               "\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":0}}]}],"
               "\"nodes\":[{\"mesh\":0}],\"scenes\":[{\"nodes\":[0]}]}");
    const std::pair<std::string, int> cases[] = {{"flat.obj", 2}, {"flat.gltf", 1}};
    for (const auto& [model, faces] : cases) {
        SCOPED_TRACE(model);
        const std::string error = "{\"error\":\"模型的全部 " + std::to_string(faces) +
                                  " 个三角形都没有面积，请修复模型后导出\",\"jobId\":\"j\",\"type\":\"error\"}";
        // Each model is tried against a folder that does not exist yet and against the earlier
        // import's folder; neither may change.
        for (const std::string& out : {dir.file("out"), earlier}) {
            const auto run = run_worker({"import", dir.file(model), "j", out});
            EXPECT_EQ(run.exit_code, 1);
            EXPECT_EQ(run.out, progress_line("j", "读取模型", "0.02") + "\n" + error + "\n");
            EXPECT_EQ(run.err, "");
        }
        EXPECT_FALSE(std::filesystem::exists(dir.file("out")));
        EXPECT_TRUE(folder_files(earlier) == earlier_files);
    }
}

}  // namespace
}  // namespace veko

namespace veko {
namespace {

// Every test gets its own TempDir with the crate imported into out/ under an empty job id; a
// failed import stops the test in SetUp.
class InspectCommand : public ::testing::Test {
protected:
    void SetUp() override {
        const auto run = run_worker({"import", kCrate, "", dir_.file("out")});
        ASSERT_EQ(run.exit_code, 0) << run.out;
    }

    // Runs inspect on a job file with the given text; returns the last line.
    std::string inspect(const std::string& job, const std::string& job_id = "i1") {
        write_file(dir_.file("job.json"), job);
        const auto run = run_worker({"inspect", dir_.file("job.json"), job_id});
        EXPECT_EQ(run.lines().size(), 1u) << run.out;
        EXPECT_EQ(run.err, "");
        last_exit_ = run.exit_code;
        return run.lines().empty() ? "" : run.lines().back();
    }

    std::string model_path() const { return dir_.file("out/model.json"); }
    static std::string error_line(const std::string& message) {
        return "{\"error\":\"" + message + "\",\"jobId\":\"i1\",\"type\":\"error\"}";
    }

    TempDir dir_;
    int last_exit_ = -1;
};

// channels is keyed by material id; the report comes in numeric order 1, 2, 10, not the order
// given or string order, and the unknown "other" field is ignored.
TEST_F(InspectCommand, ReportsInAscendingMaterialOrder) {
    const std::string line = inspect("{\"modelPath\":\"" + model_path() +
                                     "\",\"objects\":[0,1],\"channels\":{\"10\":0,\"2\":3,\"1\":0},\"other\":[1,{}]}");
    EXPECT_EQ(last_exit_, 0);
    EXPECT_EQ(line,
              "{\"data\":["
              "{\"channel\":0,\"defectCount\":0,\"issueCount\":0,\"issues\":[],\"material\":1,\"tiledCount\":0,\"valid\":true},"
              "{\"channel\":3,\"defectCount\":0,\"issueCount\":0,\"issues\":[],\"material\":2,\"tiledCount\":0,\"valid\":true},"
              "{\"channel\":0,\"defectCount\":0,\"issueCount\":0,\"issues\":[],\"material\":10,\"tiledCount\":0,\"valid\":true}"
              "],\"jobId\":\"i1\",\"type\":\"result\"}");
    // Set 1 of the crate's wood does not exist: every checked triangle misses it.
    const std::string missing = inspect("{\"modelPath\":\"" + model_path() + "\",\"objects\":[0],\"channels\":{\"0\":1}}");
    // 12 is the number of triangles checked in object 0, each reported as missing the set; the
    // first issue is triangle 0 of face 0.
    EXPECT_TRUE(missing.starts_with("{\"data\":[{\"channel\":1,\"defectCount\":12,\"issueCount\":12,\"issues\":[{\"face\":0,"
                                    "\"kind\":\"缺失 UV\",\"object\":0,\"otherTriangle\":null,\"triangle\":0}"))
        << missing;
    EXPECT_EQ(inspect("{\"modelPath\":\"" + model_path() + "\",\"objects\":[],\"channels\":{}}"),
              "{\"data\":[],\"jobId\":\"i1\",\"type\":\"result\"}");
}

// Cases follow the order the worker checks things: JSON syntax, modelPath, reading and parsing the
// model, then objects and channels; each prints one error line and exits 1.
TEST_F(InspectCommand, FailuresInTheirOrder) {
    const std::string good_model = "\"modelPath\":\"" + model_path() + "\"";
    write_file(dir_.file("empty.json"), "{}");
    struct Case {
        std::string job;
        std::string message;
    };
    // Channel keys must be plain decimal integers: a leading zero is an invalid number, "-0" and
    // "1e2" read as floating point, anything after the digits is refused, and 4294967296 is 2^32,
    // one past the largest u32.
    const std::vector<Case> cases = {
        {"{\"modelPath\": 3,}", "trailing comma at line 1 column 17"},
        {"[\"" + model_path() + "\"]", "缺失模型路径"},
        {"{\"modelPath\":7,\"objects\":null}", "缺失模型路径"},
        {"{\"modelPath\":\"" + dir_.file("none.json") + "\"}", "No such file or directory (os error 2)"},
        {"{\"modelPath\":\"" + dir_.file("empty.json") + "\"}", "missing field `name` at line 1 column 2"},
        {"{" + good_model + "}", "invalid type: null, expected a sequence"},
        {"{" + good_model + ",\"objects\":[0,-1],\"channels\":{}}", "invalid value: integer `-1`, expected usize"},
        {"{" + good_model + ",\"objects\":[0]}", "invalid type: null, expected a map"},
        {"{" + good_model + ",\"objects\":[0],\"channels\":[]}", "invalid type: sequence, expected a map"},
        {"{" + good_model + ",\"objects\":[0],\"channels\":{\"x\":0}}", "invalid value: expected key to be a number in quotes"},
        // Keys by the bake's rule and in its words, without the position.
        {"{" + good_model + ",\"objects\":[0],\"channels\":{\"01\":0}}", "invalid number"},
        {"{" + good_model + ",\"objects\":[0],\"channels\":{\"00\":0}}", "invalid number"},
        {"{" + good_model + ",\"objects\":[0],\"channels\":{\"-0\":0}}",
         "invalid type: floating point `-0.0`, expected usize"},
        {"{" + good_model + ",\"objects\":[0],\"channels\":{\"-1\":0}}", "invalid value: integer `-1`, expected usize"},
        {"{" + good_model + ",\"objects\":[0],\"channels\":{\"1e2\":0}}",
         "invalid type: floating point `100.0`, expected usize"},
        {"{" + good_model + ",\"objects\":[0],\"channels\":{\"1 \":0}}", "expected `\\\"`"},
        {"{" + good_model + ",\"objects\":[0],\"channels\":{\"1\\\"\":0}}", "expected `\\\"`"},
        {"{" + good_model + ",\"objects\":[0],\"channels\":{\"1\":4294967296}}",
         "invalid value: integer `4294967296`, expected u32"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(inspect(c.job), error_line(c.message)) << c.job;
        EXPECT_EQ(last_exit_, 1);
    }
    // Without a job id argument the error line carries an empty jobId.
    const auto absent = run_worker({"inspect", dir_.file("absent.json")});
    EXPECT_EQ(absent.out, "{\"error\":\"No such file or directory (os error 2)\",\"jobId\":\"\",\"type\":\"error\"}\n");
}

}  // namespace
}  // namespace veko
