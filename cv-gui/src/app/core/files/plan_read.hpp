#pragma once
// A layout file read for opening, with the trains file that goes with it,
// the plan's edit session and its simulator: the part of opening a plan
// that grows with the plan's size, done on a thread of its own while the
// window keeps drawing (`App::open_layout`), or at once where no frames go
// on. The frame that takes the plan in swaps what was made here into place.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/canvas/view/drawn_plan.hpp"
#include "app/core/desktop/platform.hpp"
#include "app/core/files/file_identity.hpp"
#include "app/core/files/plan_import.hpp"
#include "app/core/plan_facts.hpp"
#include "app/core/job.hpp"
#include "app/plan_objects/layers.hpp"
#include "app/terrain/plan_caches.hpp"
#include "cv/base/result.hpp"
#include "cv/edit/refresh.hpp"
#include "cv/edit/session.hpp"
#include "cv/layout/index.hpp"
#include "cv/layout/layout.hpp"
#include "cv/layout/trains.hpp"
#include "cv/sim/lib.hpp"

namespace cv::gui {

struct PlanRead {
    // The layout's session, at the file read and without steps; always
    // there in a result that is not an error.
    std::optional<edit::EditSession> session;
    LayoutIds ids; // the session's layout's
    edit::DerivedCounts derived;
    // The first trains file found that exists: read (`trains`), or the
    // error of reading it.
    std::optional<Path> trains_file;
    TrainsFile trains;
    std::optional<std::string> trains_error;
    // What the trains file's bytes were, as `identity` for the layout file.
    std::optional<FileIdentity> trains_identity;
    // With the trains of `trains` (none when they did not read).
    PlanSim sim;
    // The session's layout as the canvas draws it, for revision 0: the
    // frame that puts the plan in place gives it the plan's revision (on
    // a club plan its building took the first frame 25-35 ms).
    DrawnPlan drawn;
    // The layout's ground part, compared with the parts held when the read
    // began.
    ground::ReadGround ground_part;
    // What the palette, the inspector and the layers panel read of the plan
    // (revision left for the frame that takes the plan to set).
    PlanFacts::PieceFacts piece_facts;
    layers::LevelCounts level_counts;
    layers::LevelInputs level_inputs; // what `level_counts` were counted from
    // The near gaps the overlay marks (revision left as above).
    PlanFacts::FoundGaps gaps;
    // What the bytes read were, for noticing another program's change
    // before a save (none when the file's stamp could not be had).
    std::optional<FileIdentity> identity;
};

// "<file name>.cv-trains.json" beside a layout file.
Path trains_beside(const Path &layout_file);

// A trains file as `load_trains_file` reads it, with the identity of the
// bytes read (none when the file's stamp could not be had).
[[nodiscard]] Result<TrainsFile> read_trains(const Path &path, std::optional<FileIdentity> &identity);

// Reads `path` and finds its trains file: `remembered` (the trains last used
// with it) first, then "<file name>.cv-trains.json" and "<layout
// name>.cv-trains.json" beside it. The error is the layout file's load
// error; a trains file that fails to read is in the result. `view`: as
// for `plan_sim_of`; `held`: the editor's ground parts as the read began.
[[nodiscard]] Result<PlanRead> read_plan(const tracklib::Library &lib, const Path &path,
                                         const std::optional<Path> &remembered,
                                         const sim::SimConfig &config, bool view,
                                         const ground::HeldParts &held);

// A plan being opened or imported off the frame; the open plan stays until
// the new one is in. Another open or import drops it with its job.
struct PlanOpening {
    Path path; // the layout file, or the first plan imported
    Instant started{};
    std::unique_ptr<Job<Result<PlanRead>>> job; // a layout file opened
    // Other programs' plans imported, in place of `job`.
    std::vector<ImportSpec> specs;
    std::unique_ptr<Job<Result<PlanImported>>> import;
    // Until the job's result is there: for callers without a frame loop.
    void wait() const;
};

} // namespace cv::gui
