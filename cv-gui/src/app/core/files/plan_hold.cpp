// The places among a plan's autosaves and who holds them.

#include "app/core/files/plan_hold.hpp"

#include <algorithm>
#include <system_error>
#include <utility>

#include "app/core/files/autosave.hpp"
#include "cv/base/file_hold.hpp"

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

// The hold of a place: its lock file's flock (`FileHold`).
struct PlanHold::Lock {
    std::unique_ptr<FileHold> hold;
};

PlanHold PlanHold::take(const Path &file, bool take_kept) {
    PlanHold out;
    auto hold = [&](int place) {
        std::unique_ptr<FileHold> held = FileHold::take(lock_of_place(file, place));
        if (!held)
            return false;
        out.file_ = file;
        out.place_ = place;
        out.lock_ = std::make_shared<const Lock>(Lock{std::move(held)});
        return true;
    };
    if (take_kept) {
        // The places with kept changes, newest first: the changes a
        // crashed editor left come back to the next one that opens the plan.
        std::vector<std::pair<std::filesystem::file_time_type, int>> kept;
        for (int place = 1; place <= kMaxPlaces; ++place) {
            const Path copy = autosave_path(file, place);
            std::error_code ec;
            if (!copy_exists(copy) || !kept_changes_in(file, copy))
                continue;
            const auto when = std::filesystem::last_write_time(copy, ec);
            if (!ec)
                kept.emplace_back(when, place);
        }
        std::sort(kept.begin(), kept.end(), std::greater<>());
        for (const auto &k : kept)
            if (hold(k.second))
                return out;
    }
    for (int place = 1; place <= kMaxPlaces; ++place)
        if (hold(place))
            return out;
    return out;
}

std::vector<long> PlanHold::other_holders() const {
    std::vector<long> out;
    if (!file_)
        return out;
    for (int place = 1; place <= kMaxPlaces; ++place)
        if (place != place_)
            if (auto pid = holder_of(lock_of_place(*file_, place)))
                out.push_back(*pid);
    return out;
}

} // namespace cv::gui
