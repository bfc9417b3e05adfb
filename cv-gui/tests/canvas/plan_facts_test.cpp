// The plan facts the panels and the overlay show every frame: found once
// per plan revision and following each edit in the next frame.

#include <gtest/gtest.h>

#include "app_fixture.hpp"
#include "cv/edit/command.hpp"
#include "harness/driver.hpp"
#include "plan_fixtures.hpp"

namespace cv::gui::test {
namespace {

using Facts = AppTest;

// The near-gap shapes the canvas's last frame drew.
std::size_t gap_shapes(const Driver &d) {
    std::size_t n = 0;
    for (const auto &[key, count] : d.probe().painter)
        n += key.first == "overlay-gaps" ? count : 0;
    return n;
}

TEST_F(Facts, TheSummaryAndTheGapMarksFollowAnEditAndItsUndo) {
    App &a = start({"--no-start"});
    // Three pieces with 1.5 mm between them: two near gaps.
    a.replace_layout(chain(3, 1.5), std::nullopt);
    Driver d(a);
    d.frames(3);
    EXPECT_EQ(d.widget("insp-piece-count").value, "3 pieces");
    const std::size_t two = gap_shapes(d);
    ASSERT_GT(two, 0u);
    const std::size_t found = d.ui.plan_facts.builds();
    d.frames(2);
    EXPECT_EQ(d.ui.plan_facts.builds(), found) << "an unchanged plan is not searched again";

    ASSERT_TRUE(a.apply(edit::EditCommand(edit::Delete{{"e3"}, false})).ok()) << a.status;
    d.frame();
    EXPECT_EQ(d.widget("insp-piece-count").value, "2 pieces");
    EXPECT_EQ(gap_shapes(d), two / 2) << "the deleted piece's gap is no longer marked";

    d.key(Key::Z, Mods{.ctrl = true});
    d.frame();
    EXPECT_EQ(d.widget("insp-piece-count").value, "3 pieces");
    EXPECT_EQ(gap_shapes(d), two);
}

} // namespace
} // namespace cv::gui::test
