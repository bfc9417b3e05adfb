// The module wizard, the free spot for new boards and the snaps of a dragged module.
#include <gtest/gtest.h>

#include <cmath>

#include "arm_fixtures.hpp"
#include "cv/edit/command.hpp"
#include "cv/edit/free_spot.hpp"
#include "module_fixtures.hpp"
#include "cv/edit/modules.hpp"
#include "cv/testing/track.hpp"

namespace cv::edit::modules {
namespace {

using test::module_board;
using test::module_record;
using test::plate;

// The kind decides what the sizes mean: s1 is the length of a straight or the radius of a curve,
// and s2 the curve's angle in degrees. For a corner they are its two sides.
ModuleWizard wizard(WizardKind kind, double s1, double s2 = 0, std::string a = "H0-B96", std::string b = "H0-B96") {
    ModuleWizard w;
    w.kind = kind;
    w.id = "w1";
    w.name = "Halt";
    w.profile_a = std::move(a);
    w.profile_b = std::move(b);
    w.size1 = s1;
    w.size2 = s2;
    return w;
}

TEST(ModuleWizard, Sizes) {
    struct Case {
        ModuleWizard w;
        std::size_t segments;
    } cases[] = {
        {wizard(WizardKind::straight, 2600), 2},
        {wizard(WizardKind::straight, 2601), 3},
        {wizard(WizardKind::curve, 2000, 45), 2},
        {wizard(WizardKind::corner, 2600, 900), 1},
        {wizard(WizardKind::straight, std::nan("")), 1},
    };
    // 2600 mm makes two boards of 1300 mm, and one millimetre more calls for a third. The curve's
    // arc of about 1571 mm takes two. A length that is not a number still gives one board.
    for (const Case &c : cases)
        EXPECT_EQ(wizard_segments(c.w), c.segments) << c.w.size1;
    // The arc at the curve's radius: 2000 × 45 × π / 180 = 1570.8 mm.
    EXPECT_NEAR(wizard_track_length(wizard(WizardKind::curve, 2000, 45)), 1570.8, 0.05);
    // Outlines without points have no box at all, which is not the same as an empty box at the
    // origin.
    EXPECT_FALSE(outline_bounds({{}, {}}));

    std::string slug;
    // The two bytes of the umlaut pass through whole; the space and the slash become hyphens here,
    // while keep_alphanumeric drops them and the hyphen too.
    slug_chars("\xC3\x9C-Bahn 2/3", slug);
    EXPECT_EQ(slug, "\xC3\x9C-Bahn-2-3");
    // The literal is split because a hex escape takes in all hex digits that follow: the B and a
    // of Bahn would become part of \x9C.
    EXPECT_EQ(keep_alphanumeric("\xC3\x9C-Bahn 2/3"), "\xC3\x9C"
                                                      "Bahn23");
}

TEST(ModuleWizard, StraightCurveAndCorner) {
    WizardModule s = build_wizard_module(wizard(WizardKind::straight, 2600), {0, 0});
    ASSERT_EQ(s.boards.size(), 2u);
    const auto box = outline_bounds({s.boards[0].outline});
    EXPECT_DOUBLE_EQ(box->max.x - box->min.x, 1300);
    EXPECT_DOUBLE_EQ(box->max.y - box->min.y, 500);
    EXPECT_EQ(s.boards[0].name, "Halt 1");
    EXPECT_EQ(s.boards[1].module, "w1");
    EXPECT_EQ(s.module.standard, "H0-B96");
    EXPECT_EQ(s.module.rail_height_mm, 1300);
    // The point given to the wizard is the module's middle, so 2600 mm reaches from -1300 to 1300.
    EXPECT_EQ(s.module.plates[0].a, (Vec2{-1300, 250}));
    EXPECT_EQ(s.module.plates[0].b, (Vec2{-1300, -250}));
    // Equal ends put the profile into the module's standard and leave the plate's own empty. With
    // different ends, as below, the plate names its profile.
    EXPECT_EQ(s.module.plates[0].profile, "");

    WizardModule mixed = build_wizard_module(wizard(WizardKind::straight, 1000, 0, "H0-B96", "H0-2B00"), {0, 0});
    EXPECT_EQ(mixed.module.standard, "FREMO H0");
    EXPECT_EQ(mixed.module.plates[1].profile, "H0-2B00");
    const auto body = outline_bounds({mixed.boards[0].outline});
    EXPECT_DOUBLE_EQ(body->max.y - body->min.y, 546);

    ModuleWizard curve = wizard(WizardKind::curve, 2000, 45, "", "");
    // A count of 1 overrides the two boards the length would give; 0 hands the choice back to the
    // wizard.
    curve.segments = 1;
    WizardModule c = build_wizard_module(curve, {0, 0});
    ASSERT_EQ(c.boards.size(), 1u);
    EXPECT_EQ(c.boards[0].outline.size(), 5u) << "three outer corners, two inner";
    // From the middle of plate A to the middle of plate B, which is the chord of the curve: 2000 ×
    // sin 45° = 1414.2 along and 2000 × (1 − cos 45°) = 585.8 across.
    const Vec2 along = (c.module.plates[1].a + c.module.plates[1].b) * 0.5 -
                       (c.module.plates[0].a + c.module.plates[0].b) * 0.5;
    EXPECT_NEAR(along.x, 1414.2, 0.05);
    EXPECT_NEAR(along.y, 585.8, 0.05);
    curve.segments = 0;
    WizardModule c2 = build_wizard_module(curve, {0, 0});
    ASSERT_EQ(c2.boards.size(), 2u);
    EXPECT_EQ(c2.boards[0].outline.size(), 4u);

    ModuleWizard corner = wizard(WizardKind::corner, 1000, 800, "", "");
    corner.flag = true;
    WizardModule k = build_wizard_module(corner, {500, 400});
    EXPECT_EQ(k.module.plates[0].a, (Vec2{0, 800}));
    EXPECT_EQ(k.module.plates[0].b, (Vec2{0, 0}));
    EXPECT_EQ(k.module.plates[1].b, (Vec2{1000, 0}));
    // A lone board takes the module's name without a number.
    EXPECT_EQ(k.boards[0].name, "Halt");

    ModuleWizard ends = wizard(WizardKind::ends_only, 1000, 0, "", "");
    WizardModule e = build_wizard_module(ends, {500, 0});
    // The vectors are compared point by point, so the starting corner and the direction round the
    // board count as well as the shape.
    EXPECT_EQ(e.boards[0].outline, (std::vector<Vec2>{{0, 250}, {0, -250}, {1000, -250}, {1000, 250}}));
}

TEST(ModuleWizard, TheNewModuleCommandFindsItsPlates) {
    Layout l;
    EditCommand c = new_module_command(wizard(WizardKind::straight, 2600), {0, 0});
    auto out = test::run(l, c);
    ASSERT_TRUE(out.ok()) << out.error();
    EXPECT_EQ(out->label, "New module Halt");
    ASSERT_EQ(l.modules.size(), 1u);
    EXPECT_EQ(l.boards.size(), 2u);
    // The wizard's plates stay on their sides; the boards meet at a joint.
    ASSERT_EQ(l.modules[0].plates.size(), 3u);
    EXPECT_EQ(l.modules[0].plates[0].name, "A");
    EXPECT_EQ(l.modules[0].plates[1].name, "B");
    EXPECT_EQ(l.modules[0].plates[2].name, "J1");
}

TEST(ModulePlacement, FreeSpot) {
    Layout l;
    EXPECT_EQ(free_spot(l, 1000, 500, {3, 4}), (Vec2{3, 4}));
    l.boards = {module_board("", -500, -500, 500, 500)};
    // Ring points 250 mm apart; the nearest whose box, 100 mm wider each way, clears the board.
    const Vec2 p = free_spot(l, 500, 500, {0, 0});
    // Half the board, half the box and the margin make 500 + 250 + 100 = 850 mm, so 750 is too
    // near and 1000 clears. Other sides are equally near, so this also pins the order in which
    // points are tried.
    EXPECT_EQ(p, (Vec2{-1000, 0}));
    // Nothing within the rings: beyond everything to the right.
    EXPECT_EQ(free_spot(l, 1e9, 1e9, {0, 0}).y, 0);
}

TEST(ModulePlacement, FreeSpotOffTrackCountsTrackAlone) {
    Layout l;
    l.boards = {module_board("", -500, -500, 500, 500)};
    // The board is no obstacle for what is laid on it.
    EXPECT_EQ(free_spot_off_track(l, 200, 10, 50, {0, 0}), (Vec2{0, 0}));
    // The track runs through the wanted spot along y = 0. Half the box and the clearance make 5 +
    // 50 = 55 mm, so one step of 100 mm across is enough, while one along the line stays on it.
    const Node a{"a", Vec3{-300, 0, 0}}, b{"b", Vec3{300, 0, 0}};
    l.nodes = {a, b};
    l.edges = {cv::test::straight("t1", a, b, 1)};
    // A 200 × 10 mm box 50 mm clear of the line: the nearest ring point
    // (100 mm steps) off it, first in ring order.
    EXPECT_EQ(free_spot_off_track(l, 200, 10, 50, {0, 0}), (Vec2{0, -100}));
    // Clear of the track already: where it was wanted.
    EXPECT_EQ(free_spot_off_track(l, 200, 10, 50, {0, 200}), (Vec2{0, 200}));
}

TEST(ModulePlacement, SnapPlateToPlateAndEdgeToEdge) {
    Layout l;
    l.boards = {module_board("m1", 0, -250, 1000, 250), module_board("m2", 1010, -250, 2010, 250)};
    l.modules = {module_record("m1", "H0-B96"), module_record("m2", "H0-B96")};
    l.modules[0].plates = {plate("A", {1000, -250}, {1000, 250})};
    // Plate B runs the opposite way to plate A, which is how two plates face each other.
    l.modules[1].plates = {plate("B", {1010, 250}, {1010, -250})};
    auto snap = snap_module_plates(l, "m2", {-8, 1}, 20, {});
    ASSERT_TRUE(snap);
    EXPECT_DOUBLE_EQ(snap->rotate_deg, 0);
    EXPECT_EQ(snap->about, (Vec2{1010, 0}));
    // The shift counts from where the module is stored and not from where the drag has it: the gap
    // is 10 mm, of which the drag covered 8.
    EXPECT_EQ(snap->shift, (Vec2{-10, 0}));
    EXPECT_FALSE(snap_module_plates(l, "m2", {-8, 1}, 20, {"m1"})) << "dragged together";
    // The dragged plate is √(2² + 1²) ≈ 2.2 mm from its partner, within a reach of 20 but not of
    // 1.
    EXPECT_FALSE(snap_module_plates(l, "m2", {-8, 1}, 1, {}));

    auto edge = snap_module_edges(l, "m2", {-8, 3}, 5, {});
    ASSERT_TRUE(edge);
    EXPECT_DOUBLE_EQ(edge->rotate_deg, 0);
    EXPECT_NEAR(edge->shift.x, -10, 1e-9);
    EXPECT_NEAR(edge->shift.y, 0, 1e-9) << "slid flush with the ends";

    // A plate turned 15° does not face.
    l.modules[1].plates = {plate("B", {1010 + 250 * std::sin(0.2618), 250 * std::cos(0.2618)},
                                 {1010 - 250 * std::sin(0.2618), -250 * std::cos(0.2618)})};
    // The turned plate's middle is still at (1010, 0), so the distance is as before and the angle
    // alone rules it out.
    EXPECT_FALSE(snap_module_plates(l, "m2", {-8, 1}, 20, {}));
}

} // namespace
} // namespace cv::edit::modules
