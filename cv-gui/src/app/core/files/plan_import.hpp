#pragma once
// Other programs' plans read and converted for the editor: the importers,
// the merge of several plans, the grade refit and what the import window
// shows, all of which grow with the plan, done on a thread of their own
// while the window keeps drawing (`App::import_plans`), as a layout file
// is read for opening (plan_read.hpp).

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/remote/sim_worker.hpp"
#include "app/windows/import_summary.hpp"
#include "app/windows/windows_state.hpp"
#include "cv/base/result.hpp"
#include "cv/edit/session.hpp"
#include "cv/layout/index.hpp"
#include "cv/layout/layout.hpp"
#include "cv/layout/plan_import.hpp"
#include "cv/server/plan_loader.hpp"
#include "cv/sim/lib.hpp"

namespace cv::tracklib {
class Library;
}

namespace cv::gui {

struct PlanImported {
    // The imported layout's session, refitted to its grades, without a file
    // nor steps; always there in a result that is not an error.
    std::optional<edit::EditSession> session;
    JoinReport report;
    bool merged = false; // several plans, merged into one
    ImportSummary summary;
    std::string output_path; // where the first save proposes to write
    LayoutIds ids; // the session's layout's
    PlanSim sim;   // without trains
};

// The importer's options of the editor's imports.
inline constexpr server::ImportOptions kEditorImport{.distance_mm = 5.0, .angle_deg = 2.0, .height_mm = 10.0};

// The plans of `specs` imported, merged when there are several; the error
// is the first import's failure with its causes (`full_error`). The
// summary's texts are in the language of the moment. `view`: as for
// `plan_sim_of`.
[[nodiscard]] Result<PlanImported> import_plan_files(const std::vector<ImportSpec> &specs,
                                                     const server::Importers &importers,
                                                     const tracklib::Library &lib,
                                                     const sim::SimConfig &config, bool view);

} // namespace cv::gui
