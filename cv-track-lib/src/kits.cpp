#include "cv/tracklib/kits.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <system_error>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "cv/base/atomic_file.hpp"
#include "cv/base/check.hpp"
#include "cv/tracklib/config_dir.hpp"
#include "library_file.hpp"

namespace cv::tracklib {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kOwnKitFile = "own-h0.json";

std::string_view without_glb(std::string_view name) {
    if (name.size() >= 4 && name.substr(name.size() - 4) == ".glb")
        name.remove_suffix(4);
    return name;
}

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) {
               return lower(x) == lower(y);
           });
}

// A model name the kits directory may serve: relative, inside it, and the
// same on every platform (no drive, no root, no way up).
bool is_inside_name(std::string_view name) {
    if (name.empty() || name.find("..") != std::string_view::npos)
        return false;
    if (name.front() == '/' || name.front() == '\\' || name.find(':') != std::string_view::npos)
        return false;
    if (std::any_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; }))
        return false;
    fs::path p(name);
    return !p.is_absolute() && !p.has_root_name() && !p.has_root_directory();
}

Status plain_part_no(std::string_view part_no) {
    if (is_plain_file_name(part_no))
        return {};
    return fail("own kit part number \"" + std::string(part_no) +
                "\" is not a plain file name (no path separators, \"..\", \":\" or control characters)");
}

Result<KitFile> read_own_file(const fs::path &path) {
    CV_ASSIGN_OR_RETURN(std::string text, read_library_file(path));
    auto file = KitFile::from_json(text);
    if (!file.ok())
        return fail(path.string() + ": " + file.error());
    return std::move(file).value();
}

// Serialises every read-change-write of an own kit file and its models in
// this process, whichever catalogue object asks, so no concurrent add is lost.
std::mutex &own_files_mutex() {
    static std::mutex m;
    return m;
}

// The advisory lock that other processes of this program take around the
// same read-change-write of the own kit file, held while this lives. The
// lock file beside the own kit file is never replaced, unlike the own kit
// file itself, so every process locks the same file.
class OwnFileLock {
  public:
    static Result<OwnFileLock> take(const fs::path &dir) {
        fs::path path = dir / ".own-h0.json.lock";
        int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (fd < 0)
            return fail(path.string() + ": " + std::strerror(errno));
        while (::flock(fd, LOCK_EX) != 0) {
            if (errno == EINTR)
                continue;
            int err = errno;
            ::close(fd);
            return fail(path.string() + ": " + std::strerror(err));
        }
        return OwnFileLock(fd);
    }
    OwnFileLock(OwnFileLock &&o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
    OwnFileLock &operator=(OwnFileLock &&) = delete;
    ~OwnFileLock() {
        if (fd_ >= 0)
            ::close(fd_); // closing releases the lock
    }

  private:
    explicit OwnFileLock(int fd) : fd_(fd) {}
    int fd_;
};

// Reads a model file inside the kits directory without following a link
// anywhere on the way, and only when it is a regular file: a name from a
// layout or a client must not reach other files or block on a FIFO. A
// file of more than `max_bytes` is not read (`over` then holds its size),
// nor one that grows past them while it is read.
std::optional<std::string> read_model_inside(const fs::path &dir, std::string_view name,
                                             std::uint64_t max_bytes, std::uint64_t *over) {
    fs::path rel(name);
    if (rel.extension() != ".glb")
        return std::nullopt;
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    std::vector<std::string> parts;
    for (const fs::path &c : rel)
        parts.push_back(c.string());
    for (std::size_t i = 0; i < parts.size(); ++i) {
        bool last = i + 1 == parts.size();
        if (parts[i].empty() || parts[i] == ".") {
            if (last) {
                ::close(fd);
                return std::nullopt;
            }
            continue;
        }
        int flags = O_RDONLY | O_CLOEXEC | O_NOFOLLOW | (last ? O_NONBLOCK : O_DIRECTORY);
        int next = ::openat(fd, parts[i].c_str(), flags);
        ::close(fd);
        if (next < 0)
            return std::nullopt;
        fd = next;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    if (static_cast<std::uint64_t>(st.st_size) > max_bytes) {
        ::close(fd);
        if (over)
            *over = static_cast<std::uint64_t>(st.st_size);
        return std::nullopt;
    }
    std::string out;
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0)
            break;
        if (out.size() + static_cast<std::size_t>(n) > max_bytes) {
            ::close(fd);
            if (over)
                *over = out.size() + static_cast<std::size_t>(n);
            return std::nullopt;
        }
        out.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return out;
}

void drop_part(KitFile &file, std::string_view part_no) {
    std::erase_if(file.kits, [&](const Kit &k) { return k.part_no == part_no; });
}

} // namespace

bool is_plain_file_name(std::string_view part_no) {
    if (part_no.empty() || part_no == "." || part_no.find("..") != std::string_view::npos)
        return false;
    return std::none_of(part_no.begin(), part_no.end(), [](char c) {
        return c == '/' || c == '\\' || c == ':' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
    });
}

KitCatalogue::KitCatalogue(std::vector<KitFile> builtin, std::span<const BuiltinModel> models,
                           std::optional<fs::path> config_dir)
    : builtin_(std::move(builtin)), models_(models), config_dir_(std::move(config_dir)) {}

Result<std::vector<KitFile>> KitCatalogue::read_builtin(std::span<const std::string_view> texts) {
    std::vector<KitFile> files;
    for (std::string_view t : texts) {
        CV_ASSIGN_OR_RETURN(KitFile f, KitFile::from_json(t));
        files.push_back(std::move(f));
    }
    return files;
}

namespace {
std::vector<KitFile> builtin_files_or_stop(const BuiltinKitData &data) {
    auto files = KitCatalogue::read_builtin(data.files);
    CV_CHECK(files.ok(), "kit file parses: " + files.error());
    return std::move(files).value();
}
} // namespace

KitCatalogue &KitCatalogue::global() {
    static const BuiltinKitData data = builtin_kit_data();
    static KitCatalogue cat(builtin_files_or_stop(data), data.models, config_dir());
    return cat;
}

std::optional<fs::path> KitCatalogue::kits_dir() const {
    if (!config_dir_)
        return std::nullopt;
    return *config_dir_ / "kits";
}

std::vector<KitFile> KitCatalogue::read_user_files() const {
    std::vector<KitFile> out;
    auto dir = kits_dir();
    if (!dir)
        return out;
    std::error_code ec;
    fs::directory_iterator it(*dir, ec);
    if (ec)
        return out;
    std::vector<std::string> names;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec)
            break;
        const fs::path &p = it->path();
        if (p.extension() == ".json")
            names.push_back(p.filename().string());
    }
    // Byte order of the file names: upper case before lower case.
    std::sort(names.begin(), names.end());
    for (const std::string &n : names) {
        auto text = read_library_file(*dir / n);
        if (!text.ok())
            continue;
        auto file = KitFile::from_json(*text);
        if (file.ok())
            out.push_back(std::move(file).value());
    }
    return out;
}

const std::vector<KitFile> &KitCatalogue::user_kit_files() const {
    {
        std::shared_lock lock(cache_mutex_);
        if (cache_)
            return *cache_;
    }
    // Built outside the lock: two threads may both build, the later store wins.
    auto list = std::make_unique<const std::vector<KitFile>>(read_user_files());
    std::unique_lock lock(cache_mutex_);
    cache_ = list.get();
    // The list before stays for callers still holding it; older ones go,
    // so that many own-kit changes do not pile up every list ever read.
    kept_.push_back(std::move(list));
    if (kept_.size() > kKeptUserLists)
        kept_.erase(kept_.begin(), kept_.end() - static_cast<std::ptrdiff_t>(kKeptUserLists));
    return *cache_;
}

void KitCatalogue::forget_user_kit_files() const {
    std::unique_lock lock(cache_mutex_);
    cache_ = nullptr;
}

std::vector<const KitFile *> KitCatalogue::all_kit_files() const {
    const std::vector<KitFile> &user = user_kit_files();
    std::vector<const KitFile *> out;
    out.reserve(builtin_.size() + user.size());
    for (const KitFile &f : builtin_)
        out.push_back(&f);
    for (const KitFile &f : user)
        out.push_back(&f);
    return out;
}

const Kit *KitCatalogue::find_kit(std::string_view maker, std::string_view part_no) const {
    for (const KitFile *f : all_kit_files()) {
        if (!equal_ignoring_ascii_case(f->maker, maker))
            continue;
        for (const Kit &k : f->kits)
            if (k.part_no == part_no)
                return &k;
    }
    return nullptr;
}

Status KitCatalogue::add_own_kit(Kit kit, std::string_view model) {
    auto dir = kits_dir();
    if (!dir)
        return fail("no settings folder");
    CV_TRY(plain_part_no(kit.part_no));
    std::lock_guard own(own_files_mutex());
    fs::path own_dir = *dir / "own";
    std::error_code ec;
    fs::create_directories(own_dir, ec);
    if (ec)
        return fail(own_dir.string() + ": " + ec.message());
    CV_ASSIGN_OR_RETURN(OwnFileLock lock, OwnFileLock::take(*dir));
    std::string model_name = "own/" + kit.part_no + ".glb";
    kit.model = model_name;

    fs::path own_path = *dir / kOwnKitFile;
    KitFile file{"Own", "H0", {}};
    // An own kit file that exists but does not read is never replaced:
    // that would drop the kits it holds.
    if (fs::exists(own_path, ec) || ec) {
        CV_ASSIGN_OR_RETURN(file, read_own_file(own_path));
    }
    drop_part(file, kit.part_no);
    file.kits.push_back(std::move(kit));
    CV_ASSIGN_OR_RETURN(std::string text, file.to_pretty_json());
    // The model is written only once the entry is known to be written.
    CV_TRY(write_atomic(*dir / model_name, model));
    CV_TRY(write_atomic(own_path, text));
    forget_user_kit_files();
    return {};
}

Status KitCatalogue::remove_own_kit(std::string_view part_no) {
    auto dir = kits_dir();
    if (!dir)
        return fail("no settings folder");
    CV_TRY(plain_part_no(part_no));
    std::lock_guard own(own_files_mutex());
    fs::path own_path = *dir / kOwnKitFile;
    CV_ASSIGN_OR_RETURN(KitFile file, read_own_file(own_path));
    CV_ASSIGN_OR_RETURN(OwnFileLock lock, OwnFileLock::take(*dir));
    CV_ASSIGN_OR_RETURN(file, read_own_file(own_path)); // as it is under the lock
    drop_part(file, part_no);
    CV_ASSIGN_OR_RETURN(std::string text, file.to_pretty_json());
    CV_TRY(write_atomic(own_path, text));
    std::error_code ec;
    fs::remove(*dir / "own" / (std::string(part_no) + ".glb"), ec); // a model already gone is fine
    forget_user_kit_files();
    return {};
}

const BuiltinModel *KitCatalogue::builtin_model(std::string_view name) const {
    name = without_glb(name);
    for (const BuiltinModel &m : models_)
        if (m.name == name)
            return &m;
    return nullptr;
}

std::optional<std::string> KitCatalogue::model_bytes(std::string_view name, std::uint64_t max_bytes,
                                                     std::uint64_t *over) const {
    if (const BuiltinModel *m = builtin_model(name)) {
        if (m->glb.size() <= max_bytes)
            return std::string(m->glb);
        if (over)
            *over = m->glb.size();
        return std::nullopt;
    }
    auto dir = kits_dir();
    if (!dir || !is_inside_name(name))
        return std::nullopt;
    return read_model_inside(*dir, name, max_bytes, over);
}

std::optional<std::string_view> KitCatalogue::builtin_preview(std::string_view name) const {
    if (const BuiltinModel *m = builtin_model(name))
        return m->png;
    return std::nullopt;
}

} // namespace cv::tracklib
