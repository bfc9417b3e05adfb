// The facts the track page keeps of the selected edges (the total length,
// the flag boxes, the support, level and template rows) are those found
// afresh after every change of the selection or the plan, and an
// unchanged frame finds nothing again.

#include <functional>
#include <string_view>

#include <gtest/gtest.h>

#include "app/core/keys.hpp"
#include "app/inspector/track_facts.hpp"
#include "plan_app.hpp"

namespace cv::gui::test {
namespace {

class TrackFactsTest : public PlanAppTest {};

TEST_F(TrackFactsTest, KeptFactsAreTheFreshOnesAfterEachChange) {
    // Two of the four pieces differ from the rest, e2 by its tunnel and e3 by its level, so the
    // selections below give both uniform and mixed facts.
    Layout l = chain(4);
    l.edges[1].tunnel = true;
    l.edges[2].layer = "upper";
    App &a = with(std::move(l));
    // One memo serves all the steps, so facts left over from an earlier step would show up as a
    // difference in the next.
    inspect::TrackFactsMemo memo;

    struct Step {
        std::string_view name;
        // The steps build on one another and must run in this order: each undo takes back the edit
        // just before it.
        std::function<void()> change;
    };
    const Step steps[] = {
        {"select all", [&] { a.run_action(*action_by_key("act-select-all")); }},
        {"one removed", [&] { a.selected_edges.erase("e2"); }},
        {"cleared", [&] { a.selected_edges.clear(); }},
        {"one selected", [&] { a.selected_edges = {"e3"}; }},
        {"two with one gone", [&] { a.selected_edges = {"e1", "gone"}; }},
        {"three selected", [&] { a.selected_edges = {"e1", "e2", "e3"}; }},
        {"the selected pieces moved",
         [&] {
             edit::Move m;
             m.edges = {"e1", "e2", "e3"};
             m.dx = 25;
             m.dy = -10;
             // A fatal check inside a lambda leaves only the lambda, so the loop below still
             // compares the facts after a failed edit.
             ASSERT_TRUE(a.apply(edit::EditCommand(m)).ok()) << a.status;
         }},
        {"undo", [&] { ASSERT_TRUE(a.undo().ok()); }},
        {"a selected piece into a tunnel",
         [&] {
             ASSERT_TRUE(a.apply(edit::EditCommand(edit::SetTunnel{{"e3"}, true})).ok()) << a.status;
         }},
        {"a selected piece onto another level",
         [&] {
             edit::SetLayer c;
             c.edges = {"e1"};
             c.layer = "upper";
             ASSERT_TRUE(a.apply(edit::EditCommand(c)).ok()) << a.status;
         }},
        {"undo again", [&] { ASSERT_TRUE(a.undo().ok()); }},
        {"another plan",
         [&] {
             // The new plan uses the same edge ids again, so ids alone cannot tell its pieces from
             // the old ones.
             a.replace_layout(chain(3), std::nullopt);
             a.selected_edges = {"e1", "e2"};
         }},
    };
    for (const Step &s : steps) {
        s.change();
        const auto kept = inspect::track_facts(memo, a);
        // Facts are expected for every selection, the empty one and the one with an unknown id
        // included.
        ASSERT_TRUE(kept) << s.name;
        EXPECT_EQ(*kept, inspect::find_track_facts(a)) << s.name;
        // A frame without a change keeps the same facts.
        EXPECT_EQ(inspect::track_facts(memo, a), kept) << s.name;
    }
}

TEST_F(TrackFactsTest, FlagsLengthAndLevelsOfTheSelection) {
    Layout l = chain(3);
    l.edges[0].tunnel = true;
    l.edges[2].layer = "upper";
    App &a = with(std::move(l));
    a.run_action(*action_by_key("act-select-all"));
    const inspect::TrackFacts f = inspect::find_track_facts(a);
    EXPECT_EQ(f.ids, (std::set<std::string>{"e1", "e2", "e3"}));
    EXPECT_DOUBLE_EQ(f.total_mm, 300);
    // One of the three pieces lies in a tunnel, so the box is mixed. None has a catenary, so that
    // box is neither ticked nor mixed.
    EXPECT_TRUE(f.tunnel.mixed);
    EXPECT_FALSE(f.catenary.ticked || f.catenary.mixed);
    // e1 and e2 share the level without a name, and e3 adds "upper" as the second row.
    ASSERT_EQ(f.levels.size(), 2u);
    EXPECT_EQ(f.levels[1].layer, "upper");
    EXPECT_FALSE(f.template_index);
}

} // namespace
} // namespace cv::gui::test
