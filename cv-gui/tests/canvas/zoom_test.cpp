// The view's fit, centring and zoom about a point, on plain values.

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "app/canvas/view/zoom.hpp"

namespace cv::gui::view {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The plan point at `offset` points from the canvas corner.
Vec2 plan_at(const View &v, Vec2 offset) {
    // Pan is the plan point at the canvas corner and zoom is points per mm. Dividing 1.0 by the
    // float zoom keeps the sum in double, which the tight tolerances below rely on.
    return offset * (1.0 / v.zoom) + v.pan;
}

TEST(ViewFit, BoxFillsTheCanvasAboutItsCentre) {
    PlanBox box;
    box.add(Vec2{0, 0});
    box.add(Vec2{2000, 500});
    const auto v = fit(box, 1100, 800);
    ASSERT_TRUE(v);
    // The wider axis decides: 1100 / (2000 × 1.1).
    EXPECT_FLOAT_EQ(v->zoom, 0.5f);
    const Vec2 centre = plan_at(*v, {550, 400});
    EXPECT_NEAR(centre.x, 1000, 1e-6);
    EXPECT_NEAR(centre.y, 250, 1e-6);
}

TEST(ViewFit, PointsThatAreNotNumbersAreLeftOut) {
    PlanBox box;
    // One bad coordinate drops the whole point. If the good halves of the first and third points
    // counted, the minimum would be (5, 5) and not (10, 10).
    box.add(std::vector<Vec2>{{kNaN, 5}, {10, 10}, {5, kInf}, {110, 60}});
    EXPECT_EQ(box.min, (Vec2{10, 10}));
    EXPECT_EQ(box.max, (Vec2{110, 60}));
    PlanBox none;
    none.add(Vec2{kNaN, kNaN});
    // A box that was given only bad points still counts as empty, and fit gives no view for an
    // empty box.
    EXPECT_TRUE(none.empty);
}

TEST(ViewFit, ZoomStaysInRangeAndBadInputKeepsTheView) {
    // A one-point plan's extent is 1.1 mm: far above the largest zoom.
    PlanBox point;
    point.add(Vec2{40, 30});
    const auto v = fit(point, 1200, 900);
    ASSERT_TRUE(v);
    EXPECT_EQ(v->zoom, kMaxZoom);
    // Centring has to use the limited zoom. A pan worked out from the unlimited one would move the
    // point away from the middle of the canvas.
    const Vec2 c = plan_at(*v, {600, 450});
    EXPECT_NEAR(c.x, 40, 1e-9);
    EXPECT_NEAR(c.y, 30, 1e-9);

    // A plan far larger than the smallest zoom can show.
    PlanBox huge;
    huge.add(Vec2{-1e9, -1e9});
    huge.add(Vec2{1e9, 1e9});
    EXPECT_EQ(fit(huge, 800, 600)->zoom, kMinZoom);

    struct Case {
        const char *what;
        PlanBox box;
        float w, h;
    };
    // These boxes are filled by hand because add() leaves such points out; fit has to check the
    // box itself.
    PlanBox nan_box{.min = {kNaN, 0}, .max = {10, 10}, .empty = false};
    PlanBox inf_box{.min = {-kInf, 0}, .max = {10, 10}, .empty = false};
    const Case keep[] = {
        {"empty box", PlanBox{}, 800, 600},
        {"box not a number", nan_box, 800, 600},
        {"box infinite", inf_box, 800, 600},
        {"canvas not a number", point, std::numeric_limits<float>::quiet_NaN(), 600},
        {"no canvas", point, 0, 0},
    };
    // An empty result is how fit tells its caller to keep the current view.
    for (const Case &c : keep)
        EXPECT_FALSE(fit(c.box, c.w, c.h)) << c.what;
}

TEST(ViewZoom, WheelKeepsThePointerPointAndStopsAtTheLimits) {
    View v{.pan = {123.25, -40.5}, .zoom = 0.3f};
    const Vec2 pointer{317, 211};
    // Taken once, before both loops, so the checks measure the drift summed over all 400 steps and
    // not that of a single step.
    const Vec2 held = plan_at(v, pointer);
    for (double direction : {1.0, -1.0}) {
        for (int i = 0; i < 200; ++i) {
            v = zoom_about(v, pointer, wheel_factor(direction * 50, 1.0));
            const Vec2 now = plan_at(v, pointer);
            ASSERT_NEAR(now.x, held.x, 1e-6) << i;
            ASSERT_NEAR(now.y, held.y, 1e-6) << i;
        }
        // The second direction starts from the largest zoom, so the 200 steps down cross the whole
        // range. The comparison is exact: the zoom must land on the limit itself.
        EXPECT_EQ(v.zoom, direction > 0 ? kMaxZoom : kMinZoom);
    }
    // At a limit the view stays as it is, pan included.
    const View at_min = v;
    // Moving the pan by the asked factor of 0.5 while the zoom cannot follow would make the plan
    // slide under the pointer.
    const View again = zoom_about(at_min, pointer, 0.5);
    EXPECT_EQ(again.zoom, at_min.zoom);
    EXPECT_EQ(again.pan, at_min.pan);
}

TEST(ViewZoom, FactorsThatChangeNothing) {
    const View v{.pan = {10, 20}, .zoom = 2};
    // Factors within 0.0001 of 1 are treated as no change, while 1.0002 below does zoom. Zero,
    // negative and non-finite factors are refused.
    for (double f : {1.0, 1.0001, 0.9999, 0.0, -2.0, kNaN, kInf}) {
        const View out = zoom_about(v, {50, 50}, f);
        EXPECT_EQ(out.zoom, v.zoom) << f;
        EXPECT_EQ(out.pan, v.pan) << f;
    }
    EXPECT_NE(zoom_about(v, {50, 50}, 1.0002).zoom, v.zoom);
    // Without wheel movement the second argument is returned as it is; the wheel's own part grows
    // exponentially.
    EXPECT_DOUBLE_EQ(wheel_factor(0, 1.5), 1.5);
    EXPECT_DOUBLE_EQ(wheel_factor(100, 1), std::exp(0.15));
}

TEST(ViewZoom, CentringZoomsInToOnePointPerMm) {
    const View low = centred_on(View{.pan = {}, .zoom = 0.3f}, {500, 200}, 800, 600);
    EXPECT_EQ(low.zoom, 1.0f);
    // The zoom is raised from 0.3 to 1 first, then the pan follows from it: 500 − 400 / 1 = 100
    // and 200 − 300 / 1 = −100.
    EXPECT_EQ(low.pan, (Vec2{100, -100}));
    const View high = centred_on(View{.pan = {}, .zoom = 4}, {500, 200}, 800, 600);
    // A zoom already above 1 is kept; centring never zooms out here.
    EXPECT_EQ(high.zoom, 4.0f);
    EXPECT_EQ(plan_at(high, {400, 300}), (Vec2{500, 200}));
    // A point that is not a number keeps the view.
    EXPECT_EQ(centred_on(high, {kNaN, 0}, 800, 600).pan, high.pan);
}

TEST(ViewZoom, PercentShown) {
    struct Case {
        float zoom;
        long percent;
    };
    // A zoom of 0.3 is shown as 100 percent, and the rest are rounded to whole numbers: 0.375 /
    // 0.3 gives 125, 20 / 0.3 gives 6667 and 0.01 / 0.3 gives 3.
    for (const Case c : {Case{0.3f, 100}, Case{0.375f, 125}, Case{0.24f, 80}, Case{20, 6667},
                         Case{0.01f, 3}})
        EXPECT_EQ(zoom_percent(c.zoom), c.percent) << c.zoom;
}

} // namespace
} // namespace cv::gui::view
