#pragma once
// The editor's own windows between frames: which are open, and the state
// each keeps while it is (the start page and wizard, the import report,
// print, the settings' assistants, the design rules, the parts list, the
// inventories and the own models). `App` derives from it.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/canvas/track/helix_window.hpp"
#include "app/core/desktop/platform.hpp"
#include "app/windows/ai_setup.hpp"
#include "app/windows/import_summary.hpp"
#include "app/windows/inventories.hpp"
#include "app/windows/own_models.hpp"
#include "app/windows/print_edit.hpp"
#include "app/windows/start.hpp"
#include "app/windows/substructure_edit.hpp"
#include "cv/edit/drc.hpp"
#include "cv/edit/inventory.hpp"
#include "cv/edit/parts.hpp"
#include "cv/layout/merge.hpp"
#include "cv/server/plan_loader.hpp"
#include "cv/tracklib/kits.hpp"

namespace cv::gui {

// What the last import brought: per plan its report, the track ends it
// connected of all, the near gaps left, and across plans the ends joined
// and the seams left to close; `refitted` counts the grade runs refitted.
struct JoinReport {
    std::vector<std::pair<std::string, server::ImportReport>> plans;
    std::size_t connected = 0, total = 0, gaps = 0, joined = 0;
    std::vector<Seam> seams;
    std::size_t refitted = 0;
    bool operator==(const JoinReport &) const = default;
};

struct WindowsState {
    std::optional<JoinReport> import_report;
    // What the last import brought, shown in its window until closed.
    std::optional<ImportSummary> import_summary;
    StartScreen start_screen = StartScreen::Closed;
    std::optional<NewLayoutWizard> wizard;      // while the start screen is the wizard
    std::optional<std::string> last_new_system; // of the last plan made, for the next
    std::optional<SubstructureCache> substructure;
    std::optional<std::string> shown_photo;
    bool problems_open = false, shortcuts_open = false, parts_open = false, settings_open = false;
    bool photos_open = false, own_models_open = false;
    bool substructure_open = false, rules_open = false;
    std::optional<PrintOptions> print_options;
    // The open print options' page grid (print_edit.cpp), and the PDF
    // viewers started after a save, reaped as they end.
    PrintPageCache print_pages_cache;
    PrintPicking print_picking;
    std::vector<ProcessId> output_openers;
    // The settings window: the assistants' states once it needed them, and
    // the outcome of the last set-up, removal or copy.
    std::optional<std::vector<ai_setup::AssistantStatus>> ai_states;
    std::optional<std::pair<bool, std::string>> ai_message;
    // The design rules window: the last check with the `layout_revision` it
    // ran at (emptied to check again), and the name typed for "Save as own
    // set" while its row is shown.
    std::optional<std::pair<std::uint64_t, std::shared_ptr<const edit::drc::GroupResult>>>
        rules_check;
    std::optional<std::string> rules_save_as;
    // The parts list: only the selected pieces; the reference text per
    // layout name while the editor runs; an owned count or price changed
    // and not yet saved (saved when the field is let go).
    bool parts_selection_only = false;
    // The parts window's rows with what they were made from: the layout
    // revision, the edges counted (none: all) and the inventory.
    struct PartsRowsCache {
        std::uint64_t revision = 0;
        std::optional<std::set<std::string>> edges;
        edit::Inventory inventory;
        std::vector<edit::PartsRow> rows;
        bool operator==(const PartsRowsCache &) const = default;
    };
    std::optional<PartsRowsCache> parts_rows_cache;
    std::map<std::string, std::string> parts_reference_text;
    bool inventory_unsaved = false;
    // The inventories window's state: the window is shown while it is set.
    std::optional<InventoriesWindowState> inventories_window;
    // The own models window: the import being set up, the last error of an
    // import, a keep or a removal, the model whose removal is being asked,
    // and the store of own models (none: the process-wide kit catalogue).
    // What the previews show and the file being read are in `WindowsJobs`.
    std::optional<own_models::OwnModelImport> own_import;
    std::optional<std::string> own_models_message;
    std::optional<std::string> own_remove_ask;
    tracklib::KitCatalogue *own_store = nullptr;

    // What opening another plan drops: the import's report and summary and
    // the photo shown. The windows stay open on the new plan.
    void forget_plan();
    // Esc drops nothing of the windows here (it closes the print window as
    // an action of its own).
    void cancel() {}
    bool operator==(const WindowsState &) const = default;
};

// What the windows run on threads and what the own models' previews show:
// kept beside `WindowsState` and never compared. `App` derives from it.
struct WindowsJobs {
    // The drawing being made or written, while one is.
    std::optional<PrintJob> print_job;
    // The own models window: what the previews show, and the model file
    // being read, while one is.
    std::optional<own_models::Shown> own_shown;
    std::optional<own_models::ModelRead> own_read;
    // Previews and Keep off the frame, as the window does; at once in tests
    // and where frames are captured.
    bool own_off_frame = false;
    std::optional<own_models::ShownMaking> own_making;
    std::optional<own_models::Keeping> own_keeping;
    // The helix window: what Add would answer of its values, and the trial
    // of newer ones under way. Off the frame as the window does; at once in
    // tests and where frames are captured.
    std::optional<tools::HelixTrial> helix_trial;
    std::optional<tools::HelixTrialMaking> helix_making;
    bool helix_off_frame = false;
};

} // namespace cv::gui
