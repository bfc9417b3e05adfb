// The places among a plan's autosaves and who holds them.

#include "app/core/files/plan_hold.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <string>
#include <system_error>
#include <utility>

#include "app/core/files/autosave.hpp"

namespace cv::gui {

namespace {

// Editors at once on one plan; past this many an editor holds none and
// autosaves as a lone editor would.
constexpr int kMaxPlaces = 32;

Path lock_of_place(const Path &file, int place) {
    Path lock = autosave_path(file, place);
    lock += ".lock";
    return lock;
}

bool copy_exists(const Path &p) {
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::symlink_status(p, ec));
}

// The process id that a running editor holding `lock` wrote there: 0 when
// it cannot be read; none when nobody holds it (a crashed editor's lock
// file included).
std::optional<long> holder_of(const Path &lock) {
    const int fd = ::open(lock.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    std::optional<long> out;
    if (::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        char text[24] = {};
        const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
        long pid = 0;
        if (n > 0)
            (void)std::from_chars(text, text + n, pid);
        out = pid;
    }
    ::close(fd); // and with it the shared lock taken to look
    return out;
}

// The descriptor holding place `place` of `file`, its lock file naming this
// process; -1 when another editor holds it or no lock file can be had.
int lock_place(const Path &file, int place) {
    const Path lock = lock_of_place(file, place);
    // A holder that ends removes its lock file: one opened just before
    // that is no lock any more, and is opened again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int fd =
            ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644);
        if (fd < 0)
            return -1;
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            return -1;
        }
        struct stat held {
        }, named{};
        if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) &&
            ::lstat(lock.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
            held.st_ino == named.st_ino) {
            const std::string pid = std::to_string(::getpid()) + "\n";
            if (::ftruncate(fd, 0) == 0)
                (void)!::pwrite(fd, pid.data(), pid.size(), 0);
            return fd;
        }
        ::close(fd);
    }
    return -1;
}

} // namespace

std::vector<int> left_places(const Path &file) {
    std::vector<int> out;
    for (int place = 1; place <= kMaxPlaces; ++place)
        if (copy_exists(autosave_path(file, place)) && !holder_of(lock_of_place(file, place)))
            out.push_back(place);
    return out;
}

std::optional<Path> left_changes(const Path &file) {
    std::optional<std::pair<std::filesystem::file_time_type, Path>> newest;
    for (int place : left_places(file)) {
        const Path copy = autosave_path(file, place);
        if (!kept_changes_in(file, copy))
            continue;
        std::error_code ec;
        const auto when = std::filesystem::last_write_time(copy, ec);
        if (!ec && (!newest || when > newest->first))
            newest.emplace(when, copy);
    }
    if (!newest)
        return std::nullopt;
    return newest->second;
}

bool place_keeps(const Path &file, const std::optional<Path> &trains, int place) {
    return (copy_exists(autosave_path(file, place)) &&
            kept_changes_in(file, autosave_path(file, place))) ||
           (trains && copy_exists(autosave_path(*trains, place)) &&
            kept_changes_in(*trains, autosave_path(*trains, place)));
}

// The flock on a place's lock file. Removed while still held: nobody takes
// the place through this file any more (`lock_place` checks that the file
// it locked is still there).
struct PlanHold::Lock {
    Path path;
    int fd = -1;
    Lock(Path p, int f) : path(std::move(p)), fd(f) {}
    Lock(const Lock &) = delete;
    Lock &operator=(const Lock &) = delete;
    ~Lock() {
        ::unlink(path.c_str());
        ::close(fd);
    }
};

namespace {

// The newest modification time among place `place`'s copies.
std::optional<std::filesystem::file_time_type>
copies_time(const Path &file, const std::optional<Path> &trains, int place) {
    std::optional<std::filesystem::file_time_type> out;
    for (const std::optional<Path> &of : {std::optional<Path>(file), trains}) {
        std::error_code ec;
        if (!of)
            continue;
        const auto when = std::filesystem::last_write_time(autosave_path(*of, place), ec);
        if (!ec && (!out || when > *out))
            out = when;
    }
    return out;
}

} // namespace

PlanHold PlanHold::hold(const Path &file, int place) {
    PlanHold out;
    const int fd = lock_place(file, place);
    if (fd < 0)
        return out;
    out.file_ = file;
    out.place_ = place;
    out.lock_ = std::make_shared<const Lock>(lock_of_place(file, place), fd);
    return out;
}

PlanHold PlanHold::take(const Path &file, const std::optional<Path> &trains) {
    // Held first, then looked at: the copies of a place another editor
    // holds are never read (a plan's copy may be many MB).
    for (int place = 1; place <= kMaxPlaces; ++place)
        if (PlanHold out = hold(file, place); out.file_ && !place_keeps(file, trains, place))
            return out;
    return {};
}

PlanHold PlanHold::take_kept(const Path &file, const std::optional<Path> &trains) {
    std::vector<std::pair<std::filesystem::file_time_type, int>> kept;
    for (int place = 1; place <= kMaxPlaces; ++place) {
        const auto when = copies_time(file, trains, place);
        if (when && !holder_of(lock_of_place(file, place)) && place_keeps(file, trains, place))
            kept.emplace_back(*when, place);
    }
    std::sort(kept.begin(), kept.end(), std::greater<>());
    for (const auto &k : kept)
        if (PlanHold out = hold(file, k.second); out.file_)
            return out;
    return {};
}

std::vector<long> PlanHold::other_holders(int also_mine) const {
    std::vector<long> out;
    if (!file_)
        return out;
    for (int place = 1; place <= kMaxPlaces; ++place)
        if (place != place_ && place != also_mine)
            if (auto pid = holder_of(lock_of_place(*file_, place)))
                out.push_back(*pid);
    return out;
}

} // namespace cv::gui
