#include "cv/base/atomic_file.hpp"

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <random>
#include <string_view>
#include <cstring>
#include <mutex>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include "cv/base/check.hpp"
#include "cv/base/file_lock.hpp"
#include "cv/base/file_names.hpp"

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

namespace {

constexpr int kMaxNameTries = 16;
constexpr int kMaxLinkHops = 40;
constexpr auto kLeftOverAge = std::chrono::seconds(60);

std::string random_hex() {
    std::uint64_t v = 0;
    if (::getrandom(&v, sizeof v, 0) != static_cast<ssize_t>(sizeof v)) {
        std::random_device rd;
        v = (static_cast<std::uint64_t>(rd()) << 32) ^ rd();
    }
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(v));
    return buf;
}

// ".<name>.<pid>.<16 hex digits>.tmp", the random part making the name
// unguessable so that nobody can plant a file or link there beforehand.
std::filesystem::path random_temp_path(const std::filesystem::path &target) {
    std::string name = atomic_temp_path(target).filename().string();
    name.insert(name.size() - 4, "." + random_hex());
    return target.parent_path() / name;
}

// The process id in a temporary name this program makes for `file_name`
// (with or without the random part); none for any other name.
std::optional<pid_t> temp_owner(std::string_view name, std::string_view file_name) {
    std::string prefix = ".";
    prefix.append(file_name);
    prefix.push_back('.');
    if (!name.starts_with(prefix) || !name.ends_with(".tmp"))
        return std::nullopt;
    std::string_view rest = name.substr(prefix.size(), name.size() - prefix.size() - 4);
    std::string_view pid = rest.substr(0, rest.find('.'));
    std::string_view tail = rest.substr(pid.size());
    if (!tail.empty()) {
        if (tail.size() != 17)
            return std::nullopt;
        for (char c : tail.substr(1))
            if (!std::isxdigit(static_cast<unsigned char>(c)))
                return std::nullopt;
    }
    if (pid.empty() || pid.size() > 9)
        return std::nullopt;
    pid_t v = 0;
    for (char c : pid) {
        if (c < '0' || c > '9')
            return std::nullopt;
        v = v * 10 + (c - '0');
    }
    return v;
}

bool process_alive(pid_t pid) {
    return pid == ::getpid() || ::kill(pid, 0) == 0 || errno == EPERM;
}

// Removes this program's temporary files for `target` left behind by a
// process that died while saving: older than a minute, owner gone. Only
// regular files are removed, never what a link points to.
void remove_left_overs(const std::filesystem::path &target) {
    namespace fs = std::filesystem;
    const fs::path dir = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    const std::string file_name = target.filename().string();
    std::error_code ec;
    fs::directory_iterator it(dir, ec), end;
    const auto now = fs::file_time_type::clock::now();
    for (; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        auto owner = temp_owner(name, file_name);
        if (!owner || process_alive(*owner))
            continue;
        std::error_code sec;
        if (!fs::is_regular_file(fs::symlink_status(it->path(), sec)) || sec)
            continue;
        auto written = fs::last_write_time(it->path(), sec);
        if (sec || now - written < kLeftOverAge)
            continue;
        fs::remove(it->path(), sec);
    }
}

// The file a save of `target` replaces: `target` itself, or the file at
// the end of its chain of symbolic links, so that the links stay.
Result<std::filesystem::path> real_target(const std::filesystem::path &target) {
    namespace fs = std::filesystem;
    fs::path p = target;
    for (int hop = 0; hop < kMaxLinkHops; ++hop) {
        std::error_code ec;
        if (!fs::is_symlink(fs::symlink_status(p, ec)) || ec)
            return p;
        fs::path to = fs::read_symlink(p, ec);
        if (ec)
            return fail(path_error(p, ec.message()));
        p = to.is_absolute() ? to : p.parent_path() / to;
    }
    return fail(path_error(target, errno_text(ELOOP)));
}

} // namespace

namespace {

// The steps of a replacement, each holding what the next one needs; the
// caller holds the replacement lock around opening and committing.
struct Replacement {
    std::filesystem::path target; // the file replaced, links followed
    std::filesystem::path tmp;
    int fd = -1;
    // Errors of the temporary file name the folder that refused it, for
    // the plan writers; others name the target alone.
    bool name_folder = false;

    // The temporary file removed; the target's error for `err`.
    Status abandon(int err) {
        drop();
        return fail(path_error(target, errno_text(err)));
    }
    // The same for a failure to make or write the temporary file.
    Status abandon_temp(int err) {
        drop();
        return fail(temp_error(err));
    }
    std::string temp_error(int err) const {
        if (!name_folder)
            return path_error(target, errno_text(err));
        const std::filesystem::path dir = target.parent_path().empty() ? "." : target.parent_path();
        std::string out = target.string();
        out.append(": the folder ").append(dir.string()).append(" refused the temporary file: ");
        return out.append(errno_text(err));
    }
    void drop() {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
        ::unlink(tmp.c_str());
    }
};

Result<Replacement> open_replacement(const std::filesystem::path &target_given,
                                     std::optional<std::filesystem::perms> new_file_perms = std::nullopt,
                                     bool name_folder = false) {
    CV_TRY(check_openable(target_given));
    // Trailing separators name the same file ("a/b.json/" is "a/b.json").
    std::string trimmed = target_given.string();
    while (trimmed.size() > 1 && trimmed.back() == '/')
        trimmed.pop_back();
    const std::filesystem::path target_in(trimmed);
    if (!has_file_name(target_in))
        return fail(target_given.string().append(" is not a file name"));
    Replacement r;
    r.name_folder = name_folder;
    CV_ASSIGN_OR_RETURN(r.target, real_target(target_in));
    if (!has_file_name(r.target))
        return fail(r.target.string().append(" is not a file name"));
    remove_left_overs(r.target);

    // A file being replaced keeps its permission bits; the temporary file
    // is private until it has them.
    struct stat old {};
    const bool replacing = ::stat(r.target.c_str(), &old) == 0 && S_ISREG(old.st_mode);
    for (int attempt = 0; attempt < kMaxNameTries && r.fd < 0; ++attempt) {
        r.tmp = random_temp_path(r.target);
        r.fd = ::open(r.tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                      replacing || new_file_perms ? 0600 : 0644);
        // The temporary file is the writer's own: the error names the
        // file the user asked for (a read-only folder, a full disk).
        if (r.fd < 0 && errno != EEXIST)
            return fail(r.temp_error(errno));
    }
    if (r.fd < 0)
        return fail(r.temp_error(EEXIST));
    if (replacing && ::fchmod(r.fd, old.st_mode & 07777) != 0)
        return r.abandon_temp(errno).take_error();
    if (!replacing && new_file_perms && ::fchmod(r.fd, static_cast<mode_t>(*new_file_perms) & 07777) != 0)
        return r.abandon_temp(errno).take_error();
    return r;
}

Status write_all(Replacement &r, std::string_view bytes) {
    const char *p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        ssize_t n = ::write(r.fd, p, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return r.abandon_temp(errno);
        }
        // A write that takes nothing would repeat for ever.
        if (n == 0)
            return r.abandon_temp(EIO);
        p += n;
        left -= static_cast<size_t>(n);
    }
    return {};
}

// Whether a replacement is flushed to the disk before and after its rename.
enum class Flush { yes, no };

// Makes the rename of `r` durable: the new contents are in place either
// way, but a folder that cannot be synced may lose the rename in a crash,
// and the caller must hear of it.
Status sync_folder(const Replacement &r) {
    auto dir = r.target.parent_path();
    int dfd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0)
        return fail(path_error(dir.empty() ? "." : dir, errno_text(errno)));
    int synced = ::fsync(dfd);
    int err = errno;
    ::close(dfd);
    if (synced != 0)
        return fail(path_error(dir.empty() ? "." : dir, errno_text(err)));
    return {};
}

Status commit_replacement(Replacement &r, Flush flush = Flush::yes,
                          const std::function<Status()> &before_rename = {}) {
    if (flush == Flush::yes && ::fsync(r.fd) != 0)
        return r.abandon_temp(errno);
    if (before_rename) {
        Status go = before_rename();
        if (!go.ok()) {
            r.drop();
            return go;
        }
    }
    if (::rename(r.tmp.c_str(), r.target.c_str()) != 0)
        return r.abandon(errno);
    ::close(r.fd);
    r.fd = -1;
    if (flush == Flush::no)
        return {};
    return sync_folder(r);
}

// The other names of the file at `target` in its folder: entries of the
// same device and inode. Names in other folders cannot be found.
std::vector<std::string> other_names(const std::filesystem::path &target, const struct stat &file) {
    namespace fs = std::filesystem;
    std::vector<std::string> out;
    const fs::path dir = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    const std::string own = target.filename().string();
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        struct stat st {};
        if (name != own && ::lstat(it->path().c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            st.st_dev == file.st_dev && st.st_ino == file.st_ino)
            out.push_back(name);
    }
    return out;
}

// Puts the written temporary file at the other names of the file it
// replaces, each through a link of its own renamed over the name, before
// the target's own rename. A link that cannot be made leaves every name as
// it was.
Status keep_other_names(Replacement &r) {
    struct stat old {};
    if (::stat(r.target.c_str(), &old) != 0 || !S_ISREG(old.st_mode) || old.st_nlink < 2)
        return {};
    const std::vector<std::string> names = other_names(r.target, old);
    std::vector<std::pair<std::filesystem::path, std::filesystem::path>> links; // temporary, name
    auto unlink_all = [&] {
        for (const auto &l : links)
            ::unlink(l.first.c_str());
    };
    for (const std::string &name : names) {
        const std::filesystem::path other = r.target.parent_path() / name;
        const std::filesystem::path tmp = random_temp_path(other);
        if (::link(r.tmp.c_str(), tmp.c_str()) != 0) {
            const int err = errno;
            unlink_all();
            r.drop();
            return fail(path_error(r.target, "cannot keep its other name " + name + " one file with it: " +
                                                 errno_text(err)));
        }
        links.emplace_back(tmp, other);
    }
    for (const auto &[tmp, other] : links)
        if (::rename(tmp.c_str(), other.c_str()) != 0) {
            const int err = errno;
            unlink_all();
            r.drop();
            return fail(path_error(other, errno_text(err)));
        }
    return {};
}

} // namespace

namespace {

Status replace_whole(const std::filesystem::path &target, std::string_view bytes,
                     std::optional<std::filesystem::perms> new_file_perms, Flush flush = Flush::yes,
                     const std::function<Status()> &before_rename = {}) {
    std::lock_guard lock(replace_mutex());
    CV_ASSIGN_OR_RETURN(Replacement r, open_replacement(target, new_file_perms));
    CV_TRY(write_all(r, bytes));
    return commit_replacement(r, flush, before_rename);
}

} // namespace

std::vector<std::filesystem::path> other_names_of(const std::filesystem::path &file) {
    std::vector<std::filesystem::path> out;
    auto real = real_target(file);
    struct stat st {};
    if (!real.ok() || ::stat(real->c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink < 2)
        return out;
    for (const std::string &name : other_names(*real, st))
        out.push_back(real->parent_path() / name);
    return out;
}

Result<FileStamp> write_atomic_locked(const std::filesystem::path &target_given, std::string_view bytes,
                                      const std::function<Status()> &check) {
    std::lock_guard lock(replace_mutex());
    CV_ASSIGN_OR_RETURN(Replacement r, open_replacement(target_given, std::nullopt, true));
    CV_TRY(write_all(r, bytes));
    if (::fsync(r.fd) != 0)
        return r.abandon_temp(errno).take_error();
    // The bytes are on the disk: only the compare and the rename keep the
    // other writers waiting.
    std::optional<FileStamp> written;
    {
        auto held = FileWriteLock::take(r.target);
        if (!held.ok()) {
            r.drop();
            return held.take_error();
        }
        if (check) {
            Status go = check();
            if (!go.ok()) {
                r.drop();
                return go.take_error();
            }
        }
        CV_TRY(keep_other_names(r));
        if (::rename(r.tmp.c_str(), r.target.c_str()) != 0)
            return r.abandon(errno).take_error();
        written = stamp_of_descriptor(r.fd);
    }
    ::close(r.fd);
    r.fd = -1;
    CV_TRY(sync_folder(r));
    return written.value_or(FileStamp{});
}

Status write_atomic(const std::filesystem::path &target_given, std::string_view bytes) {
    return replace_whole(target_given, bytes, std::nullopt);
}

Status write_atomic(const std::filesystem::path &target_given, std::string_view bytes,
                    std::filesystem::perms new_file_perms) {
    return replace_whole(target_given, bytes, new_file_perms);
}

Status write_atomic(const std::filesystem::path &target_given, std::string_view bytes,
                    const std::function<Status()> &before_rename) {
    return replace_whole(target_given, bytes, std::nullopt, Flush::yes, before_rename);
}

Status replace_file(const std::filesystem::path &target_given, std::string_view bytes) {
    return replace_whole(target_given, bytes, std::nullopt, Flush::no);
}

struct AtomicFile::Open : Replacement {};

AtomicFile::AtomicFile(std::unique_ptr<Open> open) : open_(std::move(open)) {}
AtomicFile::AtomicFile(AtomicFile &&) noexcept = default;
AtomicFile &AtomicFile::operator=(AtomicFile &&o) noexcept {
    if (this != &o) {
        abandon();
        open_ = std::move(o.open_);
    }
    return *this;
}
AtomicFile::~AtomicFile() { abandon(); }

void AtomicFile::abandon() {
    if (open_ && open_->fd >= 0)
        (void)open_->abandon(0);
    open_.reset();
}

Result<AtomicFile> AtomicFile::create(const std::filesystem::path &target) {
    std::lock_guard lock(replace_mutex());
    CV_ASSIGN_OR_RETURN(Replacement r, open_replacement(target));
    auto open = std::make_unique<Open>();
    static_cast<Replacement &>(*open) = std::move(r);
    return AtomicFile(std::move(open));
}

Status AtomicFile::write(std::string_view bytes) {
    CV_CHECK(open_ && open_->fd >= 0, "a write to a replacement that is done");
    Status st = write_all(*open_, bytes);
    if (!st.ok())
        open_.reset();
    return st;
}

Status AtomicFile::commit() {
    CV_CHECK(open_ && open_->fd >= 0, "a commit of a replacement that is done");
    std::lock_guard lock(replace_mutex());
    Status st = commit_replacement(*open_);
    open_.reset();
    return st;
}

} // namespace cv
