// The autosave files and the untitled plan's name; `App::autosave` and
// `App::restore_autosave`.

#include "app/autosave.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <string>
#include <system_error>
#include <utility>

#include "app/app.hpp"
#include "cv/base/read_file.hpp"
#include "cv/i18n/lookup.hpp"
#include "cv/layout/file/layout_file.hpp"
#include "cv/layout/file/trains_file.hpp"

namespace cv::gui {

namespace {

// Editors running at once on one configuration folder; past this many the
// untitled plan is not autosaved.
constexpr int kMaxUntitledNames = 100;

// Missing files, non-regular files and filesystem errors all come back as nullopt, so callers see
// one "no usable time" case. The error_code overloads report failure without throwing.
std::optional<std::filesystem::file_time_type> modified(const Path &p) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(p, ec) || ec)
        return std::nullopt;
    auto t = std::filesystem::last_write_time(p, ec);
    if (ec)
        return std::nullopt;
    return t;
}

} // namespace

Path autosave_path(const Path &file) {
    Path out = file;
    out += ".autosave";
    return out;
}

// Needs both files to exist and the copy to be strictly newer: equal times give nullopt, and so
// does a copy whose main file is gone.
std::optional<Path> newer_autosave(const Path &file) {
    Path copy = autosave_path(file);
    auto f = modified(file);
    auto a = modified(copy);
    if (!f || !a || !(*a > *f))
        return std::nullopt;
    return copy;
}

void remove_autosave(const Path &file) {
    std::error_code ec;
    std::filesystem::remove(autosave_path(file), ec);
}

// Claims the first free name by locking a file beside it. With one editor holding "untitled", the
// next gets "untitled-2". The result has no file when a lock file can't be opened or all the names
// are held.
UntitledName UntitledName::take(const Path &config) {
    UntitledName out;
    std::error_code ec;
    std::filesystem::create_directories(config, ec);
    for (int n = 1; n <= kMaxUntitledNames; ++n) {
        std::string name = n == 1 ? "untitled" : "untitled-" + std::to_string(n);
        Path file = config / (name + ".cv-layout.json");
        Path lock = autosave_path(file);
        // The lock sits on its own file, untitled.cv-layout.json.autosave.lock for n = 1, so
        // removing or replacing the autosave leaves the lock alone.
        lock += ".lock";
        const int fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (fd < 0)
            return out;
        // LOCK_NB makes a held name fail at once instead of waiting. The lock lasts only while the
        // descriptor is open, so it is kept in the result; the kernel drops it when the process
        // ends, even by a crash.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            out.file_ = std::move(file);
            out.lock_fd_ = fd;
            return out;
        }
        ::close(fd);
    }
    return out;
}

UntitledName::~UntitledName() {
    if (lock_fd_ >= 0)
        ::close(lock_fd_);
}

// The source is left with -1 and no file, so its destructor can't close the descriptor that now
// belongs here.
UntitledName::UntitledName(UntitledName &&o) noexcept
    : file_(std::exchange(o.file_, std::nullopt)), lock_fd_(std::exchange(o.lock_fd_, -1)) {}

UntitledName &UntitledName::operator=(UntitledName &&o) noexcept {
    if (this != &o) {
        // The name held so far is released first; overwriting the descriptor would leak it and
        // keep that name locked.
        if (lock_fd_ >= 0)
            ::close(lock_fd_);
        file_ = std::exchange(o.file_, std::nullopt);
        lock_fd_ = std::exchange(o.lock_fd_, -1);
    }
    return *this;
}

// An untitled plan takes its name on first need and keeps it for later calls. If none could be
// taken, the next call tries again.
std::optional<Path> App::layout_autosave_target() {
    if (layout_path())
        return autosave_path(*layout_path());
    if (!untitled.file()) {
        auto config = platform.config_dir();
        if (!config)
            return std::nullopt;
        untitled = UntitledName::take(*config);
    }
    if (!untitled.file())
        return std::nullopt;
    return autosave_path(*untitled.file());
}

// The trains' save result is dropped so that a failure there doesn't stop the layout's save; the
// returned status speaks for the layout alone.
Status App::autosave() {
    if (start_screen != StartScreen::Closed)
        return {};
    if (trains_dirty && trains_path)
        (void)save_trains_file(autosave_path(*trains_path), trains);
    if (!layout_dirty())
        return {};
    auto target = layout_autosave_target();
    if (!target)
        return {};
    std::error_code ec;
    std::filesystem::create_directories(target->parent_path(), ec);
    return save_layout_file(*target, layout());
}

void App::restore_autosave() {
    // Clears the offer up front, so it is used up whichever way the function returns.
    const std::optional<Path> offered = std::exchange(restore_offer, std::nullopt);
    if (!offered)
        return;
    if (trains_path) {
        if (auto copy = newer_autosave(*trains_path)) {
            auto read = load_trains_file(*copy);
            if (read.ok()) {
                trains = std::move(*read);
                // The restored trains exist only in the autosave, so they count as unsaved.
                trains_dirty = true;
                sim_stale = true;
                vehicles_stale = true;
                status = i18n::tr("status-restored");
            } else {
                status = read.error();
            }
        }
    }
    // The untitled plan has no file to be newer than.
    std::optional<Path> copy;
    std::error_code ec;
    if (untitled.file() && *offered == *untitled.file()) {
        if (std::filesystem::is_regular_file(autosave_path(*offered), ec))
            copy = autosave_path(*offered);
    } else {
        copy = newer_autosave(*offered);
    }
    if (!copy)
        return;
    auto read = load_layout_file(*copy);
    if (!read.ok()) {
        status = read.error();
        return;
    }
    // One step back is the layout as its file had it.
    auto changed = session.change(i18n::tr("status-restored"), edit::Guard::exempt, [&](Layout &l) -> Status {
        l = std::move(*read);
        return {};
    });
    if (!changed.ok()) {
        status = changed.error();
        return;
    }
    edit_count += 1;
    layout_changed();
    status = i18n::tr("status-restored");
}

// Not a plain query: a true result also restarts the interval, so a second call straight after it
// returns false.
bool App::save_due() {
    const Instant now = platform.now();
    if (now - last_save < kSaveInterval)
        return false;
    last_save = now;
    return true;
}

} // namespace cv::gui
