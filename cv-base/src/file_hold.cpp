/*
 * Lets one process at a time hold a lock file and lets others ask who holds it. The hold is the
 * exclusive flock on the open descriptor, while the pid written into the file is there for
 * holder_at to read. That pid is looked at when a shared flock is refused, so a file left behind
 * by a dead process reads as not held.
 */
#include "cv/base/file_hold.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <string>

namespace cv {

std::optional<long> holder_of(const std::filesystem::path &lock) {
    auto h = holder_at(lock);
    return h ? std::optional<long>(h->pid) : std::nullopt;
}

std::optional<FileHolder> holder_at(const std::filesystem::path &lock) {
    const int fd = ::open(lock.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    std::optional<FileHolder> out;
    struct stat st {};
    // A refused shared lock means that someone has the exclusive one.
    if (::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK && ::fstat(fd, &st) == 0) {
        char text[24] = {};
        const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
        FileHolder h;
        if (n > 0)
            (void)std::from_chars(text, text + n, h.pid);
        h.account = st.st_uid;
        // Signal 0 tests that the process exists, and EPERM means it does but belongs to another
        // account. A pid of 0 or less would address process groups, so it is not asked about.
        h.seen = h.pid > 0 && (::kill(static_cast<pid_t>(h.pid), 0) == 0 || errno == EPERM);
        out = h;
    }
    ::close(fd); // and with it the shared lock taken to look
    return out;
}

std::unique_ptr<FileHold> FileHold::take(const std::filesystem::path &lock) {
    // A holder that ends removes its lock file: one opened just before
    // that is no lock any more, and is opened again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int fd =
            ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644);
        if (fd < 0)
            return nullptr;
        struct stat own {};
        if (::fstat(fd, &own) == 0 && own.st_uid == ::geteuid())
            (void)::fchmod(fd, 0644);
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            return nullptr;
        }
        struct stat held {
        }, named{};
        // Between open and flock the last holder may have unlinked the file. The lock would then
        // sit on a nameless inode while another process locks a new file of the same name.
        if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) &&
            ::lstat(lock.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
            held.st_ino == named.st_ino) {
            const std::string pid = std::to_string(::getpid()) + "\n";
            if (::ftruncate(fd, 0) == 0)
                (void)!::pwrite(fd, pid.data(), pid.size(), 0);
            return std::unique_ptr<FileHold>(new FileHold(lock, fd));
        }
        ::close(fd);
    }
    return nullptr;
}

// The name goes first, while the lock is still held: after the close, the unlink could remove the
// next holder's file.
FileHold::~FileHold() {
    ::unlink(lock_.c_str());
    ::close(fd_);
}

} // namespace cv
