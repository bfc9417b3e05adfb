// The document's record after another plan and Esc: no failed file, save
// proposal, autosave refusal, unsaved trains or change around the session
// of the plan before; the counters, the settings and the listener go on.

#include <gtest/gtest.h>

#include "state_reset.hpp"

namespace cv::gui::test {
namespace {

using CoreStateReset = StateReset;

// What a plan change keeps or sets anew for the plan it opens.
CoreState kept_of(const App &a) {
    CoreState k;
    k.trains = a.trains;
    k.trains_path = a.trains_path;
    k.edit_count = a.edit_count;
    k.layout_revision = a.layout_revision;
    k.published_revision = a.published_revision;
    k.published_selection = a.published_selection;
    k.last_merge = a.last_merge;
    k.issues = a.issues;
    k.issues_revision = a.issues_revision;
    k.inventory = a.inventory;
    k.restore_offer = a.restore_offer;
    // The opened file's own: this editor's hold on it and what it held.
    k.plan_hold = a.plan_hold;
    k.file_identity = a.file_identity;
    k.last_save = a.last_save;
    k.seen_board_count = a.seen_board_count;
    k.seen_drawing_count = a.seen_drawing_count;
    k.clip = a.clip;
    k.status = a.status;
    k.last_title = a.last_title;
    k.recent_trains = a.recent_trains;
    k.recent_files = a.recent_files;
    k.lang = a.lang;
    k.share_network = a.share_network;
    k.check_updates = a.check_updates;
    k.tips_seen = a.tips_seen;
    k.developer = a.developer;
    k.developer_stored = a.developer_stored;
    k.appearance = a.appearance;
    k.sim_stale = a.sim_stale;
    k.vehicles_stale = a.vehicles_stale;
    k.sim_base_revision = a.sim_base_revision;
    k.listen_address = a.listen_address;
    k.listen_retry_at = a.listen_retry_at;
    k.listen_failure = a.listen_failure;
    k.viewer_process = a.viewer_process;
    k.notice = a.notice;
    return k;
}

TEST_F(CoreStateReset, AnotherPlanAndEscapeLeaveNothingOfThePlanBeforesFiles) {
    const Gesture gestures[] = {
        {"a file that failed to open",
         [](App &a) {
             a.file_error = FileError{"Cannot open gone.cv-layout.json", "missing", ""};
         },
         DroppedBy::AnotherPlan},
        {"a save proposed under a name",
         [](App &a) { a.suggested_path = Path("plan.cv-layout.json"); },
         DroppedBy::AnotherPlan},
        {"an autosave refused beside its file", [](App &a) { a.autosave_failure = "read-only"; },
         DroppedBy::AnotherPlan},
        {"a change around the session", [](App &a) { a.layout_dirty_extra = true; },
         DroppedBy::AnotherPlan},
        {"trains changed and unsaved",
         [](App &a) {
             Vehicle v;
             v.id = "old-loco";
             v.kind = LocoSpec{};
             a.trains.vehicles.push_back(v);
             a.trains_dirty = true;
         },
         DroppedBy::AnotherPlan},
    };
    expect_reset<CoreState>(facing_ends(), gestures, kept_of);
}

} // namespace
} // namespace cv::gui::test
