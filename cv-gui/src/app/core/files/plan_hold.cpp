// The places among a plan's autosaves and who holds them.

#include "app/core/files/plan_hold.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <system_error>
#include <utility>

#include "app/core/files/autosave.hpp"
#include "cv/base/file_hold.hpp"
#include "cv/edit/editor_holds.hpp"

namespace cv::gui {

namespace {

// Editors at once on one plan; past this many an editor holds none and
// autosaves as a lone editor would.
constexpr int kMaxPlaces = edit::kMaxEditorPlaces;

// "<autosave>.lock", as file-mode sessions look for it.
Path lock_of_place(const Path &file, int place) {
    return edit::editor_lock(file, place);
}

// A copy there that this user's editors did not write: another account's
// file in a shared folder, or a link. Never offered, never written over.
bool foreign_copy(const Path &p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0 &&
           (S_ISLNK(st.st_mode) || (S_ISREG(st.st_mode) && st.st_uid != ::geteuid()));
}

} // namespace

bool own_copy(const Path &p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid();
}

std::vector<int> left_places(const Path &file) {
    std::vector<int> out;
    for (int place = 1; place <= kMaxPlaces; ++place)
        if (own_copy(autosave_path(file, place)) && !holder_of(lock_of_place(file, place)))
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
    return (own_copy(autosave_path(file, place)) &&
            kept_changes_in(file, autosave_path(file, place))) ||
           (trains && own_copy(autosave_path(*trains, place)) &&
            kept_changes_in(*trains, autosave_path(*trains, place)));
}

// The hold of a place: its lock file's flock (`FileHold`).
struct PlanHold::Lock {
    std::unique_ptr<FileHold> hold;
};

namespace {

// The newest modification time among place `place`'s copies.
std::optional<std::filesystem::file_time_type>
copies_time(const Path &file, const std::optional<Path> &trains, int place) {
    std::optional<std::filesystem::file_time_type> out;
    for (const std::optional<Path> &of : {std::optional<Path>(file), trains}) {
        std::error_code ec;
        if (!of || !own_copy(autosave_path(*of, place)))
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
    std::unique_ptr<FileHold> held = FileHold::take(lock_of_place(file, place));
    if (!held)
        return out;
    out.file_ = file;
    out.place_ = place;
    out.lock_ = std::make_shared<const Lock>(Lock{std::move(held)});
    return out;
}

PlanHold PlanHold::take(const Path &file, const std::optional<Path> &trains) {
    // Held first, then looked at: the copies of a place another editor
    // holds are never read (a plan's copy may be many MB).
    for (int place = 1; place <= kMaxPlaces; ++place)
        if (PlanHold out = hold(file, place);
            out.file_ && !place_keeps(file, trains, place) &&
            !foreign_copy(autosave_path(file, place)) &&
            !(trains && foreign_copy(autosave_path(*trains, place))))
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

void PlanHold::tell_address(std::string_view address) const {
    if (file_)
        edit::tell_editor_address(lock_of_place(*file_, place_), address);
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
