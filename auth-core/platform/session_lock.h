#pragma once
// The session lock: serialises every change to the session across the threads of this process
// and across every process of the same login session, so a refresh token is never rotated
// twice at once. Not re-entrant.
#include <filesystem>
#include <memory>
#include <mutex>

#include "result.h"

namespace velmora {

enum class LockFailure { CannotOpen, CannotLock };

class SessionLock {
  public:
    // Held while alive; releases the system lock, then the process mutex.
    class Guard {
      public:
        Guard(Guard&& other) noexcept;
        Guard& operator=(Guard&&) = delete;
        Guard(const Guard&) = delete;
        ~Guard();

      private:
        friend class SessionLock;
        Guard(std::unique_lock<std::mutex> process, int fd);
        std::unique_lock<std::mutex> process_;
        int fd_;
    };

    // The lock of this login session ($XDG_RUNTIME_DIR, else the user's cache folder).
    static std::shared_ptr<SessionLock> create();
    // A lock on an explicit file, for tests that stand in for separate login sessions.
    static std::shared_ptr<SessionLock> create(std::filesystem::path lock_file);

    // Blocks without a time limit. A holder that died counts as gone.
    Result<Guard, LockFailure> acquire();

    const std::filesystem::path& lock_file() const { return lock_file_; }

  private:
    explicit SessionLock(std::filesystem::path lock_file) : lock_file_(std::move(lock_file)) {}
    std::filesystem::path lock_file_;
    std::mutex process_mutex_;
};

}  // namespace velmora
