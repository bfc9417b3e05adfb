// The facts kept for the selected edges (the inspector's and the selection
// bar's counts, the one flex track, the rotate handle's box) are those
// found afresh after every change of the selection or the plan.

#include <algorithm>
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "app/canvas/track/flex_handles.hpp"
#include "app/canvas/view/selection_facts.hpp"
#include "app/core/keys.hpp"
#include "app/plan_objects/rotate.hpp"
#include "plan_app.hpp"

namespace cv::gui::test {
namespace {

class SelectionFactsTest : public PlanAppTest {};

// The rotate handle as found from the edges' outline points on the screen.
std::optional<rotate::HandlePoints> handle_from_points(const App &ed, Vec2 origin) {
    double x0 = std::numeric_limits<double>::infinity(), x1 = -x0, top = x0;
    for (const std::string &id : ed.selected_edges) {
        const Edge *e = edge_by_id(ed.layout(), id);
        if (!e)
            return std::nullopt;
        for (double f : {0.0, 0.25, 0.5, 0.75, 1.0}) {
            const Vec2 s =
                (e->pose_at(f * e->length_mm).pos - ed.view.pan) * double{ed.view.zoom} + origin;
            x0 = std::min(x0, s.x), x1 = std::max(x1, s.x), top = std::min(top, s.y);
        }
    }
    if (ed.selected_edges.empty() || !std::isfinite(x0) || !std::isfinite(x1) || !std::isfinite(top))
        return std::nullopt;
    const double mid = (x0 + x1) / 2;
    return rotate::HandlePoints{.handle = {mid, top - rotate::kHandleLift}, .base = {mid, top}};
}

TEST_F(SelectionFactsTest, KeptFactsAreTheFreshOnesAfterEachChange) {
    // One flex track and three loose straights.
    Layout l = free_flex(300);
    add_straight(l, "s1", {0, 200}, {100, 200});
    add_straight(l, "s2", {100, 200}, {200, 230});
    add_straight(l, "s3", {200, 230}, {300, 300});
    App &a = with(std::move(l));
    a.view.zoom = 0.7f;
    a.view.pan = {-40, 15};
    const std::string flex_edge = a.layout().edges.front().id;
    std::uint64_t serial = a.selection_facts().serial;

    struct Step {
        std::string_view name;
        std::function<void()> change;
        bool changes = true; // the selection or the plan differs after it
    };
    const Step steps[] = {
        {"nothing selected", [] {}, false},
        {"select all", [&] { a.run_action(*action_by_key("act-select-all")); }},
        {"the same again", [] {}, false},
        {"the flex track's edge", [&] { a.selected_edges = {flex_edge}; }},
        {"one straight", [&] { a.selected_edges = {"s2"}; }},
        {"another of the same count", [&] { a.selected_edges = {"s3"}; }},
        {"two, one of them gone",
         [&] {
             a.selected_edges = {"s1", "gone"};
         }},
        {"two straights",
         [&] {
             a.selected_edges = {"s1", "s3"};
         }},
        {"a move of the selection",
         [&] {
             edit::Move m;
             m.edges = {"s1", "s3"};
             m.dx = 25;
             m.dy = -10;
             ASSERT_TRUE(a.apply(edit::EditCommand(m)).ok()) << a.status;
         }},
        {"undo", [&] { ASSERT_TRUE(a.undo().ok()); }},
        {"the selected edge deleted",
         [&] {
             a.selected_edges = {"s2"};
             ASSERT_TRUE(a.apply(edit::EditCommand(edit::Delete{{"s2"}, false})).ok()) << a.status;
         }},
        {"undo again", [&] { ASSERT_TRUE(a.undo().ok()); }},
        {"everything with the flex",
         [&] {
             a.selected_edges = {flex_edge, "s1", "s2", "s3"};
         }},
        {"another plan",
         [&] {
             a.replace_layout(chain(3), std::nullopt);
             a.selected_edges = {"e1", "e2"};
         }},
        {"cleared", [&] { a.selected_edges.clear(); }},
    };
    const Vec2 origin{12, 34};
    for (const Step &s : steps) {
        s.change();
        const SelectionFacts &kept = a.selection_facts();
        EXPECT_TRUE(kept.same_as(find_selection_facts(a))) << s.name;
        EXPECT_EQ(kept.serial > serial, s.changes) << s.name;
        serial = kept.serial;
        // What the readers answer from the kept facts.
        const std::optional<EditTarget> target = rotate::edit_target(a);
        const auto handle = target ? rotate::handle_points(a, *target, origin) : std::nullopt;
        const auto fresh = handle_from_points(a, origin);
        ASSERT_EQ(handle.has_value(), fresh.has_value()) << s.name;
        if (handle) {
            EXPECT_EQ(handle->handle, fresh->handle) << s.name;
            EXPECT_EQ(handle->base, fresh->base) << s.name;
        }
        // The flex track's one edge among loose straights still makes it the one flex.
        const bool one_flex =
            a.selected_edges.contains(flex_edge) && edge_by_id(a.layout(), flex_edge);
        EXPECT_EQ(tools::selected_flex(a).has_value(), one_flex) << s.name;
    }
}

} // namespace
} // namespace cv::gui::test
