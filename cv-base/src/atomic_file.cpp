#include "cv/base/atomic_file.hpp"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cv {
namespace {

std::string errno_text(int err) { return std::strerror(err); }

// "<path>: <reason>", built by appending (GCC 12 warns falsely on chained +).
std::string path_error(const std::filesystem::path &p, std::string_view reason) {
    std::string out = p.string();
    out.append(": ");
    out.append(reason);
    return out;
}

bool has_file_name(const std::filesystem::path &p) {
    auto name = p.filename();
    return !name.empty() && name != "." && name != "..";
}

// Replacements of one file within a process happen one at a time: they would
// share the temporary name.
std::mutex &replace_mutex() {
    static std::mutex m;
    return m;
}

} // namespace

std::filesystem::path atomic_temp_path(const std::filesystem::path &target) {
    std::string name = ".";
    name.append(target.filename().string());
    name.push_back('.');
    name.append(std::to_string(::getpid()));
    name.append(".tmp");
    return target.parent_path() / name;
}

Status write_atomic(const std::filesystem::path &target, std::string_view bytes) {
    if (!has_file_name(target))
        return fail(target.string().append(" is not a file name"));
    std::lock_guard lock(replace_mutex());
    const auto tmp = atomic_temp_path(target);
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return fail(path_error(tmp, errno_text(errno)));
    auto cleanup = [&](int err) {
        if (fd >= 0)
            ::close(fd);
        ::unlink(tmp.c_str());
        return fail(path_error(target, errno_text(err)));
    };
    const char *p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return cleanup(errno);
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    if (::fsync(fd) != 0)
        return cleanup(errno);
    if (::rename(tmp.c_str(), target.c_str()) != 0)
        return cleanup(errno);
    ::close(fd);
    fd = -1;
    // Make the rename itself durable; a failure here no longer loses anything.
    auto dir = target.parent_path();
    int dfd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return {};
}

Result<std::string> read_file(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return fail(path_error(path, errno_text(errno)));
    std::ostringstream ss;
    ss << in.rdbuf();
    if (in.bad())
        return fail(path_error(path, "read failed"));
    return ss.str();
}

} // namespace cv
