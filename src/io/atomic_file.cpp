#include "io/atomic_file.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <optional>
#include <random>
#include <set>
#include <string_view>
#include <thread>
#include <vector>

#include "io/buffered_file_sink.hpp"
#include "io/png_encoder.hpp"
#include "platform/files.hpp"
#include "support/os_error.hpp"
#include "support/path_text.hpp"

namespace veko {
namespace {

constexpr int kMoveAttempts = 5;
constexpr int kFirstWaitMs = 50;
constexpr int kLongestWaitMs = 800;
constexpr int kTempNameTries = 65536;
constexpr std::string_view kNameAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

// The target's folder: the path without its last component ("" for a bare file name), or nothing for an
// empty path or a root.
std::optional<std::string> parent_folder(const std::string& target) {
    const std::filesystem::path path(target);
    if (!path.has_relative_path()) return std::nullopt;
    return path.parent_path().string();
}

}  // namespace

TempSibling::TempSibling(TempSibling&& other) noexcept : path_(std::move(other.path_)), fd_(other.fd_) {
    other.fd_ = -1;
}

TempSibling& TempSibling::operator=(TempSibling&& other) noexcept {
    if (this != &other) {
        TempSibling discarded(std::move(*this));
        path_ = std::move(other.path_);
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

TempSibling::~TempSibling() {
    if (fd_ < 0) return;
    platform::remove_file_quietly(path_);
    platform::close_file(fd_);
}

void TempSibling::release_after_move() {
    platform::close_file(fd_);
    fd_ = -1;
}

Result<TempSibling> create_temp_sibling(const std::string& folder) {
    std::string resolved = folder;
    if (folder.empty() || folder.front() != '/') {
        Result<std::string> cwd = platform::current_directory();
        if (!cwd) return cwd.failure();
        resolved = folder.empty() ? *cwd : join_path(*cwd, folder);
    }
    std::mt19937_64 random(std::random_device{}());
    std::uniform_int_distribution<size_t> pick(0, kNameAlphabet.size() - 1);
    for (int attempt = 0; attempt < kTempNameTries; ++attempt) {
        std::string name = ".tmp";
        for (int i = 0; i < 6; ++i) name += kNameAlphabet[pick(random)];
        std::string path = join_path(resolved, name);
        const platform::NewFile created = platform::create_new_file(path);
        if (created.error == EEXIST) continue;
        if (created.fd < 0) return fail(os_error_text(created.error) + " at path " + quoted_path(path));
        return TempSibling(std::move(path), created.fd);
    }
    return fail("too many temporary files exist at path " + quoted_path(resolved));
}

namespace {

// The attempts of persist_with_retry. On success the temporary file has become the target; after the last
// failure it is left to its owner, who deletes it.
Status move_with_retry(TempSibling& temp, const std::string& target) {
    Status attempt;
    int wait_ms = kFirstWaitMs;
    for (int i = 0; i < kMoveAttempts; ++i) {
        attempt = platform::replace_file(temp.path(), target);
        if (attempt) {
            temp.release_after_move();
            return {};
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(wait_ms));
        wait_ms = std::min(wait_ms * 2, kLongestWaitMs);
    }
    return attempt;
}

}  // namespace

Status persist_with_retry(TempSibling temp, const std::string& target) {
    std::vector<StagedFile> one;
    one.push_back(StagedFile{std::move(temp), target});
    return replace_together(std::move(one));
}

Result<StagedFile> stage_file(const std::string& target, const FileContent& produce) {
    const std::optional<std::string> folder = parent_folder(target);
    if (!folder) return fail("缺失父目录");
    Result<TempSibling> temp = create_temp_sibling(*folder);
    if (!temp) return temp.failure();
    BufferedFileSink sink(temp->fd());
    if (Status produced = produce(sink); !produced) return produced.failure();
    if (Status flushed = sink.flush(); !flushed) return flushed.failure();
    if (Status synced = platform::flush_to_disk(temp->fd()); !synced) return synced.failure();
    return StagedFile{std::move(*temp), target};
}

Status replace_together(std::vector<StagedFile> files) {
    // Only the moves, back to back: every byte is already on disk, so nothing slow or likely to fail lies
    // between the first file in place and the last.
    for (StagedFile& file : files) {
        if (Status moved = move_with_retry(file.temp, file.target); !moved) return moved;  // the rest are deleted
    }
    // The new content is in place: flushing the folders' entries to disk is only a further safeguard, and a
    // folder that cannot be opened or flushed does not undo the moves.
    std::set<std::string> folders;
    for (const StagedFile& file : files) {
        const std::string folder = std::filesystem::path(file.target).parent_path().string();
        folders.insert(folder.empty() ? "." : folder);
    }
    for (const std::string& folder : folders) (void)platform::flush_folder(folder);
    return {};
}

Status write_file_atomically(const std::string& target, const FileContent& produce) {
    Result<StagedFile> staged = stage_file(target, produce);
    if (!staged) return staged.failure();
    return persist_with_retry(std::move(staged->temp), target);
}

FileContent json_content(std::function<Status(json::StreamWriter&)> write_record) {
    return [write_record = std::move(write_record)](ByteSink& sink) -> Status {
        json::StreamWriter writer(sink);
        Status written = write_record(writer);
        Status finished = writer.finish();
        return written ? finished : written;
    };
}

Status write_json_file(const std::string& target, const std::function<Status(json::StreamWriter&)>& write_record) {
    return write_file_atomically(target, json_content(write_record));
}

FileContent json_content(const json::Value& value) {
    return json_content([&value](json::StreamWriter& writer) -> Status {
        writer.value(value);
        return {};
    });
}

Status write_json_file(const std::string& target, const json::Value& value) {
    return write_file_atomically(target, json_content(value));
}

Status save_png_atomic(const std::string& target, Image image) {
    // `image` is ours: its pixels are released when this returns, on every path.
    return write_file_atomically(target, [&](ByteSink& sink) { return encode_png(image, sink); });
}

}  // namespace veko
