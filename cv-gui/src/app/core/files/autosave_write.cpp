#include "app/core/files/autosave_write.hpp"

#include <filesystem>
#include <system_error>

#include "cv/base/atomic_file.hpp"
#include "cv/layout/file/layout_file.hpp"
#include "cv/layout/file/trains_file.hpp"

namespace cv::gui {

AutosaveWritten write_autosave(const AutosaveTargets &targets, const TrainsFile *trains,
                               const Layout *layout, std::stop_token stop) {
    AutosaveWritten out;
    // A trains copy that fails is dropped: the plan's copy is written all the same.
    if (targets.trains && trains && !stop.stop_requested())
        (void)save_trains_file(*targets.trains, *trains);
    if (!targets.layout || !layout || stop.stop_requested())
        return out;
    out.target = targets.layout;
    // The configuration folder is the editor's own and made when missing;
    // a saved plan's folder is the user's, and one removed stays removed
    // (the copy then goes to the configuration folder below).
    if (!targets.plan) {
        std::error_code ec;
        std::filesystem::create_directories(targets.layout->parent_path(), ec);
    }
    out.written = save_layout_file(*targets.layout, *layout);
    if (out.written.ok() || !targets.plan)
        return out;
    // Beside the plan's file it is refused (a full disk, a read-only
    // folder): the copy goes where untitled plans keep theirs, which the
    // next start offers to restore.
    std::optional<Path> name = targets.fallback;
    if (!name && targets.config) {
        out.taken = UntitledName::take(*targets.config);
        name = out.taken.file();
    }
    if (!name)
        return out;
    // The note names the plan, so that the copy is offered back as that
    // plan's changes and restored into it.
    const Path copy = autosave_path(*name);
    if (write_atomic(fallback_note(*name), *targets.plan).ok() && save_layout_file(copy, *layout).ok())
        out.kept = copy;
    return out;
}

} // namespace cv::gui
