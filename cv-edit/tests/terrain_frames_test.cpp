/*
 * Tests how upright frames are cut from the terrain along a layout's frame profiles, and how they
 * reach the substructure and its cut list. The helpers build a level ground and a one-board
 * layout, which tests then alter before calling terrain_frames. Outlines and cutouts are read as
 * pairs of distance s along the profile line and height, while plan_line holds the matching points
 * in the layout's plane. Later tests feed hand-made values to the solid, the station and height
 * routines and the CSV writer, so they need no terrain. Where no ground is passed, it comes from
 * the layout's own terrain.
 */
#include "cv/edit/frames.hpp"

#include <cmath>

#include <gtest/gtest.h>

#include "cv/layout/layout.hpp"
#include "cv/layout/terrain/defaults.hpp"
#include "cv/layout/terrain/ground.hpp"
#include "cv/layout/terrain/height_field.hpp"
#include "cv/testing/track.hpp"
#include "cv/edit/substructure.hpp"

namespace cv::edit {
namespace {

// Ground at `h` everywhere over (−100, −100) … (1900, 900), on a 10 mm grid.
HeightField flat_ground(double h) {
    HeightField f;
    f.origin = {-100, -100};
    f.cell_mm = 10;
    // Nodes are counted, not cells: 201 nodes make 200 cells, so the last lies at -100 + 200 × 10
    // = 1900.
    f.nx = 201;
    f.ny = 101;
    f.heights.assign(f.nx * f.ny, h);
    return f;
}

Profile frame_line(Vec2 a, Vec2 b, std::string name = "across") {
    Profile p;
    p.points = {a, b};
    p.frame = true;
    p.name = std::move(name);
    return p;
}

// A board 1000 × 600 at height 0 with one frame profile along y = 300.
Layout board_with_frame() {
    Layout l;
    l.boards.push_back(Board::rectangle("b", 1000, 600));
    // The line starts 50 mm before the board, so s = x + 50: the board's edges x = 0 and x = 1000
    // lie at s = 50 and s = 1050.
    l.terrain.emplace().profiles.push_back(frame_line({-50, 300}, {1050, 300}));
    return l;
}

// Interpolates the height on the first forward link that spans s. NAN comes back when no link
// does, and it fails any EXPECT_NEAR, so a missing top edge can't pass unnoticed.
double top_at(const TerrainFrame &f, double s) {
    // The upper half of the outline runs forward along s.
    double best = NAN;
    for (std::size_t i = 0; i + 1 < f.outline.size(); ++i) {
        Vec2 a = f.outline[i], b = f.outline[i + 1];
        // Strictly greater skips the backward lower edge and also upright links, which would
        // divide by zero. The closing link from last point to first is not visited.
        if (b.x > a.x && s >= a.x && s <= b.x)
            return a.y + (s - a.x) / (b.x - a.x) * (b.y - a.y);
    }
    return best;
}

TEST(TerrainFrames, OneFrameAcrossABoardUnderGround) {
    Layout l = board_with_frame();
    HeightField g = flat_ground(100);
    // The variable may share the namespace's name because lookup before :: ignores variables.
    auto frames = frames::terrain_frames(l, &g);
    ASSERT_EQ(frames.size(), 1u);
    const TerrainFrame &f = frames[0];
    EXPECT_EQ(f.name, "F1");
    EXPECT_EQ(f.profile_name, "across");
    EXPECT_EQ(f.profile_index, 0u);
    EXPECT_NEAR(f.s_start, 50, 2.5);
    EXPECT_NEAR(f.s_end, 1050, 2.5);
    EXPECT_DOUBLE_EQ(f.z_min, 0);
    EXPECT_DOUBLE_EQ(f.z_max, 92); // less the 8 mm shell of "stationary"
    // A rectangle simplifies to its four corners.
    ASSERT_EQ(f.outline.size(), 4u);
    // The outline starts at the top left and goes over the top first, so index 2 is the bottom
    // right corner.
    EXPECT_EQ(f.outline[0], (Vec2{f.s_start, 92}));
    EXPECT_EQ(f.outline[2], (Vec2{f.s_end, 0}));
    EXPECT_TRUE(f.cutouts.empty());
    EXPECT_TRUE(f.issues.empty());
    // Plan points every 10 mm or less, from the frame's start to its end.
    EXPECT_EQ(f.plan_line.size(),
              static_cast<std::size_t>(std::ceil((f.s_end - f.s_start) / 10)) + 1);
    EXPECT_NEAR(f.plan_line.front().x, f.s_start - 50, 1e-9);
    EXPECT_NEAR(f.plan_line.back().x, f.s_end - 50, 1e-9);
    EXPECT_DOUBLE_EQ(f.plan_line.back().y, 300);
}

TEST(TerrainFrames, NothingToBuild) {
    HeightField g = flat_ground(100);
    Layout l = board_with_frame();
    EXPECT_TRUE(frames::terrain_frames(Layout{}, &g).empty());
    l.terrain->profiles[0].frame = false;
    EXPECT_TRUE(frames::terrain_frames(l, &g).empty()) << "no frame profile";
    // Switched back on so that the next empty result is due to the thin ground, not to the missing
    // flag.
    l.terrain->profiles[0].frame = true;
    // 12 mm of ground less the 8 mm shell leaves the 4 mm.
    HeightField thin = flat_ground(12);
    EXPECT_TRUE(frames::terrain_frames(l, &thin).empty()) << "4 mm of material is too little";
}

TEST(TerrainFrames, PiecesAndNumbering) {
    // Two boards with a gap; a first frame profile off the boards still takes
    // number 1, so the pieces across both boards are F2 and F2b.
    Layout l;
    l.boards.push_back(Board::rectangle("b1", 400, 600));
    Board b2 = Board::rectangle("b2", 400, 600);
    for (Vec2 &p : b2.outline)
        p.x += 600;
    l.boards.push_back(b2);
    Terrain &t = l.terrain.emplace();
    t.profiles.push_back(frame_line({0, 800}, {1000, 800}, "off"));
    Profile plain = frame_line({0, 100}, {1000, 100});
    // A plain profile takes no frame number but still counts in profile_index, hence number 2
    // beside index 2 for the last profile.
    plain.frame = false;
    t.profiles.push_back(plain);
    t.profiles.push_back(frame_line({0, 300}, {1000, 300}, "both"));
    HeightField g = flat_ground(100);
    auto frames = frames::terrain_frames(l, &g);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].name, "F2");
    EXPECT_EQ(frames[1].name, "F2b");
    EXPECT_EQ(frames[1].profile_index, 2u);
    EXPECT_NEAR(frames[0].s_end, 400, 2.5);
    EXPECT_NEAR(frames[1].s_start, 600, 2.5);
}

TEST(TerrainFrames, PieceSuffixesStayUnique) {
    // Letters count like spreadsheet columns on j + 1, with the lone "a" left out for the first
    // piece. For j = 27, 28 = 1 × 26 + 2 gives "ab"; for j = 52, 53 = 2 × 26 + 1 gives "ba".
    const std::pair<std::size_t, const char *> cases[] = {
        {0, "F1"}, {1, "F1b"}, {2, "F1c"}, {25, "F1z"}, {26, "F1aa"}, {27, "F1ab"}, {52, "F1ba"},
    };
    for (auto [j, name] : cases)
        EXPECT_EQ(frames::frame_name(1, j), name) << j;
}

TEST(TerrainFrames, TrackCrossingTheLine) {
    const double clearance = default_portal_size(Layout{}).second;
    struct Case {
        const char *what;
        double ground, rail;
        bool tunnel;
        double top;    // at the crossing
        // Zero means that no raised lower edge is expected, and the search for one below is
        // skipped.
        double bottom; // at the crossing
        std::size_t holes;
    } cases[] = {
        {"open track notched to the roadbed's underside", 100, 50, false, 38, 0, 0},
        {"deep tunnel, roadbed above the board: a hole", 300, 100, true, 292, 0, 1},
        {"deep tunnel, roadbed on the board: stands on the clearance", 300, 12, true, 292,
         12 + clearance, 0},
        {"shallow tunnel: notched like open track", 150, 100, true, 88, 0, 0},
    };
    for (const Case &c : cases) {
        Layout l = board_with_frame();
        // The track crosses at x = 500, which is s = 550 on a line that starts at x = -50.
        Edge &e = test::add_straight(l, "t", "a", "b", {500, 0}, {500, 600});
        e.height_a = e.height_b = c.rail;
        e.tunnel = c.tunnel;
        HeightField g = flat_ground(c.ground);
        auto frames = frames::terrain_frames(l, &g);
        ASSERT_EQ(frames.size(), 1u) << c.what;
        const TerrainFrame &f = frames[0];
        const double s = 550; // the crossing along the line
        EXPECT_NEAR(top_at(f, s), c.top, 1e-6) << c.what;
        EXPECT_NEAR(top_at(f, s - 30), c.ground - 8, 1e-6)
            << c.what << ": beyond the 25 mm half-width";
        ASSERT_EQ(f.cutouts.size(), c.holes) << c.what;
        if (c.holes) {
            const auto &h = f.cutouts[0];
            // The hole spans 550 ± 25 and rises from 100 - 12 = 88 to the clearance above the
            // rail. The comparison also fixes the starting corner and the order of the points.
            EXPECT_EQ(h, (std::vector<Vec2>{
                             {525, 88}, {575, 88}, {575, 100 + clearance}, {525, 100 + clearance}}))
                << c.what;
        }
        EXPECT_NEAR(f.z_min, 0, 1e-9) << c.what << ": the rest stands on the board";
        if (c.bottom != 0) {
            bool raised = false;
            // Corners at 525 and 575 sit exactly on the half-width, so the small tolerance is
            // needed to count them.
            for (Vec2 p : f.outline)
                raised =
                    raised || (std::abs(p.x - s) < 25 + 1e-6 && std::abs(p.y - c.bottom) < 1e-6);
            EXPECT_TRUE(raised) << c.what;
        }
    }
}

TEST(TerrainFrames, TooBigForTheSheet) {
    Layout l = board_with_frame();
    Construction c;
    // The frame is about 1000 long and 92 high, so it exceeds the sheet both ways. Kind 0 reports
    // the height and kind 1 the length, each with the frame's own size rather than the excess.
    c.sheet_mm = {900, 50};
    l.settings.construction = c;
    HeightField g = flat_ground(100);
    auto frames = frames::terrain_frames(l, &g);
    ASSERT_EQ(frames.size(), 1u);
    ASSERT_EQ(frames[0].issues.size(), 2u);
    EXPECT_EQ(frames[0].issues[0], (FrameIssue{0, 92}));
    EXPECT_EQ(frames[0].issues[1].kind, 1u);
    EXPECT_DOUBLE_EQ(frames[0].issues[1].value, frames[0].s_end - frames[0].s_start);
}

// Area of the triangles whose corners all lie on one face (y = 300 + side · T / 2).
double face_area(const FrameSolid &s, double y) {
    double area = 0;
    for (const auto &t : s.triangles) {
        Vec3 a = s.points[t[0]], b = s.points[t[1]], c = s.points[t[2]];
        if (std::abs(a.y - y) > 1e-9 || std::abs(b.y - y) > 1e-9 || std::abs(c.y - y) > 1e-9)
            continue;
        area += std::abs((b.x - a.x) * (c.z - a.z) - (c.x - a.x) * (b.z - a.z)) / 2;
    }
    return area;
}

TEST(TerrainFrameSolid, FacesCoverTheOutlineLessItsHoles) {
    TerrainFrame f;
    f.s_start = 100;
    f.s_end = 400;
    // The plan line is 300 long, the same as s_end - s_start, so a point at s lands at x = s -
    // 100.
    f.plan_line = {{0, 300}, {300, 300}};
    f.outline = {{100, 80}, {400, 80}, {400, 0}, {100, 0}};
    f.cutouts = {{{200, 10}, {250, 10}, {250, 40}, {200, 40}}};
    FrameSolid s = f.solid(10);
    ASSERT_FALSE(s.triangles.empty());
    for (const auto &t : s.triangles)
        for (std::size_t i : t)
            ASSERT_LT(i, s.points.size());
    for (Vec3 p : s.points) {
        EXPECT_TRUE(std::abs(p.y - 305) < 1e-9 || std::abs(p.y - 295) < 1e-9) << p.y;
        EXPECT_GE(p.x, -1e-9);
        EXPECT_LE(p.x, 300 + 1e-9);
    }
    const double area = 300 * 80 - 50 * 30;
    EXPECT_NEAR(face_area(s, 305), area, 1e-6);
    EXPECT_NEAR(face_area(s, 295), area, 1e-6);
    // Walls: a quad of two triangles per link; the long sides of the outline
    // are divided where the hole's corners lie, so 8 links there and 4 around the hole.
    std::size_t walls = 0;
    // This relies on the corner order: a wall triangle counts when its first and third corners lie
    // on opposite faces.
    for (const auto &t : s.triangles)
        walls += std::abs(s.points[t[0]].y - s.points[t[2]].y) > 1;
    // The hole's corners at s = 200 and 250 split top and bottom into three links each; with the
    // two ends that makes 8, plus 4 around the hole.
    EXPECT_EQ(walls, 2u * 12);

    TerrainFrame bent = f;
    // The length stays 120 + 180 = 300, so the bend falls at s = 100 + 120 = 220, inside the
    // hole's span.
    bent.plan_line = {{0, 300}, {120, 300}, {120, 480}};
    FrameSolid b = bent.solid(10);
    EXPECT_GT(b.triangles.size(), s.triangles.size()) << "a division at the bend";
    EXPECT_EQ(TerrainFrame{}.solid(10), FrameSolid{});
}

TEST(FrameRoutines, StationsAndHeights) {
    std::vector<Vec2> line{{0, 0}, {100, 0}, {100, 100}};
    std::vector<double> lengths{0, 100, 200};
    // Four divisions of 50 to 150 are 25 apart, and stations 1 to 3 lie at 75, 100 and 125; the
    // last is 25 past the corner.
    EXPECT_EQ(frames::stations(line, lengths, 50, 150, 4, 1, 3),
              (std::vector<Vec2>{{75, 0}, {100, 0}, {100, 25}}));
    // Zero divisions must not divide by zero: station 0 is the start and station 1 the end.
    EXPECT_EQ(frames::stations(line, lengths, 0, 200, 0, 0, 1),
              (std::vector<Vec2>{{0, 0}, {100, 100}}));
    // The slope is 2 / 10 = 0.2, and it carries on below x = 10, giving 1 at x = 5 and 0 at x = 0.
    EXPECT_EQ(frames::heights_between({0, 5, 20}, {10, 2}, {20, 4}),
              (std::vector<Vec2>{{0, 0}, {5, 1}, {20, 4}}));
    EXPECT_EQ(frames::heights_between({3}, {10, 2}, {10, 9}), (std::vector<Vec2>{{3, 2}}))
        << "no extent in x";
}

TEST(Substructure, FramesFromTheTerrain) {
    Layout l = board_with_frame();
    // The layout's own ground: the frame line held 100 mm up from end to end.
    l.boards[0].free_edge = true;
    // Heights are keyed by distance along the line, not by x, so the far end is 1050 + 50 = 1100.
    l.terrain->profiles[0].heights = {{0, 100}, {1100, 100}};
    Substructure s = substructure::compute(l, tracklib::Library::global());
    ASSERT_EQ(s.frames.size(), 1u);
    const SubstructureFrame &f = s.frames[0];
    EXPECT_EQ(f.name, "F1");
    EXPECT_EQ(f.note, "across");
    EXPECT_EQ(f.cut_outs, 0u);
    EXPECT_FALSE(f.outline.empty());
    EXPECT_NEAR(f.hi.y, 92, 0.5);
    EXPECT_NEAR(f.lo.y, 0, 1e-9);
    auto rows = substructure::cut_list(l, s);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].kind, "frame");
    EXPECT_EQ(rows[0].id, "F1");
    EXPECT_EQ(rows[0].note, "across");
    EXPECT_TRUE(f.issues.empty());

    // The frame's problems against the sheet come with it.
    l.settings.construction = Construction{};
    l.settings.construction->sheet_mm = {500, 50};
    const Substructure small = substructure::compute(l, tracklib::Library::global());
    ASSERT_EQ(small.frames.size(), 1u);
    EXPECT_EQ(small.frames[0].issues, frames::terrain_frames(l)[0].issues);
    ASSERT_EQ(small.frames[0].issues.size(), 2u);
}

TEST(CutList, CsvKeepsFormulasAsText) {
    // A leading =, +, - or @ would make a spreadsheet evaluate the cell, so an apostrophe goes in
    // front. The note also contains the separator, and its quotes enclose the apostrophe too.
    std::vector<CutListRow> rows{{"frame", "=F1", "+ply", "-5 × 3 × 1", "@x; y"}};
    EXPECT_EQ(substructure::cut_list_csv(rows),
              "kind;id;material;size_mm;note\nframe;'=F1;'+ply;'-5 × 3 × 1;\"'@x; y\"\n");
}

// Without a ground passed in, the frames stand on the layout's own ground,
// also after the terrain changed between two calls.
TEST(TerrainFrames, OwnGroundFollowsTheLayout) {
    Layout l;
    l.boards.push_back(Board::rectangle("b", 1000, 600));
    Profile p = frame_line({-50, 300}, {1050, 300});
    p.points = {{-50, 300}, {500, 300}, {1050, 300}};
    // The middle entry at 550 is the point x = 500; the loop overwrites its height on each pass.
    p.heights = {{0, 100}, {550, 160}, {1100, 100}};
    l.terrain.emplace().profiles.push_back(p);
    std::vector<std::vector<TerrainFrame>> seen;
    for (double top : {160.0, 220.0}) {
        l.terrain->profiles[0].heights[1].height_mm = top;
        const std::optional<HeightField> g = ground_heights(l);
        ASSERT_TRUE(g) << top;
        const std::vector<TerrainFrame> own = frames::terrain_frames(l);
        // Equality with a freshly computed ground shows that the second pass doesn't reuse the
        // first pass's terrain.
        EXPECT_EQ(own, frames::terrain_frames(l, &*g)) << top;
        EXPECT_EQ(own, frames::terrain_frames(l)) << top << ", asked again";
        ASSERT_FALSE(own.empty()) << top;
        seen.push_back(own);
    }
    // Guards against both passes agreeing merely because the changed height had no effect. The
    // assertions in the loop leave the test early, so both entries exist and are non-empty here.
    EXPECT_NE(seen[0][0].z_max, seen[1][0].z_max);
}

} // namespace
} // namespace cv::edit
