// The shapes' snapping corrections, the moved test, the size label and
// the outline path, on a stub snap that pulls points onto a few targets.

#include <gtest/gtest.h>

#include "app/canvas/tools/shapes.hpp"
#include "cv/i18n/language.hpp"
#include "paint_fixture.hpp"
#include "ui/plan_objects/shapes_ui.hpp"

namespace cv::gui::test {
namespace {

using shapes::ShapeRef;

// Snaps a point to the first target within the distance; remembers what
// it was asked to leave out.
struct StubSnap {
    // The order counts: the first target within reach wins, even when a later one is nearer.
    std::vector<Vec2> targets;
    // Null leaves the recording off. A pointer, because operator() is const and still has to write
    // to the test's variable; it then holds the argument of the last call.
    std::optional<ShapeRef> *excluded = nullptr;
    Vec2 operator()(Vec2 p, double distance, const std::optional<ShapeRef> &ex) const {
        if (excluded)
            *excluded = ex;
        for (const Vec2 &t : targets)
            if (Vec2::distance(p, t) <= distance)
                return t;
        // A point with no target in reach comes back as it was, so it amounts to no correction.
        return p;
    }
};

const std::vector<Vec2> kSquare{{0, 0}, {100, 0}, {100, 100}, {0, 100}};

TEST(Shapes, OutlineChangedPastAMillionthOfAMillimetre) {
    std::vector<Vec2> moved = kSquare;
    EXPECT_FALSE(shapes::outline_changed(kSquare, kSquare));
    moved[2].x += 0.5e-6;
    EXPECT_FALSE(shapes::outline_changed(kSquare, moved));
    // Adds to the first step: the corner is now 2e-6 mm off, past the 1e-6 that counts as a
    // change.
    moved[2].x += 1.5e-6;
    EXPECT_TRUE(shapes::outline_changed(kSquare, moved));
    // Pairwise up to the shorter list.
    EXPECT_FALSE(shapes::outline_changed(kSquare, std::vector<Vec2>{{0, 0}}));
}

TEST(Shapes, AWholeShapeDragTakesTheShortestCorrection) {
    std::optional<ShapeRef> excluded;
    const ShapeRef dragged{Selection::Kind::Board, 2};
    // Shifted by (10, 0): corner (110, 0) is 3 mm from (113, 0), corner
    // (10, 100) 1 mm from (10, 101).
    const StubSnap snap{{{113, 0}, {10, 101}}, &excluded};
    // The corrections on offer are (3, 0) and (0, 1), and the shorter wins. The result comes on
    // top of the shift of (10, 0) and doesn't include it.
    const auto c = shapes::snap_shifted(snap, kSquare, {10, 0}, 5, dragged);
    ASSERT_TRUE(c);
    EXPECT_EQ(*c, (Vec2{0, 1}));
    EXPECT_EQ(excluded, dragged);
    // The stub does pull (110, 0) onto this target, but a correction of 1e-10 mm counts as none.
    const StubSnap tiny{{{110, 1e-10}}};
    EXPECT_FALSE(shapes::snap_shifted(tiny, kSquare, {10, 0}, 5, std::nullopt));
}

TEST(Shapes, ASideDragCountsCorrectionsAlongItsDirectionWithinTheLimit) {
    // Shifted by 20 along (1, 0), the corners are asked for at (120, 0) and (120, 100).
    const std::vector<Vec2> side{{100, 0}, {100, 100}};
    struct Case {
        std::vector<Vec2> targets;
        double limit;
        std::optional<double> along;
    };
    // Targets less x = 120 give the corrections along the direction. The limit is separate from
    // the snap distance of 5: (116, 0) is 4 away, so the stub snaps to it, but 4 is over the limit
    // of 3. (120, 3) moves the corner by (0, 3), which has no part along (1, 0).
    const Case cases[] = {
        {{{124, 0}, {121.5, 100}}, 5, 1.5}, // the smaller of 4 and 1.5
        {{{116, 0}}, 3, std::nullopt},      // the only one, above the limit
        {{{119, 0}, {121, 100}}, 5, -1},    // the first on equal magnitudes
        {{{120, 3}}, 5, std::nullopt},      // across the direction only
    };
    for (const Case &c : cases)
        EXPECT_EQ(
            shapes::snap_along(StubSnap{c.targets}, side, {1, 0}, 20, 5, std::nullopt, c.limit),
            c.along)
            << c.targets.front().x;
}

TEST(Shapes, AScreenPointIsTakenToThePlanAndSnapped) {
    // Filled beforehand, so that finding it empty afterwards proves the call passed on "nothing to
    // leave out".
    std::optional<ShapeRef> excluded = ShapeRef{Selection::Kind::Drawing, 0};
    const StubSnap snap{{{52, 30}}, &excluded};
    // Plan = (screen - origin) / zoom + pan: x is (180 - 100) / 2 + 10 = 50, y is (90 - 50) / 2 +
    // 10 = 30.
    const view::Mapping m{.pan = {10, 10}, .zoom = 2, .origin = {100, 50}};
    EXPECT_EQ(shapes::snap_screen_point(snap, m, 5, {180, 90}), (Vec2{52, 30})); // (50, 30)
    EXPECT_FALSE(excluded);
}

TEST(Shapes, SizeTextIsTheBoundingBoxWithoutDecimals) {
    i18n::set_language(i18n::Language::En);
    EXPECT_EQ(shapes::size_text(std::vector<Vec2>{{0, 0}, {1200, 0}, {1200, 600}, {0, 600}}),
              "1200 \u00D7 600 mm");
    // A NaN drops out by itself, not with its whole point: x still spans 0 to 10.6, rounded to 11,
    // and y spans 0 to 5.
    EXPECT_EQ(shapes::size_text(std::vector<Vec2>{{0, NAN}, {10.6, 5}, {NAN, 0}}),
              "11 \u00D7 5 mm");
    EXPECT_EQ(shapes::size_text({}), "");
}

class ShapesPaint : public PaintTest {};

TEST_F(ShapesPaint, OutlinesNeedTwoCornersAndCloseFromThree) {
    open(Layout{});
    const view::Mapping m{.pan = {0, 0}, .zoom = 1, .origin = {0, 0}};
    const ImU32 ink = ui::rgba(37, 99, 235);
    const auto outline = [&](std::vector<Vec2> corners, bool closed, ui::Stroke s) {
        return paint(1, {0, 0},
                     [&](ui::Painter &p) {
                         // A layer of its own keeps whatever else the frame paints out of the
                         // total.
                         p.set_layer("shape");
                         shapes::outline_path(p, m, s, corners, closed);
                     })
            .total("shape");
    };
    // The painter's own path of the same points (zoom 1, no pan: screen = plan).
    const auto path = [&](std::vector<ImVec2> points, bool closed, ui::Stroke s) {
        return paint(1, {0, 0},
                     [&](ui::Painter &p) {
                         p.set_layer("shape");
                         p.path(points, s, closed);
                     })
            .total("shape");
    };
    const ui::Stroke s{2, ink};
    EXPECT_EQ(outline({{5, 5}}, true, s).shapes, 0u);
    // Two corners asked for as closed give the open path, as closing would only run back over the
    // same line.
    EXPECT_EQ(outline({{0, 0}, {100, 0}}, true, s), path({{0, 0}, {100, 0}}, false, s));
    EXPECT_EQ(outline({{0, 0}, {100, 0}, {100, 100}}, true, s),
              path({{0, 0}, {100, 0}, {100, 100}}, true, s));
    // Neither a stroke of no width nor one of colour 0, whose alpha is zero, paints a shape.
    EXPECT_EQ(outline({{0, 0}, {100, 0}}, false, {0, ink}).shapes, 0u);
    EXPECT_EQ(outline({{0, 0}, {100, 0}}, false, {2, 0}).shapes, 0u);
}

TEST_F(ShapesPaint, TheSizeLabelSitsOnItsBox) {
    open(Layout{});
    const ImU32 ink = ui::rgba(30, 32, 36);
    const ui::PaintCounts counts = paint(1, {0, 0}, [&](ui::Painter &p) {
        p.set_layer("label");
        shapes::size_label(p, {300, 200}, kSquare, ink);
    });
    EXPECT_EQ(counts.texts_of("label"), std::vector<std::string>{"100 \u00D7 100 mm"});
    // Counted by the box's own colour, so the text in ink doesn't add to it.
    EXPECT_EQ(counts.of("label", ui::rgba(225, 225, 225, 225)).shapes, 1u);
}

} // namespace
} // namespace cv::gui::test
