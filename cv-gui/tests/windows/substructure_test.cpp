// The benchwork overlay on the plan: what is filled, outlined and named at
// which zoom, and the cache it draws from.

#include <gtest/gtest.h>

#include "harness/paint_frame.hpp"
#include "plan_app.hpp"
#include "ui/canvas/painter.hpp"
#include "ui/windows/substructure_overlay.hpp"

namespace cv::gui::test {
namespace {

// The test counts shapes by exact colour, so these three must equal the colours the overlay paints
// with.
constexpr ImU32 kFill = ui::rgba(150, 90, 30, 60);
constexpr ImU32 kRoadbed = ui::rgba(170, 100, 40);
constexpr ImU32 kFrame = ui::rgba(160, 98, 40);

// A hand-made cache, so the expected names and shapes don't depend on how a substructure is
// computed from track.
SubstructureCache small() {
    SubstructureCache c;
    c.roadbed.push_back({"R1", {{0, 0}, {100, 0}, {100, 20}, {0, 20}}, {{0, 10}, {100, 10}}});
    c.roadbed.push_back({"R2", {{200, 0}, {300, 0}, {300, 20}}, {}}); // too few to fill, no centre
    c.frames.push_back({"F1", {{0, 100}, {300, 100}}});
    c.risers.push_back({"S1", {50, 10}, 0, 62.4});
    return c;
}

class BenchworkOverlay : public PlanAppTest {};

TEST_F(BenchworkOverlay, NamesByZoomFillOnlyFromFourPoints) {
    // The last two zooms sit either side of the riser label's threshold: absent at 0.4, shown at
    // 0.41, with the height 62.4 rounded to 62. R2 has no centre line and is named at no zoom.
    struct Case {
        float zoom;
        std::vector<std::string> texts;
    } cases[] = {
        {0.25f, {"F1"}},
        {0.4f, {"R1", "F1"}},
        {0.41f, {"R1", "F1", "S1 · 62"}},
    };
    App &a = with(chain(1));
    a.substructure = small();
    a.show_substructure = true;
    for (const Case &c : cases) {
        a.view = View{.pan = {0, 0}, .zoom = c.zoom};
        PaintFrame f;
        ui::PaintCounts counts;
        ui::Painter p(f.list(), {}, &counts);
        // Counts are filed under the layer set here, which the lookups below name.
        p.set_layer("substructure");
        substructure::draw_overlay(a, p, ImVec2(0, 0));
        EXPECT_EQ(counts.texts_of("substructure"), c.texts) << c.zoom;
        EXPECT_EQ(counts.of("substructure", kFill).shapes, 1u) << "R2 has three points";
        EXPECT_GE(counts.of("substructure", kRoadbed).shapes, 2u) << "both outlines";
        EXPECT_GE(counts.of("substructure", kFrame).shapes, 1u);
    }
    a.show_substructure = false;
    PaintFrame f;
    ui::PaintCounts counts;
    ui::Painter p(f.list(), {}, &counts);
    substructure::draw_overlay(a, p, ImVec2(0, 0));
    // This total spans all layers, so no layer needs setting; hiding the overlay also leaves the
    // cache in place.
    EXPECT_EQ(counts.vertices(), 0u);
    EXPECT_TRUE(a.substructure);
}

TEST_F(BenchworkOverlay, RefreshComputesRaisedTrackOncePerChange) {
    Layout l = chain(3);
    // Height is held on both nodes and edge ends, so both are raised to agree.
    for (Node &n : l.nodes)
        n.pos.z = 60;
    for (Edge &e : l.edges)
        e.height_a = e.height_b = 60;
    App &a = with(std::move(l));
    substructure::refresh(a);
    ASSERT_TRUE(a.substructure);
    EXPECT_FALSE(a.substructure->roadbed.empty());
    EXPECT_FALSE(a.substructure->risers.empty());
    // Emptied by hand as a marker: a recomputation would fill it again, so staying empty proves
    // the cache was reused.
    a.substructure->roadbed.clear();
    substructure::refresh(a);
    EXPECT_TRUE(a.substructure->roadbed.empty()) << "same revision: kept";
    // Only the revision moves, not the track, which is enough to make the cache stale.
    ++a.layout_revision;
    substructure::refresh(a);
    EXPECT_FALSE(a.substructure->roadbed.empty());
}

} // namespace
} // namespace cv::gui::test
