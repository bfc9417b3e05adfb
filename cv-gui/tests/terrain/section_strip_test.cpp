// The section strip's decisions: its target, the held points of each kind
// of line, the cut along it, and edited points written back as one step.

#include <cmath>
#include <functional>
#include <limits>

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include "app/canvas/tools/canvas_input.hpp"
#include "app/terrain/section_strip.hpp"
#include "app/terrain/terrain_tool.hpp"
#include "cv/layout/terrain/portals.hpp"
#include "cv/i18n/lookup.hpp"
#include "cv/i18n/numbers.hpp"
#include "harness/driver.hpp"
#include "cv/testing/track.hpp"
#include "plan_app.hpp"

namespace cv::gui::test {
namespace {

// The perimeter is 1000 mm, so the corners lie at 0, 300, 500 and 800 mm along the edge. Many
// expected distances below rest on these numbers.
Board board_300_by_200() {
    Board b = Board::rectangle("Base", 300, 200);
    b.z_mm = 80;
    return b;
}

// Keeps the distances alone, so that a test can compare places and heights separately.
std::vector<double> ats(const std::vector<ProfilePoint> &pts) {
    std::vector<double> out;
    for (const ProfilePoint &p : pts)
        out.push_back(p.at_mm);
    return out;
}

// Without heights the line holds no point.
cv::Profile straight_profile(Vec2 a, Vec2 b, std::vector<ProfilePoint> heights = {}) {
    cv::Profile p;
    p.points = {a, b};
    p.heights = std::move(heights);
    return p;
}

Layout with_profiles(std::vector<cv::Profile> profiles) {
    Layout l;
    Terrain t;
    t.profiles = std::move(profiles);
    l.terrain = std::move(t);
    return l;
}

TEST(StripCorners, CornerPointsAndTheProfileOfThreePointsPerSide) {
    Board b = board_300_by_200();
    // The closing corner is not repeated at 1000 mm: four corners give four points.
    EXPECT_EQ(ats(corner_heights(b)), (std::vector<double>{0, 300, 500, 800}));
    for (const ProfilePoint &p : corner_heights(b))
        EXPECT_EQ(p.height_mm, 80);
    // The list may be shorter than the number of corners, and an entry without a value falls back
    // to the board's own 80 mm.
    b.edge_z_mm = {std::nullopt, 110};
    EXPECT_EQ(corner_heights(b)[1].height_mm, 110);

    b.free_sides = {1, 7}; // 7 is no side of four corners
    const CornerProfile cp = corner_profile(b);
    // Each of the four sides gives its starting corner and two points at its thirds, so 4 × 3 =
    // 12.
    ASSERT_EQ(cp.points.size(), 12u);
    EXPECT_EQ(ats(cp.points)[1], 100);
    EXPECT_EQ(ats(cp.points)[2], 200);
    EXPECT_DOUBLE_EQ(cp.points[1].height_mm, 80 + 30.0 / 3); // a third of the way up to 110
    EXPECT_EQ(cp.free_spans, (std::vector<std::array<double, 2>>{{300, 500}}));
}

// A dragged point is rounded to 0.5 mm and then kept 1 mm away from its neighbours. For example,
// 30.26 becomes 30.5, and point 3 dragged to 60 stops at 53 - 1 = 52.
TEST(StripDrag, StaysBetweenItsNeighboursAndKeepsItsPlaceWithoutRoom) {
    const std::vector<ProfilePoint> pts{{0, 0}, {10, 0}, {50, 0}, {51.5, 0}, {53, 0}};
    struct Case {
        std::size_t index;
        double pointer, want;
        bool edge;
    } cases[] = {
        {0, -20, 0, false},    // not below the line's start
        {0, 9.7, 9, false},    // not within 1 mm of the next
        {1, 30.26, 30.5, false}, // rounded to 0.5 mm
        {3, 60, 52, false},    // up to 1 mm before the next
        {4, 900, 100, false},  // the last point up to the end
        {1, 70, 70, true},     // on a board edge the neighbours do not bound it
    };
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(drag_distance(pts, c.index, c.pointer, 0, 100, 100, c.edge), c.want)
            << "point " << c.index << " to " << c.pointer;
    // Neighbours 1.5 mm apart leave no room: the point moves up and down only.
    const std::vector<ProfilePoint> tight{{10, 0}, {10.7, 0}, {11.5, 0}};
    // The bounds would be 10 + 1 = 11 and 11.5 - 1 = 10.5, which cross. The point then keeps its
    // exact old place, not even rounded to 0.5 mm.
    EXPECT_DOUBLE_EQ(drag_distance(tight, 1, 40, 0, 100, 100, false), 10.7);
    // A pointer position that is not a number leaves the point at its 10 mm.
    EXPECT_DOUBLE_EQ(drag_distance(pts, 1, std::numeric_limits<double>::quiet_NaN(), 0, 100, 100, false), 10);
}

TEST(StripTunnel, WarnsWhereTheGroundDoesNotCoverThePortal) {
    // Rail base 20, portal 91, no frames: the tunnel needs ground at 111.
    struct Case {
        double ground;
        std::optional<double> lack;
    } cases[] = {{100, 11}, {110.6, std::nullopt}, {110.4, 0.6}};
    // The lack is 111 less the ground: 11 mm at 100. The 0.4 mm missing at 110.6 is too little for
    // a warning, the 0.6 mm at 110.4 is enough.
    for (const Case &c : cases) {
        // The crossing at 3 mm falls between two samples, so the ground there has to come from
        // both neighbours.
        const std::vector<SectionSample> ground{{0, c.ground}, {2, c.ground}, {4, c.ground}};
        const std::optional<double> lack = tunnel_shortfall(ground, 3, 20 + 91);
        // Checked before the values are compared, as reading an empty optional is undefined.
        ASSERT_EQ(lack.has_value(), c.lack.has_value()) << c.ground;
        if (lack) {
            EXPECT_NEAR(*lack, *c.lack, 1e-9);
        }
    }
    EXPECT_EQ(i18n::tr("strip-too-low", {{"mm", i18n::fmt_decimal(11, 0)}}), "11 mm too low");
    // A hole beside the crossing gives no warning.
    EXPECT_FALSE(tunnel_shortfall({{0, 50}, {2, std::nullopt}}, 1, 111));
}

TEST(StripHold, GroundHeldEveryTwoHundredMillimetresLeavingHolesOut) {
    // The ground rises by 1 mm in every 100 mm and carries 0.2 mm extra, so that the rounding of
    // the held heights shows.
    std::vector<SectionSample> ground;
    for (int d = 0; d <= 1000; d += 2)
        ground.push_back({double(d), 30 + d * 0.01 + 0.2});
    EXPECT_EQ(ats(hold_points(ground, 1000)), (std::vector<double>{0, 200, 400, 600, 800, 1000}));
    EXPECT_EQ(hold_points(ground, 1000)[1].height_mm, 32); // 32.2 to 0.5 mm
    // A line shorter than the spacing still gets both of its ends.
    EXPECT_EQ(ats(hold_points(ground, 150)), (std::vector<double>{0, 150}));
    // Samples from 352 to 448 mm lose their height. The point due at 400 is dropped and not moved
    // to the rim of the hole, so the next one stays at 600.
    for (SectionSample &s : ground)
        if (s.at_mm > 350 && s.at_mm < 450)
            s.height_mm.reset();
    EXPECT_EQ(ats(hold_points(ground, 1000)), (std::vector<double>{0, 200, 600, 800, 1000}));
}

// A sample is kept when it lies at least 100 mm beyond the last one kept. From 0 that skips 50 and
// takes 120; 180 is only 60 mm further on, and 260 is taken. The last sample has a looser rule: 15
// mm beyond is enough, 5 mm is not.
TEST(StripFromTrack, ThinsToEveryHundredMillimetresAndKeepsAFarLastSample) {
    auto samples = [](std::vector<double> at) {
        std::vector<ProfilePoint> out;
        for (double d : at)
            out.push_back(ProfilePoint{d, 40 + d / 100 + 0.2});
        return out;
    };
    struct Case {
        std::vector<double> at, want;
    } cases[] = {
        {{0, 50, 120, 180, 260, 265}, {0, 120, 260}}, // the last only 5 mm on
        {{0, 50, 120, 180, 260, 275}, {0, 120, 260, 275}},
        {{0, 100, 200}, {0, 100, 200}}, // exactly 100 mm beyond is kept
        {{30}, {30}},
        {{}, {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ats(track_beside_points(samples(c.at))), c.want) << c.at.size();
    // At 120 mm the height is 40 + 1.2 + 0.2 = 41.4, which rounds up to 41.5.
    const std::vector<ProfilePoint> held = track_beside_points(samples({0, 120}));
    EXPECT_EQ(held[0].height_mm, 40); // 40.2 to 0.5 mm
    EXPECT_EQ(held[1].height_mm, 41.5); // 41.4
    // A sample without a number is passed over, also as the last one.
    EXPECT_EQ(ats(track_beside_points({{0, 10}, {150, std::nan("")}, {300, 12}, {320, INFINITY}})),
              (std::vector<double>{0, 300}));
}

TEST(StripConflicts, EachSideOfACrossingNamesTheOther) {
    // The lines cross at (50, 50), in the middle of both, where they ask for 40 and 41.6 mm.
    Layout l = with_profiles({straight_profile({0, 50}, {100, 50}, {{0, 40}, {100, 40}}),
                              straight_profile({50, 0}, {50, 100}, {{0, 41.6}, {100, 41.6}})});
    // The index passed in counts from 0, the number in the text from 1. Heights are shown in whole
    // millimetres, so 41.6 reads as 42.
    EXPECT_EQ(profile_conflict_texts(*l.terrain, 0),
              (std::vector<std::string>{"Crosses profile 2 at 40 mm, that one wants 42 mm"}));
    EXPECT_EQ(profile_conflict_texts(*l.terrain, 1),
              (std::vector<std::string>{"Crosses profile 1 at 42 mm, that one wants 40 mm"}));
    // Now the two heights differ by 0.8 mm, which is too little to report.
    l.terrain->profiles[1].heights = {{0, 40.8}, {100, 40.8}};
    EXPECT_TRUE(profile_conflict_texts(*l.terrain, 0).empty());
}

TEST(StripTexts, LocksAndTypedLengths) {
    const std::pair<FixedPointKind, std::string> locks[] = {
        {FixedPointKind::track, "track"},     {FixedPointKind::wall, "wall"},
        {FixedPointKind::water, "water"},     {FixedPointKind::square, "square"},
        {FixedPointKind::contour, "plateau"}, {FixedPointKind::board_edge, "board edge"},
    };
    // lock_text_key gives a message key, and only the lookup turns it into words; a contour reads
    // as a plateau.
    for (const auto &[kind, text] : locks)
        EXPECT_EQ(i18n::tr(lock_text_key(kind)), text);
    // A typed unit is converted, and the result is in millimetres.
    EXPECT_EQ(parse_strip_length("6 cm"), 60);
    // Text that gives no finite number yields no value, so neither an infinity nor a NaN can get
    // into a length.
    for (const char *bad : {"nan", "inf", "1/0", "-inf", "abc"})
        EXPECT_FALSE(parse_strip_length(bad)) << bad;
}

// strip_snaps turns what the line crosses into stretches with a height, and snap_strip_height
// picks one of them for a dragged point. The two halves are checked apart, the second with
// stretches made by hand.
TEST(StripSnap, HeightsSnapToWhatTheLineCrossesWithinReach) {
    SectionView v;
    v.portal_height = 91;
    v.shell_mm = 8;
    // An open track offers its own height 25 mm to either side: 100 gives 75 to 125 at 20. Over
    // the tunnel the portal's height is added, 30 + 91 = 121. The bridge offers nothing.
    v.base.tracks = {{100, 20, 25, 0, TrackSampleKind::open},
                     {300, 30, 25, 1, TrackSampleKind::tunnel},
                     {500, 40, 25, 2, TrackSampleKind::bridge}};
    // A wall offers two heights, 60 and then 10, each within 5 mm of the crossing at 700.
    v.base.walls = {{700, 10, 60, 0}};
    v.base.roads = {{800, 840, 15, 0}, {900, 940, 16, 1}};
    v.track_beside = {{950, 33}};
    using S = std::vector<StripSnap>;
    EXPECT_EQ(strip_snaps(v, ProfileLine{0}, false),
              (S{{75, 125, 20}, {275, 325, 121}, {695, 705, 60}, {695, 705, 10}, {800, 840, 15},
                 {900, 940, 16}}));
    // With the flag set, the shell's 8 mm come on top of the 121.
    EXPECT_EQ(strip_snaps(v, ProfileLine{0}, true)[1].height_mm, 129); // the shell above the tunnel
    // The track beside is offered to the wall line, 5 mm to either side of 950 and after the other
    // snaps; the profile line above did not get it.
    const S wall = strip_snaps(v, WallLine{0}, false);
    EXPECT_EQ(wall.back(), (StripSnap{945, 955, 33}));
    // Road 1 leaves its own stretch out, so the list ends with road 0. Otherwise a road's point
    // would snap to the height it already has.
    EXPECT_EQ(strip_snaps(v, RoadLine{1}, false).back(), (StripSnap{800, 840, 15})); // not itself

    // In the cases below a stretch reaches 3 mm past its ends and a height attracts within 1.5 mm.
    // At 2 mm, 21.4 is 1.4 from 20 but 1.6 from 23, so it takes 20; the 22 starts at 8 and is out
    // of reach there.
    const S snaps{{0, 10, 20}, {0, 10, 23}, {8, 15, 22}};
    struct Case {
        double at, h, want;
    } cases[] = {
        {2, 21.4, 20},    // the only one near enough
        {2, 22.2, 23},    // the nearer of two
        {12, 21.8, 22},   // the third, by its own stretch
        {17, 21.8, 22},   // 17 is within the 3 mm reach of its end
        {19, 21.7, 21.5}, // nothing in reach: rounded to 0.5 mm
        {2, 30.26, 30.5}, // nothing near in height
    };
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(snap_strip_height(snaps, c.at, c.h, 3, 1.5), c.want) << c.at << " " << c.h;
    // 21 is 1 mm from both heights, so the order of the list decides.
    EXPECT_DOUBLE_EQ(snap_strip_height(S{{0, 10, 20}, {0, 10, 22}}, 5, 21, 0, 2), 20); // a tie: the first
}

TEST(StripStretches, WrappedCutAndTheWholeFreeEdge) {
    Board b = board_300_by_200(); // perimeter 1000
    // The second span runs past the end of the edge and the third starts before 0. Both are split
    // at the seam: 900 to 1100 becomes 900 to 1000 and 0 to 100.
    b.free_spans = {{100, 200}, {900, 1100}, {-50, 20}};
    using Spans = std::vector<std::array<double, 2>>;
    // The pieces keep the order of their spans and are not merged, although 900 to 1000 contains
    // 950 to 1000.
    EXPECT_EQ(free_stretches(b, 1000), (Spans{{100, 200}, {900, 1000}, {0, 100}, {950, 1000}, {0, 20}}));
    b.free_spans.clear();
    // The flag frees the whole edge even with no spans listed.
    b.free_edge = true;
    EXPECT_EQ(free_stretches(b, 1000), (Spans{{0, 1000}}));
    // Picking 500–800 over a free 0–1000.
    EXPECT_EQ(cut_stretch({{0, 1000}}, 500, 800), (Spans{{0, 500}, {800, 1000}}));
    // A stretch cut exactly at its own ends vanishes without leaving pieces of zero length, and
    // the stretch beyond it is untouched.
    EXPECT_EQ(cut_stretch({{0, 1000}, {1200, 1300}}, 0, 1000), (Spans{{1200, 1300}}));
    // The cut from 500 to 800 does not meet this stretch, which comes back as it was.
    EXPECT_EQ(cut_stretch({{0, 400}}, 500, 800), (Spans{{0, 400}}));
}

TEST(StripAtField, ASideOfTheEdgeAndItsCorners) {
    SectionView v;
    v.length = 1000;
    // On a closed line the distances 0 and 1000 are the same corner, so the last side can show it
    // as its end.
    v.closed = true;
    v.marks = {0, 300, 500, 800};
    struct Case {
        StripTarget target;
        double at;
        AtField want;
    } cases[] = {
        {BoardEdge{0, 1}, 400, {300, 500, 400, true}},
        {BoardEdge{0, 1}, 300, {300, 500, 300, false}},  // a corner moves up and down only
        {BoardEdge{0, 3}, 0, {800, 1000, 1000, false}},  // corner 1 at the end of the last side
        {BoardEdge{0, 3}, 900, {800, 1000, 900, true}},
        {ProfileLine{0}, 300, {0, 1000, 300, true}},     // marks bind only board corners
    };
    for (const Case &c : cases) {
        // A board edge narrows the field to the side named by the target, such as 300 to 500 for
        // side 1, while a profile gets its full length.
        const AtField f = at_field(c.target, v, c.at);
        EXPECT_EQ(f.start, c.want.start);
        EXPECT_EQ(f.end, c.want.end);
        EXPECT_EQ(f.at, c.want.at);
        EXPECT_EQ(f.movable, c.want.movable) << c.at;
    }
}

class Strip : public PlanAppTest {};

TEST_F(Strip, SectionSamplesAndItsCache) {
    App &a = with(with_profiles({straight_profile({0, 0}, {100, 0}),
                                 straight_profile({0, 100}, {30000, 100})}));
    const std::optional<SectionView> short_line =
        ground::section_view(a.terrain_state(), a, ProfileLine{0});
    ASSERT_TRUE(short_line);
    // samples counts the intervals between the points, hence the 1 added: 100 mm in steps of 2 mm
    // are 50 intervals and 51 points.
    EXPECT_EQ(short_line->samples + 1, 51u); // every 2 mm
    const std::optional<SectionView> long_line =
        ground::section_view(a.terrain_state(), a, ProfileLine{1});
    ASSERT_TRUE(long_line);
    // The step grows with the line: 30000 mm in steps of 20 mm are 1500 intervals, where steps of
    // 2 mm would need 15000.
    EXPECT_EQ(long_line->samples + 1, 1501u); // every 20 mm
    // There are two profiles, so index 2 gives no view.
    EXPECT_FALSE(ground::section_view(a.terrain_state(), a, ProfileLine{2}));
    // The cache holds the last target until any edit.
    ASSERT_TRUE(a.strip.cache);
    EXPECT_EQ(a.strip.cache->target, StripTarget{ProfileLine{1}});
    a.strip.cache->view.length = -1; // marks the cached copy
    // The impossible length comes back, which proves that the view was taken from the cache and
    // not computed again.
    EXPECT_EQ(ground::section_view(a.terrain_state(), a, ProfileLine{1})->length, -1);
    // The board does not touch the profile, but the cache must still be dropped: an edit anywhere
    // can change the ground along the line.
    ASSERT_TRUE(a.apply(edit::EditCommand(edit::AddBoard{board_300_by_200()})).ok());
    EXPECT_EQ(ground::section_view(a.terrain_state(), a, ProfileLine{1})->length, 30000);
}

TEST_F(Strip, TargetFollowsTheSelectionAndIsDroppedWhenGone) {
    Layout l = with_profiles({straight_profile({0, 0}, {100, 0})});
    l.boards.push_back(board_300_by_200());
    // One point makes no line, so this road exists in the layout but cannot be shown in the strip.
    Road one_point;
    one_point.points = {{5, 5}};
    l.terrain->roads.push_back(one_point);
    App &a = with(std::move(l));
    a.strip_profile = 0;
    ground::sync_strip_target(a.terrain_state(), a.layout());
    EXPECT_EQ(a.strip.target, std::optional<StripTarget>(ProfileLine{0}));
    // A board edge chosen otherwise stays while the selection stays.
    a.strip.set_target(BoardEdge{0, 2});
    // The selected profile has not changed since the last call, so it does not take the strip back
    // from the edge.
    ground::sync_strip_target(a.terrain_state(), a.layout());
    EXPECT_EQ(a.strip.target, std::optional<StripTarget>(BoardEdge{0, 2}));
    a.strip.set_target(RoadLine{0});
    ground::sync_strip_target(a.terrain_state(), a.layout());
    EXPECT_FALSE(a.strip.target); // a road of one point
    a.strip.set_target(ProfileLine{0});
    // Set by hand to see whether set_target clears it.
    a.strip.point_selected = true;
    a.strip.set_target(ProfileLine{0}); // the same target clears nothing
    EXPECT_TRUE(a.strip.point_selected);
    Terrain t = *a.layout().terrain;
    t.profiles.clear();
    edit::SetTerrain c;
    // SetTerrain derives from Terrain, so the edited copy is assigned to its base part.
    static_cast<Terrain &>(c) = t;
    ASSERT_TRUE(a.apply(edit::EditCommand(std::move(c))).ok());
    // The target still says profile 0, but there is none left; the sync has to drop it before
    // anything reads that index.
    ground::sync_strip_target(a.terrain_state(), a.layout());
    EXPECT_FALSE(a.strip.target);
}

TEST_F(Strip, EditClickNearABoardEdgeShowsThatSideAndElsewhereClears) {
    Layout l = with_profiles({straight_profile({0, 0}, {100, 0})});
    l.boards.push_back(board_300_by_200());
    App &a = with(std::move(l));
    a.view = View{{0, 0}, 2.0f}; // 8 points are 4 mm
    a.canvas_rect = ScreenRect{0, 0, 1400, 800};
    a.tool = Tool::Terrain;
    ground::choose_terrain_tool(a.terrain_state(), TerrainTool::Edit);
    a.strip_profile = 0;
    ground::sync_strip_target(a.terrain_state(), a.layout());
    auto click = [&](Vec2 plan, bool alt = false) {
        CanvasInput in;
        // The pan is zero and the zoom 2, so doubling the plan position gives the screen position.
        in.pointer = in.press = plan * 2.0;
        in.hovered = in.clicked = true;
        in.clicks = 1;
        in.alt = alt;
        return ground::terrain_pointer(a.terrain_state(), a, in);
    };
    // The result tells whether the click was used up; here it is left for others and the target
    // stays.
    EXPECT_FALSE(click({300 + 3.5, 100}, true)); // Alt is removal, not picking
    EXPECT_EQ(a.strip.target, std::optional<StripTarget>(ProfileLine{0}));
    a.strip.point_selected = true;
    // Side 1 runs along x = 300, and 3.5 mm is within the 4 mm reach. The new target also drops
    // the picked point, whose index belonged to the profile.
    EXPECT_TRUE(click({300 + 3.5, 100})); // the right side, 3.5 mm outside
    EXPECT_EQ(a.strip.target, std::optional<StripTarget>(BoardEdge{0, 1}));
    EXPECT_FALSE(a.strip.point_selected);
    ground::sync_strip_target(a.terrain_state(),
                              a.layout()); // the unchanged selection keeps the edge
    EXPECT_EQ(a.strip.target, std::optional<StripTarget>(BoardEdge{0, 1}));
    // The reach counts inside the board as well: 3 mm in from side 2 along y = 200.
    EXPECT_TRUE(click({150, 200 - 3}));
    EXPECT_EQ(a.strip.target, std::optional<StripTarget>(BoardEdge{0, 2}));
    // The click clears the target but still reports that it was not used.
    EXPECT_FALSE(click({150, 100})); // inside, 100 mm from every side
    EXPECT_FALSE(a.strip.target);
}

TEST_F(Strip, WallSidesEdgeGroundAndFramesFollowTheGround) {
    // The two profiles hold heights 70 mm apart only 50 mm from each other, so the ground slopes
    // between them and a height read at the wrong place would differ.
    Layout l = with_profiles({straight_profile({20, 100}, {280, 100}, {{0, 150}, {260, 150}}),
                              straight_profile({20, 150}, {280, 150}, {{0, 80}, {260, 80}})});
    l.terrain->profiles[0].frame = true;
    Wall w;
    // The wall is 300 mm long and leaves the board at x = 300, halfway along.
    w.points = {{150, 60}, {450, 60}}; // half over the board
    w.high_mm = 120;
    l.terrain->walls.push_back(w);
    l.boards.push_back(board_300_by_200());
    App &a = with(std::move(l));
    ASSERT_TRUE(ground::ground_field(a.terrain_caches(), a));

    const std::optional<SectionView> wall = ground::section_view(a.terrain_state(), a, WallLine{0});
    ASSERT_TRUE(wall);
    // There is one pair of side heights for each sample point, both ends included.
    ASSERT_EQ(wall->wall_sides.size(), wall->samples + 1);
    // The first sample stands over the board at x = 150, the last at x = 450 where there is no
    // ground, so both of its sides are empty.
    const WallSides &on = wall->wall_sides.front(), &off = wall->wall_sides.back();
    EXPECT_EQ(on.at_mm, 0);
    ASSERT_TRUE(on.a && on.b);
    EXPECT_EQ(wall->wall_foot.front().height_mm, *on.b); // the foot falls back to side b
    EXPECT_NEAR(off.at_mm, 300, 1e-9);
    EXPECT_FALSE(off.a || off.b);
    // The ground inside belongs to board edges and the frames to profiles; a wall's view leaves
    // both empty.
    EXPECT_TRUE(wall->ground_inside.empty() && wall->frames.empty());

    const std::optional<SectionView> edge =
        ground::section_view(a.terrain_state(), a, BoardEdge{0, 0});
    ASSERT_TRUE(edge);
    ASSERT_EQ(edge->ground_inside.size(), edge->edge_line.size());
    const HeightField &ground = *ground::ground_field(a.terrain_caches(), a);
    for (const GroundInside &g : edge->ground_inside)
        if (g.at_mm < 300) { // the first side, along y = 0: inside is +y
            // The comparison point lies 40 mm in from the side. Along y = 0 the distance on the
            // edge equals x, so the point is (at, 40).
            const std::optional<double> want = ground.height_at({g.at_mm, 40});
            // A hole in the ground must also be a hole in the view, so presence is compared before
            // the height.
            ASSERT_EQ(g.height_mm.has_value(), want.has_value()) << g.at_mm;
            if (want) {
                EXPECT_NEAR(*g.height_mm, *want, 1e-6) << g.at_mm;
            }
        }
    EXPECT_TRUE(edge->wall_sides.empty());

    const std::optional<SectionView> framed =
        ground::section_view(a.terrain_state(), a, ProfileLine{0});
    ASSERT_TRUE(framed);
    ASSERT_FALSE(framed->frames.empty());
    // The frames shown are those of the profile the view was asked for.
    for (const edit::TerrainFrame &f : framed->frames)
        EXPECT_EQ(f.profile_index, 0u);
    EXPECT_TRUE(ground::section_view(a.terrain_state(), a, ProfileLine{1})
                    ->frames.empty()); // not built as a frame
}

TEST_F(Strip, FirstEdgeEditTurnsTheCornersIntoAnEdgeProfile) {
    Layout l;
    Board b = board_300_by_200();
    // The board is described the older way round, by corner heights and a free side, so that the
    // commit has something to convert.
    b.free_sides = {1};
    b.edge_z_mm = {80, 80, 80, 80};
    l.boards.push_back(b);
    App &a = with(std::move(l));
    const std::size_t steps = a.session.undo_steps();
    // The board has no edge profile yet, so the four corners stand in for it and the flag says so.
    const auto [shown, from_corners] =
        ground::strip_points(a.terrain_state(), a.layout(), StripKind::Edge, 0, false);
    EXPECT_TRUE(from_corners);
    EXPECT_EQ(shown.size(), 4u);
    // The points handed over are the twelve of the full edge profile, not the four shown; point 1
    // is the one at 100 mm.
    std::vector<ProfilePoint> edited = corner_profile(a.layout().boards[0]).points;
    edited[1].height_mm = 95;
    ground::commit_strip_points(a.terrain_state(), a, StripKind::Edge, 0, false, edited,
                                i18n::tr("strip-set"));
    const Board &now = a.layout().boards[0];
    EXPECT_EQ(now.edge_profile.size(), 12u);
    EXPECT_EQ(now.edge_profile[1].height_mm, 95);
    // Side 1 ran from 300 to 500 mm and becomes a span of that length. The free sides and corner
    // heights are emptied, so the edge is described in one way only.
    EXPECT_EQ(now.free_spans, (std::vector<std::array<double, 2>>{{300, 500}}));
    EXPECT_TRUE(now.free_sides.empty());
    EXPECT_TRUE(now.edge_z_mm.empty());
    EXPECT_EQ(a.session.undo_steps(), steps + 1);
    EXPECT_EQ(a.session.undo_labels().back(), "Set height");

    // Delete on a corner point holds it; on a point between corners removes it.
    a.strip.set_target(BoardEdge{0, 0});
    a.strip.point_selected = true;
    a.strip.selected_point = 0;
    // The key counts as used although nothing is removed, so Delete does not go on to act on
    // something else.
    EXPECT_TRUE(ground::remove_selected_strip_point(a.terrain_state(), a));
    EXPECT_EQ(a.layout().boards[0].edge_profile.size(), 12u);
    EXPECT_EQ(a.session.undo_steps(), steps + 1);
    // The selection is set again for the second try, now on the point at 100 mm.
    a.strip.point_selected = true;
    a.strip.selected_point = 1;
    EXPECT_TRUE(ground::remove_selected_strip_point(a.terrain_state(), a));
    // With the point at 100 gone, the one at 200 moves up to index 1.
    EXPECT_EQ(ats(a.layout().boards[0].edge_profile)[1], 200);
    EXPECT_EQ(a.session.undo_labels().back(), "Remove point");
    EXPECT_FALSE(ground::remove_selected_strip_point(a.terrain_state(),
                                                     a)); // nothing selected: falls through
}

TEST_F(Strip, ProfileAndRoadCommits) {
    Layout l = with_profiles({straight_profile({0, 0}, {100, 0}, {{0, 10}})});
    Road r;
    r.points = {{0, 50}, {50, 50}, {100, 50}};
    // A road has one entry for each of its points, and a missing value means that this point is
    // not held.
    r.heights = {5.0, std::nullopt, 7.0};
    r.width_mm = 30;
    l.terrain->roads.push_back(r);
    App &a = with(std::move(l));
    // The second point is only 0.3 mm after the first and is dropped, with the earlier one kept.
    ground::commit_strip_points(a.terrain_state(), a, StripKind::Profile, 0, false,
                                {{0, 20}, {0.3, 25}, {60, 30}}, i18n::tr("strip-add"));
    EXPECT_EQ(a.layout().terrain->profiles[0].heights,
              (std::vector<ProfilePoint>{{0, 20}, {60, 30}}));
    // An empty list of points releases the road: its heights are emptied altogether and not filled
    // with three missing values.
    ground::commit_strip_points(a.terrain_state(), a, StripKind::Road, 0, false, {},
                                i18n::tr("strip-release"));
    EXPECT_TRUE(a.layout().terrain->roads[0].heights.empty());
}

class StripPanel : public PlanAppTest {
  protected:
    App &edge_strip() {
        Layout l;
        l.boards.push_back(board_300_by_200());
        App &a = with(std::move(l));
        a.tool = Tool::Terrain;
        // The target is set directly, without a click on the plan.
        a.strip.set_target(BoardEdge{0, 0});
        return a;
    }
};

TEST_F(StripPanel, DragTurnsTheCornersIntoAnEdgeProfileInOneStep) {
    App &a = edge_strip();
    Driver d(a);
    d.frame();
    ASSERT_TRUE(d.shown("strip-plot"));
    EXPECT_EQ(d.widget("strip-title").value, "Edge of Base, side 1 of 4");
    const std::size_t steps = a.session.undo_steps();
    d.drag("strip-point-1", ImVec2(-60, -40)); // the corner at 300 mm, up
    d.frame();
    const Board &b = a.layout().boards[0];
    // The corners shown were turned into the twelve-point profile first. The second corner,
    // strip-point-1, is then at index 3, as two points at the thirds of side 0 come before it.
    ASSERT_EQ(b.edge_profile.size(), 12u);
    EXPECT_EQ(b.edge_profile[3].at_mm, 300); // a corner moves up and down only
    // Screen y grows downwards, so the move by -40 raises the point. The -60 sideways has no
    // effect.
    EXPECT_GT(b.edge_profile[3].height_mm, 80);
    EXPECT_EQ(a.session.undo_steps(), steps + 1);
    EXPECT_EQ(a.session.undo_labels().back(), "Set height");
}

TEST_F(StripPanel, AltClickOnACornerSelectsItAndShiftDragPicksAStretch) {
    App &a = edge_strip();
    Driver d(a);
    d.frame();
    const std::size_t steps = a.session.undo_steps();
    // No key is pressed here; the call just holds the modifier down until key_up.
    d.key_down(Key::None, {.alt = true});
    d.click("strip-point-0");
    d.key_up(Key::None);
    // On a point between corners Alt-click removes; a corner cannot go, so it is selected instead.
    EXPECT_EQ(a.session.undo_steps(), steps);
    EXPECT_TRUE(a.strip.point_selected);
    EXPECT_EQ(a.strip.selected_point, 0u);
    EXPECT_TRUE(
        ground::remove_selected_strip_point(a.terrain_state(), a)); // Delete holds a corner too
    EXPECT_EQ(a.session.undo_steps(), steps);

    d.frames(30);
    d.key_down(Key::None, {.shift = true});
    d.drag("strip-plot", ImVec2(120, 0));
    d.key_up(Key::None);
    EXPECT_TRUE(a.strip.stretch_picked);
    // The two ends are stored in order and stay within 0 to 300 mm, the stretch of side 1 that the
    // strip shows.
    EXPECT_LT(a.strip.stretch_from, a.strip.stretch_to);
    EXPECT_GE(a.strip.stretch_from, 0);
    EXPECT_LE(a.strip.stretch_to, 300);
    // Picking a stretch changes what the strip shows and not the layout, so there is nothing to
    // undo.
    EXPECT_EQ(a.session.undo_steps(), steps);
}

TEST_F(StripPanel, PickedStretchFollowsTheTerrainOrIsHeldInOneStep) {
    App &a = edge_strip();
    // The pick is written straight into the strip's state, as if it had been dragged.
    a.strip.stretch_picked = true;
    a.strip.stretch_from = 100;
    a.strip.stretch_to = 200;
    Driver d(a);
    d.frame();
    EXPECT_EQ(d.widget("strip-span").value, "Stretch 100–200 mm");
    const std::size_t steps = a.session.undo_steps();
    d.click("strip-span-free");
    d.frame();
    const Board &b = a.layout().boards[0];
    EXPECT_EQ(b.edge_profile.size(), 12u); // turned from its corners first
    EXPECT_EQ(b.free_spans, (std::vector<std::array<double, 2>>{{100, 200}}));
    // The pick is used up by the button, and the stretch row disappears with it.
    EXPECT_FALSE(a.strip.stretch_picked);
    EXPECT_EQ(a.session.undo_steps(), steps + 1);
    EXPECT_FALSE(d.shown("strip-span"));

    // This pick lies inside the free span, so holding it cuts 100 to 200 into 100 to 150 and 170
    // to 200.
    a.strip.stretch_picked = true;
    a.strip.stretch_from = 150;
    a.strip.stretch_to = 170;
    d.frame();
    d.click("strip-span-held");
    d.frame();
    EXPECT_EQ(a.layout().boards[0].free_spans,
              (std::vector<std::array<double, 2>>{{100, 150}, {170, 200}}));
    EXPECT_EQ(a.session.undo_steps(), steps + 2);
}

TEST_F(StripPanel, AtFieldIsOffForACornerPoint) {
    Layout l;
    l.boards.push_back(board_300_by_200());
    // The corners of the board are at 0, 300, 500 and 800; the point at 100 is the one between
    // corners that can be moved along.
    l.boards[0].edge_profile = {{0, 80}, {100, 90}, {300, 80}, {500, 80}, {800, 80}};
    App &a = with(std::move(l));
    a.tool = Tool::Terrain;
    a.strip.set_target(BoardEdge{0, 0});
    a.strip.point_selected = true;
    a.strip.selected_point = 2; // the corner at 300 mm
    Driver d(a);
    d.frame();
    ASSERT_TRUE(d.shown("strip-at"));
    EXPECT_NE(d.widget("strip-at").state.find("disabled"), std::string::npos);
    a.strip.selected_point = 1; // between the corners
    d.frame();
    EXPECT_EQ(d.widget("strip-at").state.find("disabled"), std::string::npos);
    // The layout has no profile; the detour only makes the target differ, since setting the same
    // one again would keep the picked point.
    a.strip.set_target(ProfileLine{0});
    a.strip.set_target(BoardEdge{0, 0});
    d.frame();
    EXPECT_FALSE(d.shown("strip-at")); // a new target drops the picked point
}

TEST_F(StripPanel, DoubleClickAddsAHeldPointAndAltClickRemovesIt) {
    App &a = with(with_profiles({straight_profile({0, 0}, {1000, 0}, {{0, 10}, {1000, 10}})}));
    a.tool = Tool::Terrain;
    a.strip_profile = 0;
    Driver d(a);
    d.frame();
    ASSERT_TRUE(d.shown("strip-plot"));
    d.frames(30);
    // Two clicks in quick succession form a double click, at the middle of the plot and so near
    // 500 mm of the 1000.
    d.click("strip-plot");
    d.click("strip-plot");
    d.frame();
    const std::vector<ProfilePoint> &h = a.layout().terrain->profiles[0].heights;
    ASSERT_EQ(h.size(), 3u);
    EXPECT_NEAR(h[1].at_mm, 500, 5);
    EXPECT_EQ(a.session.undo_labels().back(), "Add height");
    EXPECT_TRUE(a.strip.point_selected);
    // The new point lands between the two ends, at index 1, and is selected right away.
    EXPECT_EQ(a.strip.selected_point, 1u);
    // The pause keeps the next click apart from the double click, which was made at almost the
    // same place.
    d.frames(30);
    d.key_down(Key::None, {.alt = true});
    d.click("strip-point-1");
    d.key_up(Key::None);
    EXPECT_EQ(a.layout().terrain->profiles[0].heights.size(), 2u);
    EXPECT_EQ(a.session.undo_labels().back(), "Remove point");
}


// A wall 600 mm long, 60 mm beside a track that rises from 40 to 70 mm.
Layout wall_beside_track() {
    Layout l;
    cv::test::add_node(l, "a", 0, 0, 40);
    cv::test::add_node(l, "b", 600, 0, 70);
    Edge e = cv::test::straight("e1", "a", "b", {0, 0}, {600, 0});
    // The rise of 30 mm over 600 mm is 1 mm in every 20 mm, the slope the wall test counts on.
    e.height_a = 40;
    e.height_b = 70;
    l.edges.push_back(std::move(e));
    Terrain t;
    Wall w;
    w.points = {{0, 60}, {600, 60}};
    w.high_mm = 120;
    t.walls.push_back(w);
    l.terrain = std::move(t);
    return l;
}

// A road of three points over a board, its first held at 85 mm.
Layout held_road() {
    Layout l;
    Board b = Board::rectangle("Base", 800, 200);
    b.z_mm = 80;
    l.boards.push_back(b);
    Terrain t;
    Road r;
    r.points = {{0, 50}, {300, 50}, {600, 50}};
    // Just the first entry holds a height, which is enough for the strip to offer the release.
    r.heights = {85.0, std::nullopt, std::nullopt};
    r.width_mm = 30;
    t.roads.push_back(r);
    l.terrain = std::move(t);
    return l;
}

// Whether ImGui shows a tooltip this frame.
bool tooltip_open() {
    // Tooltips are windows of their own in ImGui, named with this prefix. The list also keeps
    // windows from earlier frames, so Active has to be checked too.
    for (const ImGuiWindow *w : ImGui::GetCurrentContext()->Windows)
        if (w->Active && std::string_view(w->Name).starts_with("##Tooltip_"))
            return true;
    return false;
}

TEST_F(StripPanel, AWallBesideTrackTakesItsHeightsAndLetsThemGo) {
    App &a = with(wall_beside_track());
    a.tool = Tool::Terrain;
    a.strip.set_target(WallLine{0});
    Driver d(a);
    d.frame();
    ASSERT_TRUE(d.shown("strip-plot"));
    EXPECT_EQ(d.widget("strip-title").value, "Retaining wall");
    EXPECT_EQ(d.widget("strip-from-track").value, "From the track beside");
    EXPECT_FALSE(d.shown("strip-release")) << "nothing held yet";
    const std::size_t steps = a.session.undo_steps();
    d.click("strip-from-track");
    d.frame();
    const std::vector<ProfilePoint> &top = a.layout().terrain->walls[0].top;
    // Steps of about 100 mm over 600 mm give seven points at most; six leaves room for the
    // sampling.
    ASSERT_GE(top.size(), 6u);
    EXPECT_EQ(top.front(), (ProfilePoint{0, 40}));
    EXPECT_NEAR(top.back().at_mm, 600, 1e-9);
    EXPECT_EQ(top.back().height_mm, 70);
    for (std::size_t i = 1; i < top.size(); ++i) {
        EXPECT_GE(top[i].at_mm - top[i - 1].at_mm, 10) << i;
        // The expected height follows the track, for example 40 + 200 / 20 = 50 at 200 mm.
        // Rounding to 0.5 mm can be off by 0.25, hence the tolerance of 0.3.
        EXPECT_NEAR(top[i].height_mm, 40 + top[i].at_mm / 20, 0.3) << top[i].at_mm; // track sampled every 10 mm
        EXPECT_EQ(top[i].height_mm, std::round(2 * top[i].height_mm) / 2);
    }
    EXPECT_TRUE(a.layout().terrain->walls[0].foot.empty()) << "only the line shown";
    EXPECT_EQ(a.session.undo_steps(), steps + 1);
    EXPECT_EQ(a.session.undo_labels().back(), "From the track beside");

    EXPECT_EQ(d.widget("strip-release").tip, i18n::tr("strip-wall-release-tip"));
    d.click("strip-release");
    d.frame();
    EXPECT_TRUE(a.layout().terrain->walls[0].top.empty());
    EXPECT_EQ(a.session.undo_labels().back(), "Release");
    EXPECT_FALSE(d.shown("strip-release"));

    // Away from the track the button is not offered.
    Layout far = a.layout();
    // At 400 mm from the track instead of 60, the wall no longer counts as beside it.
    far.terrain->walls[0].points = {{0, 400}, {600, 400}};
    a.replace_layout(std::move(far), std::nullopt);
    a.strip.set_target(WallLine{0});
    d.frames(2);
    ASSERT_TRUE(d.shown("strip-plot"));
    EXPECT_FALSE(d.shown("strip-from-track"));
}

// A board with a level track at y = 200 (0 mm) and a wall of its own top
// height 60 mm 60 mm beside it, drawn so that the track lies on its top's
// side or on its foot's.
Layout wall_and_level_track(bool track_on_top_side) {
    Layout l;
    l.boards.push_back(Board::rectangle("Base", 1000, 600));
    cv::test::add_node(l, "a", 0, 200, 0);
    cv::test::add_node(l, "b", 800, 200, 0);
    l.edges.push_back(cv::test::straight("e1", "a", "b", {0, 200}, {800, 200}));
    Terrain t;
    // For a line along +x the direction is (1, 0) and the top's side is (0, -1), towards smaller
    // y. Seen from y = 260 the track at 200 is on that side; seen from y = 140 it is on the
    // foot's.
    Wall w;
    // The top's side lies at (dy, -dx) of the line's direction.
    w.points = track_on_top_side ? std::vector<Vec2>{{0, 260}, {600, 260}} : std::vector<Vec2>{{0, 140}, {600, 140}};
    w.high_mm = 60;
    t.walls.push_back(w);
    l.terrain = std::move(t);
    return l;
}

TEST_F(StripPanel, FromTheTrackBesideSetsTheLineOnTheTracksSide) {
    for (bool top_side : {false, true}) {
        App &a = with(wall_and_level_track(top_side));
        a.tool = Tool::Terrain;
        a.strip.set_target(WallLine{0});
        Driver d(a);
        d.frame();
        ASSERT_TRUE(d.shown("strip-from-track")) << top_side;
        d.click("strip-from-track");
        d.frames(2);
        const Wall &w = a.layout().terrain->walls[0];
        // The line facing the track is the one that gets its heights, and the other must stay
        // empty.
        const std::vector<ProfilePoint> &set = top_side ? w.top : w.foot;
        ASSERT_GE(set.size(), 2u) << top_side;
        for (const ProfilePoint &p : set)
            EXPECT_EQ(p.height_mm, 0) << p.at_mm;
        EXPECT_TRUE((top_side ? w.foot : w.top).empty()) << top_side;
        // The strip shows the line it set.
        EXPECT_EQ(d.widget(top_side ? "strip-wall-top" : "strip-wall-foot").state, "selected");
        EXPECT_EQ(d.widget("strip-point-0").value, "0.0");
        // What the strip draws is what the ground and the wall's editor take.
        const std::optional<SectionView> v = ground::section_view(a.terrain_state(), a, WallLine{0});
        ASSERT_TRUE(v);
        // With the track on the top's side the top comes down to the track's 0 mm. Otherwise only
        // the foot is set, and the top keeps the wall's own 60 mm.
        const double top = top_side ? 0 : 60;
        for (const WallFace &f : wall_face_heights(a.layout(), w, nullptr)) {
            EXPECT_EQ(f.upper, top) << top_side;
            EXPECT_EQ(f.lower, 0) << top_side;
        }
        for (const ProfilePoint &p : v->wall_top)
            EXPECT_EQ(p.height_mm, top) << top_side << " at " << p.at_mm;
        // Selecting the wall with the edit tool opens its editor, whose field must agree with the
        // strip and the wall faces.
        ground::choose_terrain_tool(a.terrain_state(), TerrainTool::Edit);
        a.terrain_selection = TerrainShape{TerrainKind::Wall, 0};
        d.frames(2);
        EXPECT_EQ(d.widget("terrain-wall-top-mm").value, top_side ? "0 mm" : "60 mm") << top_side;
    }
}

TEST_F(StripPanel, ARoadWithAHeldHeightReleasesIt) {
    App &a = with(held_road());
    a.tool = Tool::Terrain;
    a.strip.set_target(RoadLine{0});
    Driver d(a);
    d.frame();
    ASSERT_TRUE(d.shown("strip-plot"));
    EXPECT_EQ(d.widget("strip-release").value, "Release");
    EXPECT_EQ(d.widget("strip-release").tip, i18n::tr("strip-road-release-tip"));
    const std::size_t steps = a.session.undo_steps();
    d.click("strip-release");
    d.frame();
    // The entries without a value go as well, so the road is back to having no list of heights.
    EXPECT_TRUE(a.layout().terrain->roads[0].heights.empty());
    EXPECT_EQ(a.session.undo_steps(), steps + 1);
    EXPECT_FALSE(d.shown("strip-release")) << "no point has a height now";
}

TEST_F(StripPanel, AProfilesFrameFlagIsOneStep) {
    App &a = with(with_profiles({straight_profile({0, 0}, {1000, 0})}));
    a.tool = Tool::Terrain;
    a.strip.set_target(ProfileLine{0});
    Driver d(a);
    d.frame();
    EXPECT_EQ(d.widget("strip-frame").value, "Frame");
    EXPECT_TRUE(d.shown("strip-hold"));
    const std::size_t steps = a.session.undo_steps();
    d.click("strip-frame");
    d.frame();
    EXPECT_TRUE(a.layout().terrain->profiles[0].frame);
    // Position 0 means that the state begins with the word; a longer word such as "unchecked"
    // would contain it further in and fail.
    EXPECT_EQ(d.widget("strip-frame").state.find("checked"), 0u);
    EXPECT_EQ(a.session.undo_steps(), steps + 1);
    ASSERT_TRUE(a.undo());
    EXPECT_FALSE(a.layout().terrain->profiles[0].frame);
}

// Every control of the row above the plot names what it does on hover.
TEST_F(StripPanel, EveryControlExplainsItselfOnHover) {
    struct Case {
        // A function rather than a layout, so that every case starts from a fresh one.
        std::function<Layout()> plan;
        StripTarget target;
        bool stretch = false;
        const char *key, *tip;
    };
    auto edge_profile = [] {
        Layout l;
        l.boards.push_back(board_300_by_200());
        // A stored edge profile is needed here, as the button that goes back to the corners has no
        // use without one.
        l.boards[0].edge_profile = {{0, 80}, {300, 80}, {500, 80}, {800, 80}};
        return l;
    };
    auto held_profile = [] { return with_profiles({straight_profile({0, 0}, {1000, 0}, {{0, 10}})}); };
    auto free_profile = [] { return with_profiles({straight_profile({0, 0}, {1000, 0})}); };
    const Case cases[] = {
        {free_profile, ProfileLine{0}, false, "strip-hold", "strip-hold-tip"},
        {free_profile, ProfileLine{0}, false, "strip-frame", "terrain-profile-frame-tip"},
        {held_profile, ProfileLine{0}, false, "strip-release", "strip-release-tip"},
        {wall_beside_track, WallLine{0}, false, "strip-from-track", "strip-from-track-tip"},
        {held_road, RoadLine{0}, false, "strip-release", "strip-road-release-tip"},
        {edge_profile, BoardEdge{0, 0}, false, "strip-prev", "strip-edge-prev"},
        {edge_profile, BoardEdge{0, 0}, false, "strip-next", "strip-edge-next"},
        {edge_profile, BoardEdge{0, 0}, false, "strip-edge-corners", "strip-edge-corners-tip"},
        {edge_profile, BoardEdge{0, 0}, true, "strip-span-free", "strip-span-free-tip"},
    };
    for (const Case &c : cases) {
        App &a = with(c.plan());
        a.tool = Tool::Terrain;
        a.strip.set_target(c.target);
        // The limits below are set in every case, but they count only where a stretch is picked.
        a.strip.stretch_picked = c.stretch;
        a.strip.stretch_from = 100;
        a.strip.stretch_to = 200;
        Driver d(a);
        d.frame();
        ASSERT_TRUE(d.shown(c.key)) << c.key;
        EXPECT_FALSE(tooltip_open());
        // A copy, because the frames drawn next record the widgets anew; the entry is looked up
        // again after them.
        const ui::ProbeEntry at = d.widget(c.key);
        d.move_to(ImVec2(at.x + at.w / 2, at.y + at.h / 2));
        d.frames(2);
        const ui::ProbeEntry &e = d.widget(c.key);
        EXPECT_NE(e.state.find("hovered"), std::string::npos) << c.key;
        EXPECT_EQ(e.tip, i18n::tr(c.tip)) << c.key;
        // Without this check a message with an empty text would match an empty tip and pass.
        EXPECT_FALSE(e.tip.empty()) << c.tip;
        EXPECT_TRUE(tooltip_open()) << c.key;
    }
}

} // namespace
} // namespace cv::gui::test

