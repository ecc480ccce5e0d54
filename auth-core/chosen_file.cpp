#include "chosen_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace velmora {

Result<std::shared_ptr<std::string>, Unreadable> read_chosen_file(const std::filesystem::path& path,
                                                                  std::size_t limit) {
    // O_NONBLOCK keeps a FIFO from hanging the open; O_NOFOLLOW refuses a final symlink, the
    // same way a link or junction is refused where the dialog can return one.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return fail(Unreadable{});
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return fail(Unreadable{});
    }
    const std::size_t want = limit + 1;
    auto bytes = std::make_shared<std::string>();
    bytes->resize(std::min<std::size_t>(want, static_cast<std::size_t>(st.st_size) + 1));
    std::size_t got = 0;
    while (got < want) {
        if (got == bytes->size()) bytes->resize(std::min(want, bytes->size() * 2 + 4096));
        ssize_t n = ::read(fd, bytes->data() + got, bytes->size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            return fail(Unreadable{});
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    bytes->resize(got);
    return bytes;
}

}  // namespace velmora
