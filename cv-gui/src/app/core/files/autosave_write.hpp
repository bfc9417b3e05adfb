#pragma once
// One autosave's writing apart from `App`: the window's thread decides
// where the copies go (`AutosaveTargets`), the bytes are made and written
// by `write_autosave`, on a job from the plan's shared chunks for the
// periodic autosave (serialising a club plan takes tens of ms), and the
// outcome (`AutosaveWritten`) goes back to the window's thread, which
// tells the user as for an autosave written there.

#include <optional>
#include <stop_token>
#include <string>

#include "app/core/files/autosave.hpp"
#include "cv/base/result.hpp"
#include "cv/layout/layout.hpp"
#include "cv/layout/trains.hpp"

namespace cv::gui {

struct AutosaveTargets {
    // The trains' copy; none when the trains are not autosaved.
    std::optional<Path> trains;
    // The plan's copy; none when the plan is not autosaved.
    std::optional<Path> layout;
    // A saved plan's absolute path: the note beside the copy kept in the
    // configuration folder when the plan's own folder refuses it. None for
    // an untitled plan, which has nowhere else to go.
    std::optional<std::string> plan;
    // The configuration folder's name held for that copy; else the
    // configuration folder, where one is taken when the copy is needed.
    std::optional<Path> fallback;
    std::optional<Path> config;
};

struct AutosaveWritten {
    // The plan's copy that was written or refused; none when no plan's
    // copy was due or the write was stopped before it.
    std::optional<Path> target;
    Status written;
    // Where the refused copy went instead.
    std::optional<Path> kept;
    // The configuration folder's name taken for it, held from now on.
    UntitledName taken;
};

// Writes the trains' copy (when `trains` and its target are given), then
// the plan's (when `layout` and its target are given), each through a
// temporary file; a plan's copy refused beside its file goes to the
// configuration folder with its note. A stop asked before a step skips it
// and the ones after.
AutosaveWritten write_autosave(const AutosaveTargets &targets, const TrainsFile *trains,
                               const Layout *layout, std::stop_token stop = {});

} // namespace cv::gui
