// Building the process's library from the built-in catalogue, the extra
// directory and the packs, with the load messages.

#include "cv/tracklib/library.hpp"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <system_error>

#include <fmt/format.h>

#include "builtin_catalogue.hpp"
#include "cv/base/atomic_file.hpp"
#include "cv/base/utf8.hpp"
#include "cv/base/check.hpp"
#include "cv/tracklib/config_dir.hpp"
#include "library_file.hpp"

namespace fs = std::filesystem;

namespace cv::tracklib {

namespace {

// Read once, while `Library::global()` builds its library; setting it after that first call
// changes nothing.
std::atomic<bool> g_user_library{false};

// Guards `g_messages`. `Library::global()` takes it during the build, so it must not be held while
// calling that function.
std::mutex g_messages_mutex;
std::vector<std::string> g_messages; // written once, during the build

// The whole file as UTF-8 text; the error starts with the path.
Result<std::string> read_text(const fs::path &p) {
    auto text = read_library_file(p);
    if (!text.ok())
        return text;
    if (!utf8::valid(*text))
        return fail(fmt::format("{}: stream did not contain valid UTF-8", p.string()));
    return text;
}

// Entries of one folder, sorted by path; none when it cannot be listed.
std::vector<fs::path> list_dir(const fs::path &dir, bool want_dirs) {
    // The sort at the end matters: directory order is unspecified, while later files and packs
    // override earlier ones. With "a.json" and "b.json" carrying the same system id, "b.json" is
    // applied last on every machine. A listing that breaks off midway keeps the entries found so
    // far.
    std::vector<fs::path> out;
    std::error_code ec;
    fs::directory_iterator it(dir, ec), end;
    if (ec)
        return out;
    for (; it != end; it.increment(ec)) {
        if (ec)
            break;
        const fs::path &p = it->path();
        if (want_dirs) {
            std::error_code dec;
            if (it->is_directory(dec))
                out.push_back(p);
        } else if (p.extension() == ".json") {
            out.push_back(p);
        }
    }
    std::stable_sort(out.begin(), out.end());
    return out;
}

// Equality as the pack merge needs it: the records' own `==` compares
// numbers numerically (NaN unequal, 0.0 == -0.0) and templates as JSON.
bool same_entry(const PartEntry &a, const PartEntry &b) { return a == b; }

// For files that have no further fallback: a failure to resolve ends in `CV_CHECK` instead of an
// error the caller could handle. `diagnostic` picks which form of the error text goes into the
// message.
Library resolve_builtin_or_stop(std::vector<SystemFile> files, std::string_view stop_prefix,
                                bool diagnostic) {
    auto lib = Library::resolve(std::move(files));
    CV_CHECK(lib.ok(), fmt::format("{}: {}", stop_prefix,
                                   diagnostic ? lib.error().diagnostic() : lib.error().text()));
    return std::move(*lib);
}

} // namespace

// Has to run before anything calls `Library::global()` or `Library::messages()`, since either one
// fixes the choice for the rest of the process.
void enable_user_library() { g_user_library.store(true); }

std::string pack_label(const Pack &pack) {
    if (!pack.manifest.name.empty())
        return pack.manifest.name;
    fs::path dir = pack.directory;
    if (!dir.empty() && !dir.has_filename())
        dir = dir.parent_path(); // "packs/a/" names "a"
    std::string name = dir.filename().string();
    if (name == "." || name == "..")
        return "";
    // Non-UTF-8 bytes would make a message that is not text.
    return utf8::replace_invalid(name);
}

// A built-in text that does not parse stops at the check, unlike a user's file, which `read_dir`
// reports and skips.
std::vector<SystemFile> Library::parse_builtin() {
    auto texts = builtin_system_texts();
    std::vector<SystemFile> out;
    out.reserve(texts.size());
    for (const BuiltinSystemText &t : texts) {
        auto f = SystemFile::from_json(t.text);
        CV_CHECK(f.ok(), fmt::format("library file {}: {}", t.id, f.ok() ? "" : f.error()));
        out.push_back(std::move(*f));
    }
    return out;
}

// One bad file costs only itself: it leaves a message and the others still load. A folder that is
// missing or cannot be listed gives no files and no message, because `list_dir` returns an empty
// list for it.
LoadedFiles Library::read_dir(const fs::path &dir) {
    LoadedFiles out;
    for (const fs::path &p : list_dir(dir, false)) {
        auto text = read_text(p);
        if (!text.ok()) {
            out.messages.push_back(std::move(text).error());
            continue;
        }
        auto file = SystemFile::from_json(*text);
        if (!file.ok()) {
            out.messages.push_back(fmt::format("{}: {}", p.string(), file.error()));
            continue;
        }
        out.files.emplace_back(p, std::move(*file));
    }
    return out;
}

// Packs come back in path order, which `build_from` relies on for precedence. A bad manifest is
// silent and only loses the pack's details, while bad files under "track" are reported. A folder
// without "track" still counts as a pack, with no files.
LoadedPacks Library::read_packs(const fs::path &packs_dir) {
    LoadedPacks out;
    for (const fs::path &dir : list_dir(packs_dir, true)) {
        Pack pack;
        pack.directory = dir;
        // A missing, unreadable or invalid manifest is the empty one.
        if (auto text = read_text(dir / "manifest.json"); text.ok())
            if (auto m = Manifest::from_json(*text); m.ok())
                pack.manifest = std::move(*m);
        LoadedFiles track = read_dir(dir / "track");
        for (std::string &m : track.messages)
            out.messages.push_back(std::move(m));
        pack.files = std::move(track.files);
        out.packs.push_back(std::move(pack));
    }
    return out;
}

// Merges one pack file into `candidate` in place and returns a message for each part whose content
// really changes. If the system holds parts A and B and the file brings a different A and a new C,
// A is replaced at its old position, C is appended, B stays, and only A is reported. An unknown
// system id is added whole, without a message.
std::vector<std::string> Library::add_pack_file(std::vector<SystemFile> &candidate,
                                                const SystemFile &file, std::string_view label) {
    std::vector<std::string> msgs;
    auto s = std::find_if(candidate.begin(), candidate.end(),
                          [&](const SystemFile &c) { return c.id == file.id; });
    if (s == candidate.end()) {
        candidate.push_back(file);
        return msgs;
    }
    // Only the parts count: a pack cannot rename or re-scale a system.
    for (const PartEntry &e : file.parts) {
        auto x = std::find_if(s->parts.begin(), s->parts.end(),
                              [&](const PartEntry &p) { return p.part_no == e.part_no; });
        if (x == s->parts.end()) {
            s->parts.push_back(e);
            continue;
        }
        if (!same_entry(*x, e))
            msgs.push_back(fmt::format("{} changes {}:{}", label, s->id, e.part_no));
        *x = e;
    }
    return msgs;
}

// Layers the sources in rising precedence: built-in files, then the extra directory, then the
// packs in path order. Trouble in the user's files ends up in the messages, never as a failure of
// the call.
std::pair<Library, std::vector<std::string>>
Library::build_from(std::vector<SystemFile> builtin, const std::optional<fs::path> &extra_dir,
                    const std::optional<fs::path> &config) {
    // A copy, because `builtin` must stay untouched for the fallback at the end.
    std::vector<SystemFile> list = builtin;
    std::vector<std::string> msgs;

    if (extra_dir) {
        LoadedFiles extra = read_dir(*extra_dir);
        for (std::string &m : extra.messages)
            msgs.push_back(std::move(m));
        for (auto &entry : extra.files) {
            const fs::path &path = entry.first;
            SystemFile &file = entry.second;
            // An extra file replaces the whole system with its id, name and scale included,
            // whereas a pack merges part by part. Two extra files with one id therefore leave only
            // the later one.
            auto same = std::find_if(list.begin(), list.end(),
                                     [&](const SystemFile &s) { return s.id == file.id; });
            if (same != list.end()) {
                *same = std::move(file);
            } else {
                msgs.push_back(fmt::format("{}: not a library file of this build, added", path.string()));
                list.push_back(std::move(file));
            }
        }
    }

    if (config) {
        LoadedPacks packs = read_packs(*config / "packs");
        for (std::string &m : packs.messages)
            msgs.push_back(std::move(m));
        for (const Pack &pack : packs.packs) {
            const std::string label = pack_label(pack);
            // Each pack works on its own copy, so it is taken completely or not at all. If the
            // second of three packs does not resolve, the third is merged onto the result of the
            // first.
            std::vector<SystemFile> candidate = list;
            std::vector<std::string> pack_msgs;
            for (const auto &[path, file] : pack.files)
                for (std::string &m : add_pack_file(candidate, file, label))
                    pack_msgs.push_back(std::move(m));
            // The trial covers the entire list, not just the pack, so a pack can also be left out
            // because of an invalid file from the extra directory. `candidate` is passed as a copy
            // since it becomes the new list on success.
            auto trial = resolve(candidate);
            if (!trial.ok()) {
                msgs.push_back(fmt::format("pack {} left out: {}", label, trial.error().text()));
                continue;
            }
            list = std::move(candidate);
            // Reported only after the pack is accepted; the changes of a rejected pack never took
            // effect.
            for (std::string &m : pack_msgs)
                msgs.push_back(std::move(m));
        }
    }

    // Needed even after successful trials: without an accepted pack, the extra directory's files
    // have not been resolved on their own yet. Failure here drops all user files, not just the
    // offending one.
    auto lib = resolve(std::move(list));
    if (lib.ok())
        return {std::move(*lib), std::move(msgs)};
    msgs.push_back(
        fmt::format("library files invalid, using the built-in library: {}", lib.error().text()));
    return {resolve_builtin_or_stop(std::move(builtin), "built-in library", true), std::move(msgs)};
}

std::pair<Library, std::vector<std::string>> Library::build() {
    std::optional<fs::path> extra;
    if (const char *dir = std::getenv("CV_LIBRARY_DIR"))
        extra = fs::path(dir); // set, even empty, means "read it"
    return build_from(parse_builtin(), extra, config_dir());
}

const Library &Library::global() {
    // A function-local static is initialised once, even when several threads arrive together, and
    // the returned reference stays valid until static objects are destroyed at exit.
    static const Library lib = [] {
        if (g_user_library.load()) {
            auto [built, msgs] = build();
            std::lock_guard lock(g_messages_mutex);
            g_messages = std::move(msgs);
            // `built` is a structured binding, which a plain return would copy; the explicit move
            // avoids copying the library.
            return std::move(built);
        }
        return resolve_builtin_or_stop(parse_builtin(), "track library", false);
    }();
    return lib;
}

// Calls `global()` first so that the build has filled the messages, and takes the lock only
// afterwards, because the build locks the same mutex. Without the user library the list is empty.
std::vector<std::string> Library::messages() {
    (void)global();
    std::lock_guard lock(g_messages_mutex);
    return g_messages;
}

} // namespace cv::tracklib
