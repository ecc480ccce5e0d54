// flock(2) on a file in the login session's runtime folder stands in for a named mutex of the
// session namespace. The kernel drops the lock with the last descriptor of a process that died,
// which is exactly the "abandoned" case: the next acquisition simply succeeds.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/session_lock.h"

namespace velmora {
namespace {

constexpr const char* kLockName = "Velmora.Kavento.refresh.lock";

std::filesystem::path default_lock_file() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/') return std::filesystem::path(runtime) / kLockName;
    // Without a runtime folder the lock spans the user's sessions rather than one of them,
    // which still keeps two processes from rotating the token at once.
    const char* cache = std::getenv("XDG_CACHE_HOME");
    if (cache != nullptr && cache[0] == '/') return std::filesystem::path(cache) / kLockName;
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home != nullptr ? home : "/") / ".cache" / kLockName;
}

}  // namespace

SessionLock::Guard::Guard(std::unique_lock<std::mutex> process, int fd)
    : process_(std::move(process)), fd_(fd) {}

SessionLock::Guard::Guard(Guard&& other) noexcept
    : process_(std::move(other.process_)), fd_(other.fd_) {
    other.fd_ = -1;
}

SessionLock::Guard::~Guard() {
    if (fd_ >= 0) {
        flock(fd_, LOCK_UN);
        close(fd_);
    }
}

std::shared_ptr<SessionLock> SessionLock::create() {
    return create(default_lock_file());
}

std::shared_ptr<SessionLock> SessionLock::create(std::filesystem::path lock_file) {
    return std::shared_ptr<SessionLock>(new SessionLock(std::move(lock_file)));
}

Result<SessionLock::Guard, LockFailure> SessionLock::acquire() {
    std::unique_lock process(process_mutex_);
    // Each acquisition opens its own descriptor: flock belongs to the open file description,
    // so a shared one would let a second thread of this process walk straight in.
    const int fd = open(lock_file_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return fail(LockFailure::CannotOpen);
    while (flock(fd, LOCK_EX) != 0) {
        if (errno == EINTR) continue;
        close(fd);
        return fail(LockFailure::CannotLock);
    }
    return Guard(std::move(process), fd);
}

}  // namespace velmora
