/*
 * Writes files so that a true answer means both the bytes and their final name survive a power
 * cut. The bytes go to a hidden ".name.part" file in the same folder, which is flushed, renamed
 * over the final name, and then the folder is flushed so the rename itself is on disk. Each
 * successful flush is reported to one process-wide observer under a mutex. UncommittedFiles
 * removes files written for a transaction that never committed.
 */
#include "common/durable_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <mutex>

namespace velmora::service {
namespace {

// Guards observer. sync_path and write_durably both call the watcher while holding it, so a
// watcher that calls set_sync_observer would lock it a second time.
std::mutex observer_mutex;
std::function<void(const std::string&)> observer;

// Opens the path only to fsync it, with O_DIRECTORY for folders. The observer hears of the path
// only when the flush succeeded.
bool sync_path(const std::string& path, int flags) {
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    if (ok) {
        std::lock_guard lock(observer_mutex);
        if (observer) observer(path);
    }
    return ok;
}

// "a/b" gives "a", a bare "b" gives ".", and "/b" gives "/", so a top-level folder's parent is the
// root and never an empty path.
std::string parent_of(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string(".")
                                      : (slash == 0 ? std::string("/") : path.substr(0, slash));
}

// write() may take fewer bytes than asked, so it loops. EINTR is retried, and a return of zero
// counts as failure.
bool write_all(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const auto n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

void set_sync_observer(std::function<void(const std::string& path)> watch) {
    std::lock_guard lock(observer_mutex);
    observer = std::move(watch);
}

bool make_folder_durably(const std::string& folder) {
    // Mode 0700, and only one level is made, so a missing parent fails with ENOENT. An existing
    // folder answers true without a new flush, while an existing non-folder answers false.
    if (::mkdir(folder.c_str(), 0700) != 0) {
        struct stat st {};
        return errno == EEXIST && ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    }
    // A new folder is itself a new entry in its parent; without that flushed the files named in
    // it can vanish with it.
    return sync_path(parent_of(folder), O_RDONLY | O_DIRECTORY);
}

bool write_durably(const std::string& folder, const std::string& name, const std::string& bytes) {
    if (!make_folder_durably(folder)) return false;
    // The temporary sits in the same folder, so the rename stays within one directory and replaces
    // the name in one step.
    const std::string part = folder + "/." + name + ".part";
    const std::string path = folder + "/" + name;
    // O_TRUNC empties a part file left behind by an earlier failed attempt.
    const int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    bool ok = write_all(fd, bytes) && ::fsync(fd) == 0;
    // close comes first in the expression, so the descriptor is released even after a failed
    // write. A failing close also fails the write.
    ok = ::close(fd) == 0 && ok;
    if (ok) {
        std::lock_guard lock(observer_mutex);
        if (observer) observer(part);
    }
    // If writing or the rename fails, the part file is removed, so neither name is left behind.
    if (!ok || std::rename(part.c_str(), path.c_str()) != 0) {
        std::remove(part.c_str());
        return false;
    }
    // Without this flush the rename could be lost in a power cut. When the flush fails, the
    // renamed file is removed before answering false.
    if (!sync_path(folder, O_RDONLY | O_DIRECTORY)) {
        std::remove(path.c_str());
        return false;
    }
    return true;
}

UncommittedFiles::~UncommittedFiles() {
    // Removal errors are ignored. keep() empties the list, so nothing is removed after it.
    for (auto it = paths_.rbegin(); it != paths_.rend(); ++it) std::remove(it->c_str());
}

}  // namespace velmora::service
