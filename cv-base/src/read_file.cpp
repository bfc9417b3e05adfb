/*
 * Reads a whole regular file into memory under a size limit, and gives up when a stop is
 * requested. The name is checked before the open, and after it type and size are asked of the
 * descriptor, so the file examined is the file read. read_file turns the outcome into a plain
 * message with the path in front.
 */
#include "cv/base/read_file.hpp"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "cv/base/file_names.hpp"

namespace cv {

Result<std::string, ReadError> read_regular_file(const std::filesystem::path &path, FileLimit limit,
                                                 std::stop_token stop) {
    auto sys_error = [](int err) { return ReadError{err, std::strerror(err)}; };
    // Code 0 marks a refusal that has no errno behind it.
    if (auto why = unopenable_reason(path))
        return ReadError{0, std::move(*why)};
    // Without O_NONBLOCK, opening a FIFO that has no writer would hang before the type check
    // below.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return sys_error(errno);
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return sys_error(errno);
    if (S_ISDIR(st.st_mode))
        return sys_error(EISDIR);
    if (!S_ISREG(st.st_mode))
        return ReadError{0, "not a regular file"};
    const auto size = static_cast<std::uintmax_t>(st.st_size);
    if (size > limit.bytes)
        return ReadError{0, fmt::format("{} bytes, more than the {} {} may hold", size, limit.bytes, limit.what)};
    // A regular file never waits; reads block again as they would anywhere.
    int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
        return sys_error(errno);
    std::string out;
    out.reserve(static_cast<std::size_t>(size));
    char buf[65536];
    for (;;) {
        // Checked before each read, so a stop takes effect after at most one 64 KiB block.
        if (stop.stop_requested())
            return sys_error(ECANCELED);
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return sys_error(errno);
        if (n == 0)
            break;
        // The file may have grown since fstat: with a limit of 100 bytes, one that was 90 and is
        // now 120 fails here, before the excess is appended.
        if (out.size() + static_cast<std::size_t>(n) > limit.bytes)
            return ReadError{0, fmt::format("more than the {} bytes {} may hold", limit.bytes, limit.what)};
        out.append(buf, static_cast<std::size_t>(n));
    }
    return out;
}

Result<std::string> read_file(const std::filesystem::path &path, FileLimit limit) {
    auto bytes = read_regular_file(path, limit);
    if (!bytes.ok()) {
        std::string text = path_text(path);
        text.append(": ");
        text.append(bytes.error().reason);
        return fail(std::move(text));
    }
    return std::move(bytes).value();
}

} // namespace cv
