#pragma once
// The reset tests of the feature records: the editor put mid-gesture as a
// user puts it, then another plan opened from its file, and apart from that
// Esc pressed; after the reset that drops it the feature's record must
// equal a fresh one but for the settings a plan change keeps, and after the
// other the gesture must still be there. A field added to a record without
// its reset fails here.

#include <functional>
#include <optional>
#include <span>

#include <gtest/gtest.h>

#include "app/core/keys.hpp"
#include "cv/layout/file/layout_file.hpp"
#include "plan_app.hpp"

namespace cv::gui::test {

// Which of the two resets drops what a gesture left: opening another plan
// (the record's `forget_plan`), Esc (its `cancel`, through the act-cancel
// action), or either. The one that does not drop it must keep it.
enum class DroppedBy { Either, AnotherPlan, Escape };

// What a user does to put a feature mid-gesture, under its name.
struct Gesture {
    const char *what;
    std::function<void(App &)> start;
    DroppedBy dropped_by = DroppedBy::Either;
};

class StateReset : public PlanAppTest {
  protected:
    void open_another_plan(App &ed) {
        const Path other = dir.path() / "other.cv-layout.json";
        ASSERT_TRUE(save_layout_file(other, facing_ends()).ok());
        ed.open_plan(other);
        ASSERT_EQ(ed.layout_path(), other) << ed.status;
    }
    static void press_escape(App &ed) { ed.run_action(Action::Cancel); }
    void open_another_plan_and_press_escape(App &ed) {
        open_another_plan(ed);
        press_escape(ed);
    }
    // Each gesture from `first` freshly opened, then another plan opened;
    // and again from `first`, then Esc pressed. `fresh` makes the record to
    // compare with from the App after the reset (copying in the kept
    // settings, and setting aside what no defaulted comparison can hold).
    template <class Record>
    void expect_reset(const Layout &first, std::span<const Gesture> gestures,
                      const std::function<Record(App &)> &fresh) {
        App &a = with(first);
        for (const Gesture &g : gestures) {
            SCOPED_TRACE(g.what);
            const Record &now = a;
            a.replace_layout(first, std::nullopt);
            g.start(a);
            EXPECT_FALSE(now == fresh(a)) << g.what << " left the record as it was";
            open_another_plan(a);
            EXPECT_EQ(now == fresh(a), g.dropped_by != DroppedBy::Escape)
                << g.what << (g.dropped_by == DroppedBy::Escape ? " went with the plan"
                                                                 : " outlived the plan");
            // What the plan change kept goes before the gesture starts again.
            press_escape(a);
            a.replace_layout(first, std::nullopt);
            g.start(a);
            press_escape(a);
            EXPECT_EQ(now == fresh(a), g.dropped_by != DroppedBy::AnotherPlan)
                << g.what << (g.dropped_by == DroppedBy::AnotherPlan ? " went with Esc" : " outlived Esc");
        }
    }
};

} // namespace cv::gui::test
