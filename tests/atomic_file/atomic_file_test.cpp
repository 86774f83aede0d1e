/*
 * Tests the atomic writers (write_json_file, save_png_atomic, stage_file with replace_together,
 * create_temp_sibling with persist_with_retry) against real folders. Content goes into a .tmp
 * sibling that is then moved over the target, so a failure at any step leaves the old target in
 * place and no temporary behind. Directory listings check for leftovers, a forked child with
 * dropped rights triggers permission failures, and a small file-size limit forces disk write
 * errors.
 */
#include "io/atomic_file.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "helpers/run_worker.hpp"
#include "io/png_encoder.hpp"
#include "support/json_write.hpp"

namespace veko {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// Names are sorted so expected listings don't depend on directory order; any leftover .tmp file
// shows up here.
std::vector<std::string> entries(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

json::Value object_with(const std::string& key, uint64_t value) {
    json::Object object;
    object[key] = json::Value(value);
    return json::Value(std::move(object));
}

// 2 by 2 pixels with four 8-bit channels needs 16 bytes.
Image small_png_image() { return Image{2, 2, PixelLayout::Rgba, 8, std::vector<uint8_t>(16, 200)}; }

// Runs `body` with the current directory set to `folder`.
template <class Body>
void in_directory(const std::string& folder, Body body) {
    // The earlier directory is put back after body, so later tests resolve paths as before.
    const fs::path before = fs::current_path();
    fs::current_path(folder);
    body();
    fs::current_path(before);
}

TEST(AtomicFile, WritingTwiceReplacesTheFileAndLeavesNoTemporaryFile) {
    TempDir dir;
    const std::string target = dir.file("result.json");
    ASSERT_TRUE(write_json_file(target, object_with("b", 1)).ok());
    EXPECT_EQ(read_file(target), R"({"b":1})");
    // The second write goes through a streaming callback rather than a ready value, and still
    // replaces the first file whole.
    const Status second = write_json_file(target, [](json::StreamWriter& writer) -> Status {
        writer.begin_array();
        writer.string("x");
        writer.u64(2);
        writer.end_array();
        return {};
    });
    ASSERT_TRUE(second.ok()) << second.error();
    EXPECT_EQ(read_file(target), R"(["x",2])");
    ASSERT_TRUE(save_png_atomic(dir.file("map.png"), small_png_image()).ok());
    // Bytes 1 to 3 of a PNG signature spell PNG, which is enough to tell the encoder's output
    // landed.
    EXPECT_EQ(read_file(dir.file("map.png")).substr(1, 3), "PNG");
    // Only the two targets remain: both writers moved their temporaries.
    EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"map.png", "result.json"}));
}

TEST(AtomicFile, LargeRecordPassesThroughTheBufferWhole) {
    TempDir dir;
    json::Array items;
    for (uint64_t i = 0; i < 20000; ++i) items.push_back(json::Value(i));
    const json::Value value(std::move(items));
    ASSERT_TRUE(write_json_file(dir.file("big.json"), value).ok());
    // The compact text must match byte for byte, however the writer splits it.
    EXPECT_EQ(read_file(dir.file("big.json")), json::to_compact(value));
}

TEST(AtomicFile, PngFileHoldsExactlyTheEncodedBytes) {
    // Small chunk pieces and large compressed pieces pass through the write buffer in order.
    Image image{700, 300, PixelLayout::Rgba, 16, std::vector<uint8_t>(700 * 300 * 8)};
    // 700 × 300 pixels at 8 bytes each (16-bit RGBA) is 1,680,000 bytes; every seventh byte is
    // random, and the rest change only every 4096 bytes, which mixes noise with long runs.
    std::mt19937 random(11);
    for (size_t i = 0; i < image.bytes.size(); ++i) {
        image.bytes[i] = static_cast<uint8_t>(i % 7 == 0 ? random() : i / 4096);
    }
    // The same image is first encoded into memory as the reference; only afterwards is it moved
    // into the writer.
    StringSink expected;
    ASSERT_TRUE(encode_png(image, expected).ok());
    TempDir dir;
    ASSERT_TRUE(save_png_atomic(dir.file("map.png"), std::move(image)).ok());
    // Compared through EXPECT_TRUE so that a mismatch does not print both megabyte-long strings.
    EXPECT_TRUE(read_file(dir.file("map.png")) == expected.text);
}

TEST(AtomicFile, BareFileNameLandsInTheCurrentDirectory) {
    TempDir dir;
    in_directory(dir.path(), [] {
        // A bare name has an empty folder part, which must resolve to the current directory.
        EXPECT_TRUE(write_json_file("result.json", object_with("a", 1)).ok());
        EXPECT_TRUE(save_png_atomic("map.png", small_png_image()).ok());
    });
    EXPECT_EQ(read_file(dir.file("result.json")), R"({"a":1})");
    EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"map.png", "result.json"}));
}

TEST(AtomicFile, TargetWithoutParentFolderFails) {
    // Neither "" nor "/" has a parent folder to hold a temporary, and both writers refuse with the
    // same fixed text.
    for (const std::string target : {"", "/"}) {
        const Status json = write_json_file(target, object_with("a", 1));
        ASSERT_FALSE(json.ok());
        EXPECT_EQ(json.error(), "缺失父目录");
        const Status png = save_png_atomic(target, small_png_image());
        ASSERT_FALSE(png.ok());
        EXPECT_EQ(png.error(), "缺失父目录");
    }
}

TEST(AtomicFile, FolderThatCannotHoldTheTemporaryFileGivesSystemTextAndPath) {
    TempDir dir;
    write_file(dir.file("plain"), "x");
    const struct {
        std::string target;          // relative ones are resolved against dir
        std::string error_prefix;
        std::string folder_in_text;  // as quoted in the message
    } cases[] = {
        {dir.file("missing/result.json"), "No such file or directory (os error 2)", dir.path() + "/missing"},
        {"missing/result.json", "No such file or directory (os error 2)", dir.path() + "/missing"},
        {dir.file("a\"b\\c/x.png"), "No such file or directory (os error 2)", dir.path() + "/a\\\"b\\\\c"},
        {dir.file("plain/result.json"), "Not a directory (os error 20)", dir.path() + "/plain"},
    };
    // Relative targets resolve against dir, yet the message quotes the absolute folder. The third
    // case checks that a quote and a backslash in the folder are escaped as quoted_path does. The
    // fourth checks that a plain file standing where a folder should be gives ENOTDIR.
    in_directory(dir.path(), [&] {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.target);
            // The literal prefix has its regex metacharacters escaped. The tail then matches the
            // temporary name the writer tried: /.tmp plus six letters or digits and the closing
            // quote. So the message names the temporary file, not the target.
            const std::regex expected(std::regex_replace(c.error_prefix + " at path \"" + c.folder_in_text,
                                                         std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)") +
                                      R"(/\.tmp[A-Za-z0-9]{6}")");
            for (const Status& status : {write_json_file(c.target, object_with("a", 1)),
                                         save_png_atomic(c.target, small_png_image())}) {
                ASSERT_FALSE(status.ok());
                EXPECT_TRUE(std::regex_match(status.error(), expected)) << status.error();
            }
        }
    });
    // Nothing was created, not even the missing folder.
    EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"plain"}));
}

// Writes {"a":1} to `target` in a child process that works as an ordinary user (when started as the superuser
// it hands `owned` over to nobody and gives up its rights), with `folder` set to `folder_perms` first.
// Returns "ok" or the failure's text.
std::string write_as_ordinary_user(const std::string& top, const std::string& folder,
                                   const std::vector<std::string>& owned, fs::perms folder_perms,
                                   const std::string& target) {
    // The child reports its result through this pipe; its exit status only says whether the report
    // was written in full.
    int report[2];
    if (pipe(report) != 0) return "pipe failed";
    const pid_t child = fork();
    if (child < 0) return "fork failed";
    if (child == 0) {
        // Nothing here may throw: the child must end at _exit, never return into the test runner.
        close(report[0]);
        std::error_code error;
        // Dropping to kNobody: others get search rights on top so the child can still reach the
        // folder, and the owned paths are handed over. The group is set before the user, because
        // setgid needs the rights that setuid gives up.
        if (geteuid() == 0) {
            constexpr uid_t kNobody = 65534;
            fs::permissions(top, fs::perms::others_exec, fs::perm_options::add, error);
            if (error) _exit(1);
            for (const auto& path : owned) {
                if (chown(path.c_str(), kNobody, kNobody) != 0) _exit(1);
            }
            if (setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(1);
        }
        fs::permissions(folder, folder_perms, error);
        if (error) _exit(1);
        const Status status = write_json_file(target, object_with("a", 1));
        // Owner rights are restored before reporting, so the folder can be removed afterwards.
        fs::permissions(folder, fs::perms::owner_all, error);
        const std::string text = status.ok() ? "ok" : status.error();
        _exit(write(report[1], text.data(), text.size()) == static_cast<ssize_t>(text.size()) ? 0 : 1);
    }
    // Closing the write end here lets read see end of file once the child exits.
    close(report[1]);
    std::string text;
    char buffer[256];
    for (ssize_t n; (n = read(report[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
    close(report[0]);
    int child_status = 0;
    // A missing report, a signal or a nonzero exit all come back as "child failed", which matches
    // no expected text.
    if (waitpid(child, &child_status, 0) != child || !WIFEXITED(child_status) || WEXITSTATUS(child_status) != 0) {
        return "child failed";
    }
    return text;
}

TEST(AtomicFile, ReadOnlyFolderIsRefused) {
    TempDir dir;
    const std::string folder = dir.file("locked");
    fs::create_directory(folder);
    // The folder has read and search rights but no write, so the temporary cannot be created and
    // the error names the temporary path inside dir.
    const std::string text = write_as_ordinary_user(dir.path(), folder, {folder},
                                                    fs::perms::owner_read | fs::perms::owner_exec,
                                                    folder + "/result.json");
    EXPECT_THAT(text, ::testing::StartsWith("Permission denied (os error 13) at path \"" + dir.path()));
    EXPECT_TRUE(fs::is_empty(folder));
}

TEST(AtomicFile, MoveIntoAFolderThatCannotBeListedIsASuccess) {
    // The folder lets us create and rename names in it (write and search) but not open it for reading, so
    // its entries cannot be flushed to disk: the move has put the new content in place all the same, and the
    // call reports the success.
    TempDir dir;
    const std::string folder = dir.file("drop");
    fs::create_directory(folder);
    write_file(folder + "/result.json", "old");
    const std::string text =
        write_as_ordinary_user(dir.path(), folder, {folder, folder + "/result.json"},
                               fs::perms::owner_write | fs::perms::owner_exec, folder + "/result.json");
    EXPECT_EQ(text, "ok");
    EXPECT_EQ(read_file(folder + "/result.json"), R"({"a":1})");
    // Only the target remains: the temporary was moved, not left behind.
    EXPECT_EQ(entries(folder), (std::vector<std::string>{"result.json"}));
}

TEST(AtomicFile, TargetThatCannotBeReplacedIsRetriedThenLeftAlone) {
    TempDir dir;
    const std::string target = dir.file("result.json");
    // A directory with content at the target path cannot be replaced by a file, so every move
    // fails with EISDIR.
    fs::create_directory(target);
    write_file(target + "/inside", "kept");
    const auto start = std::chrono::steady_clock::now();
    const Status status = write_json_file(target, object_with("a", 1));
    const auto waited = std::chrono::steady_clock::now() - start;
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error(), "Is a directory (os error 21)");
    EXPECT_GE(waited, std::chrono::milliseconds(1550));  // five failed moves, each followed by its wait
    // After the retries the directory and its file are untouched, and the listing shows that the
    // temporary was deleted.
    EXPECT_EQ(read_file(target + "/inside"), "kept");
    EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"result.json"}));
}

TEST(AtomicFile, FailedRecordLeavesTheTargetAsItWas) {
    TempDir dir;
    const std::string target = dir.file("result.json");
    write_file(target, "old");
    // The callback fails after starting an object: its own error is returned unchanged and the
    // half-written temporary is discarded.
    const Status status = write_json_file(target, [](json::StreamWriter& writer) -> Status {
        writer.begin_object();
        return fail("path contains invalid UTF-8 characters");
    });
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error(), "path contains invalid UTF-8 characters");
    EXPECT_EQ(read_file(target), "old");
    EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"result.json"}));
}

TEST(AtomicFile, FailedDiskWriteLeavesTheTargetAsItWas) {
    TempDir dir;
    const std::string target = dir.file("map.png");
    write_file(target, "old");
    // Files may not grow beyond 4 KiB for a moment: the writes fail with the system's EFBIG.
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    // SIGXFSZ is ignored, so crossing the limit makes the write fail with EFBIG instead of ending
    // the process.
    const auto previous_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 4096;
    setrlimit(RLIMIT_FSIZE, &small);
    // 64 × 64 pixels of random 16-bit RGBA is 32768 bytes that barely compress, and 3000 copies of
    // 123456 make roughly 21000 bytes of JSON, so both go past 4096.
    Image noisy{64, 64, PixelLayout::Rgba, 16, std::vector<uint8_t>(64 * 64 * 8)};
    std::mt19937 random(5);
    for (uint8_t& byte : noisy.bytes) byte = static_cast<uint8_t>(random());
    const Status png = save_png_atomic(target, std::move(noisy));
    json::Array items(3000, json::Value(uint64_t{123456}));
    const Status json = write_json_file(target, json::Value(std::move(items)));
    // The limit and the handler are restored before any ASSERT can return from the test.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous_handler);

    for (const Status& status : {png, json}) {
        ASSERT_FALSE(status.ok());
        EXPECT_EQ(status.error(), "File too large (os error 27)");
    }
    EXPECT_EQ(read_file(target), "old");
    EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"map.png"}));
}

TEST(AtomicFile, FilesReplacedTogetherStopAtAMoveThatFails) {
    TempDir dir;
    for (const std::string name : {"a.json", "c.json"}) write_file(dir.file(name), "old");
    fs::create_directory(dir.file("b.json"));  // cannot be replaced by a file
    // Each staged file holds its finished content in a temporary beside its target; nothing is
    // moved until replace_together.
    std::vector<StagedFile> files;
    for (const std::string name : {"a.json", "b.json", "c.json"}) {
        Result<StagedFile> staged = stage_file(dir.file(name), [&](ByteSink& sink) { return sink.write("new " + name); });
        ASSERT_TRUE(staged.ok()) << staged.error();
        files.push_back(std::move(*staged));
    }
    EXPECT_EQ(entries(dir.path()).size(), 6u);  // the three targets and their finished temporaries
    EXPECT_EQ(read_file(dir.file("a.json")), "old");
    // Moves run in order: a.json is replaced, then b.json fails with EISDIR and stops the run, so
    // c.json keeps its old content.
    const Status status = replace_together(std::move(files));
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error(), "Is a directory (os error 21)");
    EXPECT_EQ(read_file(dir.file("a.json")), "new a.json");
    EXPECT_EQ(read_file(dir.file("c.json")), "old");
    // The temporaries of b.json and c.json, never moved, are removed all the same.
    EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"a.json", "b.json", "c.json"}));
}

TEST(AtomicFile, TemporarySiblingIsNewAndDeletedUnlessMoved) {
    TempDir dir;
    std::string kept_path;
    {
        // Two siblings get distinct random .tmp names in the folder.
        Result<TempSibling> first = create_temp_sibling(dir.path());
        Result<TempSibling> second = create_temp_sibling(dir.path());
        ASSERT_TRUE(first.ok() && second.ok());
        EXPECT_TRUE(std::regex_match(first->path(), std::regex(dir.path() + R"(/\.tmp[A-Za-z0-9]{6})")));
        EXPECT_NE(first->path(), second->path());
        EXPECT_EQ(entries(dir.path()).size(), 2u);
        ASSERT_EQ(write(second->fd(), "data", 4), 4);
        // first is never moved and goes away at the end of this scope; second becomes preview.bin,
        // holding what was written through its descriptor.
        ASSERT_TRUE(persist_with_retry(std::move(*second), dir.file("preview.bin")).ok());
    }
    EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"preview.bin"}));
    EXPECT_EQ(read_file(dir.file("preview.bin")), "data");
}

}  // namespace
}  // namespace veko
