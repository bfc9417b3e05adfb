// The document's record after another plan and Esc: no failed file, save
// proposal, autosave refusal, unsaved trains or change around the session
// of the plan before; the counters, the settings and the listener go on.

#include <gtest/gtest.h>

#include "state_reset.hpp"

namespace cv::gui::test {
namespace {

using CoreStateReset = StateReset;

// What a plan change keeps or sets anew for the plan it opens.
CoreState kept_of(const App &ed) {
    CoreState k;
    k.trains = ed.trains;
    k.trains_path = ed.trains_path;
    k.edit_count = ed.edit_count;
    k.layout_revision = ed.layout_revision;
    k.published_revision = ed.published_revision;
    k.published_selection = ed.published_selection;
    k.last_merge = ed.last_merge;
    k.issues = ed.issues;
    k.issues_revision = ed.issues_revision;
    k.issues_locos = ed.issues_locos;
    k.inventory = ed.inventory;
    k.restore_offer = ed.restore_offer;
    // The opened file's own: this editor's hold on it and what it held.
    k.plan_hold = ed.plan_hold;
    k.kept_hold = ed.kept_hold;
    k.file_identity = ed.file_identity;
    k.last_save = ed.last_save;
    k.seen_board_count = ed.seen_board_count;
    k.seen_drawing_count = ed.seen_drawing_count;
    k.clip = ed.clip;
    k.status = ed.status;
    k.last_title = ed.last_title;
    k.recent_trains = ed.recent_trains;
    k.recent_files = ed.recent_files;
    k.lang = ed.lang;
    k.share_network = ed.share_network;
    k.check_updates = ed.check_updates;
    k.tips_seen = ed.tips_seen;
    k.developer = ed.developer;
    k.developer_stored = ed.developer_stored;
    k.appearance = ed.appearance;
    k.sim_stale = ed.sim_stale;
    k.vehicles_stale = ed.vehicles_stale;
    k.sim_base_revision = ed.sim_base_revision;
    k.listen_address = ed.listen_address;
    k.listen_retry_at = ed.listen_retry_at;
    k.listen_failure = ed.listen_failure;
    k.viewer_process = ed.viewer_process;
    k.notice = ed.notice;
    return k;
}

TEST_F(CoreStateReset, AnotherPlanAndEscapeLeaveNothingOfThePlanBeforesFiles) {
    const Gesture gestures[] = {
        {"a file that failed to open",
         [](App &ed) {
             ed.file_error = FileError{"Cannot open gone.cv-layout.json", "missing", ""};
         },
         DroppedBy::AnotherPlan},
        {"a save proposed under a name",
         [](App &ed) { ed.suggested_path = Path("plan.cv-layout.json"); },
         DroppedBy::AnotherPlan},
        {"an autosave refused beside its file", [](App &ed) { ed.autosave_failure = "read-only"; },
         DroppedBy::AnotherPlan},
        {"a change around the session", [](App &ed) { ed.layout_dirty_extra = true; },
         DroppedBy::AnotherPlan},
        {"trains changed and unsaved",
         [](App &ed) {
             Vehicle v;
             v.id = "old-loco";
             v.kind = LocoSpec{};
             ed.trains.vehicles.push_back(v);
             ed.trains_dirty = true;
         },
         DroppedBy::AnotherPlan},
    };
    expect_reset<CoreState>(facing_ends(), gestures, kept_of);
}

} // namespace
} // namespace cv::gui::test
