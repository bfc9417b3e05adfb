#pragma once
// The reset tests of the feature records: the editor put mid-gesture as a
// user puts it, another plan opened from its file and Esc pressed; then the
// feature's record must equal a fresh one but for the settings a plan
// change keeps. A field added to a record without its reset fails here.

#include <functional>
#include <optional>
#include <span>

#include <gtest/gtest.h>

#include "app/core/keys.hpp"
#include "cv/layout/file/layout_file.hpp"
#include "plan_app.hpp"

namespace cv::gui::test {

// What a user does to put a feature mid-gesture, under its name.
struct Gesture {
    const char *what;
    std::function<void(App &)> start;
};

class StateReset : public PlanAppTest {
  protected:
    void open_another_plan_and_press_escape(App &a) {
        const Path other = dir.path() / "other.cv-layout.json";
        ASSERT_TRUE(save_layout_file(other, facing_ends()).ok());
        a.open_plan(other);
        ASSERT_EQ(a.layout_path(), other) << a.status;
        const std::optional<Action> escape = action_by_key("act-cancel");
        ASSERT_TRUE(escape);
        a.run_action(*escape);
    }
    // Each gesture from `first` freshly opened; `fresh` makes the record
    // to compare with from the App after the reset (copying in the kept
    // settings, and setting aside what no defaulted comparison can hold).
    template <class Record>
    void expect_reset(const Layout &first, std::span<const Gesture> gestures,
                      const std::function<Record(App &)> &fresh) {
        App &a = with(first);
        for (const Gesture &g : gestures) {
            SCOPED_TRACE(g.what);
            a.replace_layout(first, std::nullopt);
            g.start(a);
            const Record &now = a;
            EXPECT_FALSE(now == fresh(a)) << g.what << " left the record as it was";
            open_another_plan_and_press_escape(a);
            EXPECT_TRUE(now == fresh(a)) << g.what << " outlived the plan and Esc";
        }
    }
};

} // namespace cv::gui::test
