/*
 * Tests SessionLock as an exclusive lock on one file that excludes threads, other objects and
 * other processes. Each test process gets its own temporary directory, keyed by pid and removed on
 * teardown. acquired_within races an acquire on a detached thread against a deadline.
 * held_by_someone probes the file with a non-blocking flock from a fresh descriptor.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#include <atomic>
#include <filesystem>
#include <future>
#include <thread>

#include "platform/session_lock.h"

namespace velmora {
namespace {

using namespace std::chrono_literals;

struct SessionLockTest : ::testing::Test {
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("velmora-lock-test-" + std::to_string(getpid()));
    std::filesystem::path file = dir / "Velmora.Kavento.refresh.lock";
    void SetUp() override { std::filesystem::create_directories(dir); }
    void TearDown() override { std::filesystem::remove_all(dir); }

    // Acquires on a detached thread so a lock that never comes cannot hang the test run.
    bool acquired_within(std::shared_ptr<SessionLock> lock, std::chrono::milliseconds limit) {
        // The promise is shared because the detached thread can outlive this call. A failed
        // acquire never sets it and so reads as not acquired. The guard is dropped as soon as the
        // thread ends.
        auto done = std::make_shared<std::promise<void>>();
        auto future = done->get_future();
        std::thread([lock, done] {
            auto guard = lock->acquire();
            if (guard.ok()) done->set_value();
        }).detach();
        return future.wait_for(limit) == std::future_status::ready;
    }

    bool held_by_someone() {
        // A fresh open gives its own open file description, so flock conflicts even with a lock
        // this same process holds. If the open fails, flock fails with EBADF and the probe reports
        // the file as free.
        const int fd = open(file.c_str(), O_RDWR);
        const bool held = flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
        close(fd);
        return held;
    }
};

TEST_F(SessionLockTest, AHolderThatWasKilledDoesNotBlockTheNext) {
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child takes the lock, signals over the pipe and waits forever. _exit skips the exit
    // handlers of the forked copy of the test process.
    if (child == 0) {
        auto lock = SessionLock::create(file);
        auto guard = lock->acquire();
        if (!guard.ok()) _exit(1);
        (void)!write(ready[1], "x", 1);
        pause();
        _exit(0);
    }
    char byte = 0;
    // Blocking on the byte makes sure the child holds the lock before it is probed and killed.
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    EXPECT_TRUE(held_by_someone());
    // SIGKILL gives the child no chance to release the lock. Only the kernel dropping it when the
    // process dies lets the next holder in.
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    close(ready[0]);
    close(ready[1]);
    EXPECT_TRUE(acquired_within(SessionLock::create(file), 5s));
}

TEST_F(SessionLockTest, ExcludesOtherThreadsAndOtherHoldersOfTheSameFile) {
    auto lock = SessionLock::create(file);
    // The guard is held in an optional so reset() can release it partway through the test.
    auto guard = std::make_optional(lock->acquire());
    ASSERT_TRUE(guard->ok());
    // Same process and object, and a second object on the same file (as another process).
    EXPECT_FALSE(acquired_within(lock, 300ms));
    EXPECT_FALSE(acquired_within(SessionLock::create(file), 300ms));
    guard.reset();
    EXPECT_TRUE(acquired_within(SessionLock::create(file), 5s));
}

}  // namespace
}  // namespace velmora
