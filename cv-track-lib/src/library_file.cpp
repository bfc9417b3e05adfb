/*
 * Reads one regular file into a string under a byte cap and turns each failure into an error that
 * starts with the path. The type and size checks use the opened descriptor, so they describe the
 * same file that the read loop consumes, even if the name is replaced meanwhile.
 */
#include "library_file.hpp"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

namespace cv::tracklib {

Result<std::string> read_library_file(const std::filesystem::path &path, std::size_t cap) {
    auto error = [&](std::string_view why) { return fail(fmt::format("{}: {}", path.string(), why)); };
    // Non-blocking, so that opening a FIFO returns at once; a regular file
    // reads the same either way.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return error(std::strerror(errno));
    // Closes the descriptor on every return below. The error text is built before this destructor
    // runs, so `close` cannot disturb the `errno` it reports.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return error(std::strerror(errno));
    if (S_ISDIR(st.st_mode))
        return error("Is a directory");
    if (!S_ISREG(st.st_mode))
        return error("not a regular file");
    // Checked before the reserve below, so a huge file costs no memory; a file of exactly `cap`
    // bytes still passes.
    if (static_cast<std::size_t>(st.st_size) > cap)
        return fail(fmt::format("{}: {} bytes, more than the {} a library file may hold",
                                path.string(), st.st_size, cap));
    std::string out;
    out.reserve(static_cast<std::size_t>(st.st_size));
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return error(std::strerror(errno));
        if (n == 0)
            break;
        // A file that grows while it is read stops at the cap too.
        if (out.size() + static_cast<std::size_t>(n) > cap)
            return fail(fmt::format("{}: more than the {} bytes a library file may hold",
                                    path.string(), cap));
        out.append(buf, static_cast<std::size_t>(n));
    }
    return out;
}

} // namespace cv::tracklib
