#pragma once
// A /proc file's text for tests and benchmarks that watch another process.
// A thread or process can end between the open and the read, and the read
// then fails with ESRCH; a stream read through its buffer's iterator throws
// on that, so the file is read with the system's calls and a task that went
// reads as empty.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

namespace cv::test {

// The file's text, empty when it cannot be read (the task is gone).
inline std::string proc_text(const std::filesystem::path &path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    std::string text;
    char block[4096];
    for (;;) {
        const ssize_t n = ::read(fd, block, sizeof block);
        if (n > 0) {
            text.append(block, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            text.clear();
        break;
    }
    ::close(fd);
    return text;
}

} // namespace cv::test
