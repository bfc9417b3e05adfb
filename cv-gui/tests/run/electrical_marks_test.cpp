// The electrical overlay's places kept per plan and drawn plan are those
// found afresh after each change of either.

#include <gtest/gtest.h>

#include "app/run/electrical_marks.hpp"
#include "plan_app.hpp"

namespace cv::gui::test {
namespace {

// Runs one App through a series of edits, filter changes and a plan replacement, and after each
// step compares the marks it keeps with a search made from scratch. The steps share the App, so
// their order matters: undo takes back the move before it, and the deletion acts on the plan that
// undo restored. A last check hides the track again and looks at the section slices directly,
// since two equal results alone would not show that hiding took effect.
class ElectricalMarksTest : public PlanAppTest {};

Layout wired_chain() {
    Layout l = chain(3);
    auto section = [](std::string id, std::vector<Interval> intervals) {
        Section s;
        s.id = std::move(id);
        s.intervals = std::move(intervals);
        return s;
    };
    // s1 and s2 meet at 40 on e2, where g1 cuts both rails. The e3 interval runs from 80 down to
    // 10, so reversed bounds are covered, and "gone" stands for an edge the plan does not have.
    l.sections = {section("s1", {{"e1", 0, 100}, {"e2", 0, 40}}), section("s2", {{"e2", 40, 100}}),
                  section("s3", {{"e3", 80, 10}, {"gone", 0, 10}})};
    l.gaps = {Gap{"g1", "e2", 40, Rail::both}, Gap{"g2", "e3", 0, Rail::left},
              Gap{"g3", "gone", 5, Rail::right}};
    PointSensor ps;
    ps.id = "p1";
    ps.edge = "e3";
    ps.offset_mm = 50;
    l.point_sensors = {ps};
    l.track_ends = {TrackEnd{"n0", true}, TrackEnd{"n3", false}, TrackEnd{"nowhere", false}};
    return l;
}

TEST_F(ElectricalMarksTest, KeptMarksAreTheFreshOnesAfterEachChange) {
    App &a = with(wired_chain());
    a.developer = true;
    struct Step {
        std::string_view name;
        std::function<void()> change;
    };
    const Step steps[] = {
        {"opened", [] {}},
        {"a move",
         [&] {
             edit::Move m;
             m.edges = {"e3"};
             m.dy = 30;
             m.strand = false;
             // A failed ASSERT leaves only this lambda; the loop still goes on to the comparison.
             ASSERT_TRUE(a.apply(edit::EditCommand(m)).ok()) << a.status;
         }},
        {"undo", [&] { ASSERT_TRUE(a.undo().ok()); }},
        {"a height band hiding the track",
         [&] {
             a.view_filters.height_band = std::pair{500.0, 600.0};
         }},
        {"the band gone", [&] { a.view_filters.height_band.reset(); }},
        {"a deleted edge",
         [&] {
             ASSERT_TRUE(a.apply(edit::EditCommand(edit::Delete{{"e2"}, false})).ok()) << a.status;
         }},
        {"another plan",
         [&] {
             Layout l = wired_chain();
             // The ids stay as they were and one gap moves from 40 to 70, so marks left over from
             // the plan before would differ.
             l.gaps.front().offset_mm = 70;
             a.replace_layout(std::move(l), std::nullopt);
         }},
    };
    for (const Step &s : steps) {
        s.change();
        // No frame is drawn in this test, so it brings the drawn plan and then the filters up to
        // date itself before reading the marks.
        a.drawn.refresh(a.layout(), a.layout_revision);
        a.drawn.refresh_filters(a.layout(), a.view_filters);
        EXPECT_EQ(a.electrical_marks(), find_electrical_marks(a)) << s.name;
    }
    // The band hid every edge: nothing of the sections was placed then.
    a.view_filters.height_band = std::pair{500.0, 600.0};
    a.drawn.refresh_filters(a.layout(), a.view_filters);
    for (const auto &slices : a.electrical_marks().sections)
        for (const auto &slice : slices)
            EXPECT_TRUE(slice.empty());
}

} // namespace
} // namespace cv::gui::test
