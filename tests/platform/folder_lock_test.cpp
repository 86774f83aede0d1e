#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "helpers/run_worker.hpp"
#include "platform/folder_lock.hpp"

namespace veko::platform {
namespace {

using testing::TempDir;

TEST(FolderLock, RealLockIsTakenOnceAndFreedWithItsHandle) {
    TempDir dir;
    {
        Result<FolderLock> first = try_lock_folder(dir.path());
        ASSERT_TRUE(first.ok()) << first.error();
        EXPECT_EQ(first->state, FolderLockState::taken);
        EXPECT_TRUE(first->handle.is_open());
        Result<FolderLock> second = try_lock_folder(dir.path());
        ASSERT_TRUE(second.ok()) << second.error();
        EXPECT_EQ(second->state, FolderLockState::heldElsewhere);
        EXPECT_FALSE(second->handle.is_open());
    }
    Result<FolderLock> again = try_lock_folder(dir.path());
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(again->state, FolderLockState::taken);
    const Result<FolderLock> missing = try_lock_folder(dir.file("absent"));
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");
}

// What each answer of the lock call makes of the request. The errors by which a file system says it keeps no
// locks (an NFS client's EBADF and ENOLCK, others' refusals) let the job run unguarded; an error of the
// storage itself still fails with the system's words.
TEST(FolderLock, AnswersOfTheLockCall) {
    TempDir dir;
    const struct {
        int error;
        FolderLockState state;
    } answers[] = {
        {0, FolderLockState::taken},
        {EWOULDBLOCK, FolderLockState::heldElsewhere},
        {EBADF, FolderLockState::unsupported},
        {ENOLCK, FolderLockState::unsupported},
        {EINVAL, FolderLockState::unsupported},
        {EOPNOTSUPP, FolderLockState::unsupported},  // also ENOTSUP on Linux
        {ENOSYS, FolderLockState::unsupported},
    };
    for (const auto& answer : answers) {
        SCOPED_TRACE(answer.error);
        int asked_fd = -1;
        Result<FolderLock> lock = try_lock_folder(dir.path(), [&](int fd) {
            asked_fd = fd;
            return answer.error;
        });
        ASSERT_TRUE(lock.ok()) << lock.error();
        EXPECT_GE(asked_fd, 0);
        EXPECT_EQ(lock->state, answer.state);
        EXPECT_EQ(lock->handle.is_open(), answer.state == FolderLockState::taken);
    }
    for (const auto& [error, text] : {std::pair{EIO, "Input/output error (os error 5)"},
                                      std::pair{ENOMEM, "Cannot allocate memory (os error 12)"}}) {
        const Result<FolderLock> failed = try_lock_folder(dir.path(), [error = error](int) { return error; });
        ASSERT_FALSE(failed.ok());
        EXPECT_EQ(failed.error(), text);
    }
}

}  // namespace
}  // namespace veko::platform
