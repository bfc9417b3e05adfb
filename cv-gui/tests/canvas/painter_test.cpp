/*
 * Checks the painter and its geometry helpers by what they leave behind: triangle indices, thinned
 * or dashed points, and the vertices, indices and commands in an ImGui draw list. Tests that paint
 * open a frame, put a Painter on its list and look at the buffers or at the PaintCounts handed to
 * the painter. To single out one call, they note the vertex buffer's size beforehand and read on
 * from there, which works because painting appends. Small helpers measure area, distance and
 * bounds, or compare two runs of vertices exactly. Bad input such as NaN, infinite sizes or too
 * few points must paint nothing, and where ImGui can cope the result must equal its own.
 */
#include <algorithm>
#include <cmath>
#include <numeric>

#include <gtest/gtest.h>

#include "harness/paint_frame.hpp"
#include "ui/canvas/painter.hpp"

namespace cv::gui {
namespace {

using ui::PaintCount;
using ui::Painter;

// Twice the area of the triangles, summed.
float area2(std::span<const ImVec2> p, const std::vector<std::uint32_t> &tris) {
    float sum = 0;
    // Takes the indices three at a time and ignores an incomplete triple at the end.
    for (std::size_t i = 0; i + 2 < tris.size(); i += 3) {
        ImVec2 a = p[tris[i]], b = p[tris[i + 1]], c = p[tris[i + 2]];
        // The absolute value is taken per triangle, so opposite windings cannot cancel out and
        // overlapping triangles add up to more than the outline's area.
        sum += std::abs((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x));
    }
    return sum;
}

TEST(FillPolygon, EarClipping) {
    // An L: a 20 × 20 square without its top-right 10 × 10 quarter.
    std::vector<ImVec2> ell{{0, 0}, {10, 0}, {10, 10}, {20, 10}, {20, 20}, {0, 20}};
    auto tris = shapes::ear_clip(ell);
    // A simple polygon of n corners is cut into n - 2 triangles: 6 corners give 4 triangles, 12
    // indices. The area is 400 - 100 = 300, doubled by area2.
    ASSERT_EQ(tris.size(), 12u);
    EXPECT_FLOAT_EQ(area2(ell, tris), 2 * 300);
    for (std::size_t i = 0; i < tris.size(); i += 3) {
        // The centre of gravity lies strictly inside its triangle, so one in the missing top-right
        // quarter means that a triangle was cut across the notch.
        ImVec2 c{(ell[tris[i]].x + ell[tris[i + 1]].x + ell[tris[i + 2]].x) / 3,
                 (ell[tris[i]].y + ell[tris[i + 1]].y + ell[tris[i + 2]].y) / 3};
        EXPECT_FALSE(c.x > 10 && c.y < 10) << "a triangle covers the notch";
    }

    std::vector<ImVec2> ccw{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    // The same square in reverse order: clipping must work for both windings and give two
    // triangles, twice the area of 100 each time.
    std::vector<ImVec2> cw(ccw.rbegin(), ccw.rend());
    for (const auto &sq : {ccw, cw}) {
        auto t = shapes::ear_clip(sq);
        EXPECT_EQ(t.size(), 6u);
        EXPECT_FLOAT_EQ(area2(sq, t), 200);
    }

    std::vector<ImVec2> flat{{0, 0}, {5, 0}, {10, 0}};
    EXPECT_EQ(shapes::ear_clip(flat).size(), 3u); // a triangle, even degenerate
    EXPECT_TRUE(shapes::ear_clip(std::vector<ImVec2>{{0, 0}, {1, 1}}).empty());

    // The collinear middle corner (1) is never cut off: no flat triangle.
    std::vector<ImVec2> row{{0, 0}, {5, 0}, {10, 0}, {10, 10}, {0, 10}};
    auto r = shapes::ear_clip(row);
    // Five corners still give three triangles, and each is then measured alone. Cutting off corner
    // 1 would make the triangle 0, 1, 2, whose area is 0.
    EXPECT_EQ(r.size(), 9u);
    EXPECT_FLOAT_EQ(area2(row, r), 200);
    for (std::size_t i = 0; i < r.size(); i += 3)
        EXPECT_GT(area2(row, {r[i], r[i + 1], r[i + 2]}), 0);

    // A bow tie crosses itself: filled in part, never failing.
    std::vector<ImVec2> bow{{0, 0}, {10, 10}, {10, 0}, {0, 10}};
    // Four corners allow at most two triangles; how many come out is left open, since a crossing
    // outline has no proper ears to rely on.
    EXPECT_LE(shapes::ear_clip(bow).size(), 6u);
}

TEST(Painter, CountsByLayerAndColour) {
    test::PaintFrame f;
    ui::PaintCounts counts;
    Painter p(f.list(), {}, &counts);
    const ImU32 red = ui::rgba(255, 0, 0), blue = ui::rgba(0, 0, 255);
    p.set_layer("boards");
    std::vector<ImVec2> ell{{0, 0}, {10, 0}, {10, 10}, {20, 10}, {20, 20}, {0, 20}};
    shapes::fill_polygon(p, ell, red);
    p.set_layer("track");
    p.line({0, 0}, {10, 10}, {2, blue});
    p.line({0, 0}, {NAN, 10}, {2, blue}); // not finite: nothing
    shapes::fill_polygon(p, std::vector<ImVec2>{{0, 0}, {1, 0}}, red);
    // One corner that is not finite rejects the whole polygon, and two points are no polygon, so
    // red stays at zero in this layer.
    shapes::fill_polygon(p, std::vector<ImVec2>{{0, 0}, {1, 0}, {NAN, 1}}, red);
    // One shape of six vertices: the four triangles share the corners instead of bringing twelve
    // of their own.
    EXPECT_EQ(counts.of("boards", red), (PaintCount{1, 6}));
    EXPECT_EQ(counts.of("track", blue).shapes, 1u);
    EXPECT_EQ(counts.of("track", red), PaintCount{});
    // The tally must equal the buffer's whole size, so it holds only while nothing but this
    // painter adds to the list.
    EXPECT_EQ(counts.vertices(), static_cast<std::size_t>(f.list().VtxBuffer.Size));
    // The factor applies to colour and alpha alike, and half of 255 comes out as 127, not 128.
    EXPECT_EQ(ui::faded(ui::rgba(200, 100, 50, 255), 0.5f), ui::rgba(100, 50, 25, 127));
}

TEST(Painter, LargeMeshesSplitByVertexOffset) {
    test::PaintFrame f;
    Painter p(f.list(), {});
    // A fan of 70,000 vertices in one mesh.
    const std::uint32_t n = 70000;
    std::vector<ImVec2> pts(n);
    std::vector<std::uint32_t> tris;
    for (std::uint32_t i = 0; i < n; ++i)
        pts[i] = {std::cos(i * 1e-4f) * 300, std::sin(i * 1e-4f) * 300};
    // Each triangle starts at point 0, which lies on the circle like the others. A later piece
    // therefore needs its own copy of that point, which is why the vertex count below may exceed
    // n.
    for (std::uint32_t i = 1; i + 1 < n; ++i)
        tris.insert(tris.end(), {0, i, i + 1});
    int vtx_before = f.list().VtxBuffer.Size;
    p.mesh(pts, tris, ui::rgba(1, 2, 3));
    ImDrawList &l = f.list();
    EXPECT_GE(l.VtxBuffer.Size - vtx_before, static_cast<int>(n));
    std::set<unsigned> offsets;
    for (const ImDrawCmd &c : l.CmdBuffer)
        offsets.insert(c.VtxOffset);
    EXPECT_GE(offsets.size(), 2u);
    // Every triangle's corners, through their command's offset, are the
    // fan's points.
    std::size_t idx = 0, checked = 0;
    for (const ImDrawCmd &c : l.CmdBuffer) {
        for (unsigned k = 0; k < c.ElemCount; ++k, ++idx) {
            if (static_cast<int>(c.IdxOffset + k) < 0)
                continue;
            // An index counts from its command's VtxOffset, not from the start of the buffer, so
            // both have to be added to find the vertex.
            const ImDrawVert &v = l.VtxBuffer[static_cast<int>(
                c.VtxOffset + l.IdxBuffer[static_cast<int>(c.IdxOffset + k)])];
            // The points were laid out 300 from the origin, point 0 included, so a corner anywhere
            // else is not from the fan.
            EXPECT_NEAR(std::hypot(v.pos.x, v.pos.y), 300, 0.01);
            ++checked;
        }
    }
    // 69,998 triangles make 209,994 corners. An equal count means that no triangle was lost or
    // painted twice at a split.
    EXPECT_EQ(checked, tris.size());
}

TEST(Painter, DashesCarryTheirPhaseAcrossCorners) {
    // 15 points of polyline, 6 on and 4 off: the first dash turns the corner.
    std::vector<ImVec2> pts{{0, 0}, {5, 0}, {5, 10}};
    // The first dash covers 0 to 6 along the line: (0, 0), the corner (5, 0) and (5, 1), so three
    // points. The gap runs to 10, which is (5, 5), and the second dash is cut short at the line's
    // end, 15.
    auto d = ui::dash_pieces(pts, 6, 4);
    ASSERT_EQ(d.size(), 2u);
    EXPECT_EQ(d[0].size(), 3u);
    EXPECT_FLOAT_EQ(d[0][2].y, 1);
    EXPECT_FLOAT_EQ(d[1].front().y, 5);
    EXPECT_FLOAT_EQ(d[1].back().y, 10);
    // Many short segments: dashes still 6 long, not restarted per segment.
    std::vector<ImVec2> fine;
    for (int i = 0; i <= 100; ++i)
        fine.push_back({static_cast<float>(i), 0});
    auto f = ui::dash_pieces(fine, 6, 4);
    // The pattern repeats every 10 points, so dashes start at 0, 10 and so on up to 90. One
    // starting at 100 would have no length and is not made.
    EXPECT_EQ(f.size(), 10u);
    for (const auto &dash : f)
        EXPECT_NEAR(dash.back().x - dash.front().x, 6, 1e-4);
}

TEST(Painter, PathsAreThinnedAndKeepTheirEnds) {
    test::PaintFrame f;
    ui::PaintCounts counts;
    Painter p(f.list(), {}, &counts);
    std::vector<ImVec2> dense;
    for (int i = 0; i <= 1000; ++i)
        dense.push_back({i * 0.01f, 0}); // 10 points long, a point every 0.01
    p.path(dense, {1, ui::rgba(9, 9, 9)});
    // No layer has been set, so the counts are filed under the empty name. The 1,001 points must
    // shrink to fewer than 200 vertices.
    std::size_t thin = counts.of("", ui::rgba(9, 9, 9)).vertices;
    EXPECT_GT(thin, 0u);
    EXPECT_LT(thin, 200u);
    float max_x = 0;
    for (const ImDrawVert &v : f.list().VtxBuffer)
        max_x = std::max(max_x, v.pos.x);
    // The tolerance leaves room for the stroke's own width around the last point.
    EXPECT_NEAR(max_x, 10, 1.0); // the end is still there
    // A NaN breaks the path but paints the rest.
    p.path(std::vector<ImVec2>{{0, 0}, {10, 0}, {NAN, 0}, {20, 0}, {30, 0}},
           {1, ui::rgba(8, 8, 8)});
    // Both halves around the NaN are painted by one call and count as one shape.
    EXPECT_EQ(counts.of("", ui::rgba(8, 8, 8)).shapes, 1u);
}

// The distance from p to the polyline.
float off_line(ImVec2 p, const std::vector<ImVec2> &line) {
    float best = FLT_MAX;
    for (std::size_t i = 1; i < line.size(); ++i) {
        ImVec2 a = line[i - 1], b = line[i];
        float dx = b.x - a.x, dy = b.y - a.y, l2 = dx * dx + dy * dy;
        // The foot of the perpendicular is clamped to the segment, so beyond its ends the distance
        // is to the nearer end. A segment of no length would divide by zero, and its start is used
        // instead.
        float t = l2 > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / l2, 0.0f, 1.0f) : 0;
        best = std::min(best, std::hypot(p.x - a.x - t * dx, p.y - a.y - t * dy));
    }
    return best;
}

TEST(Painter, ThinningKeepsTheShapeWithinHalfAPoint) {
    struct Case {
        const char *name;
        std::vector<ImVec2> pts;
        std::size_t max_kept;
    };
    std::vector<Case> cases;
    // With radius 300, a chord may span about 0.115 radians before the arc bulges more than half a
    // point from it. Half a circle thus needs some 28 chords, and 40 kept points leave a little
    // slack.
    Case arc{"a wide arc", {}, 40};
    for (int i = 0; i <= 2000; ++i) {
        float a = static_cast<float>(i) * 3.14159f / 2000;
        arc.pts.push_back({400 + 300 * std::cos(a), 400 + 300 * std::sin(a)});
    }
    cases.push_back(arc);
    // Radius 12.6 over 30° bulges only about 0.43 from its chord, under the tolerance, so hardly
    // more than the two ends is needed.
    Case small{"an arc 6 points long", {}, 3};
    for (int i = 0; i <= 48; ++i) {
        float a = static_cast<float>(i) * 0.5236f / 48;
        small.pts.push_back({12.6f * std::sin(a), 12.6f * (1 - std::cos(a))});
    }
    cases.push_back(small);
    // The corners swing by 2 points, well over the tolerance, so leaving one out would show; all
    // 101 have to stay.
    Case zig{"a zigzag of 2 points", {}, 101};
    for (int i = 0; i <= 100; ++i)
        zig.pts.push_back({static_cast<float>(i) * 5, (i % 2) * 2.0f});
    cases.push_back(zig);
    // The ends coincide, so the chord between them has no length. The turning point must be kept
    // for its distance from that point, or the whole line would vanish.
    cases.push_back({"a straight back and forth", {{0, 0}, {100, 0}, {0, 0}}, 3});
    for (const Case &c : cases) {
        std::vector<ImVec2> kept;
        ui::thin_path(c.pts, 0.5f, kept);
        EXPECT_LE(kept.size(), c.max_kept) << c.name;
        EXPECT_EQ(kept.front().x, c.pts.front().x) << c.name;
        EXPECT_EQ(kept.back().y, c.pts.back().y) << c.name;
        // It is the dropped points that matter here: each input point must lie near the kept line,
        // with a thousandth more for float rounding.
        for (ImVec2 p : c.pts)
            EXPECT_LE(off_line(p, kept), 0.5f + 1e-3f) << c.name;
    }
    // The limit above is only an upper bound; this demands that the zigzag loses nothing. Index 2
    // relies on the order in which the cases were added.
    EXPECT_EQ(cases[2].pts.size(), [&] {
        std::vector<ImVec2> kept;
        ui::thin_path(cases[2].pts, 0.5f, kept);
        return kept.size();
    }());
}

// The vertices a call added, and their bounding box.
struct Box {
    // Starts inside out, so that the first vertex sets both corners; with no vertices it stays
    // that way.
    ImVec2 min{FLT_MAX, FLT_MAX}, max{-FLT_MAX, -FLT_MAX};
};
// from is the vertex buffer's size before the call being measured, so older text in the same list
// does not count.
Box box_of(const ImDrawList &l, int from) {
    Box b;
    for (int i = from; i < l.VtxBuffer.Size; ++i) {
        ImVec2 q = l.VtxBuffer[i].pos;
        b.min = {std::min(b.min.x, q.x), std::min(b.min.y, q.y)};
        b.max = {std::max(b.max.x, q.x), std::max(b.max.y, q.y)};
    }
    return b;
}

TEST(Painter, TextAnchoredTurnedAndSlanted) {
    test::PaintFrame f;
    Painter p(f.list(), {});
    ui::TextStyle st{.size = 20, .colour = ui::rgba(0, 0, 0), .anchor = ui::kCentre};
    ImVec2 size = p.text_size("Heights", st);
    // The turned case tells width from height, which works only if the text is clearly wider than
    // tall.
    ASSERT_GT(size.x, size.y);

    int from = f.list().VtxBuffer.Size;
    p.text({300, 200}, "Heights", st);
    Box upright = box_of(f.list(), from);
    EXPECT_NEAR((upright.min.x + upright.max.x) / 2, 300, 2);
    EXPECT_NEAR((upright.min.y + upright.max.y) / 2, 200, 4);

    from = f.list().VtxBuffer.Size;
    st.angle_deg = 90;
    p.text({300, 200}, "Heights", st);
    Box turned = box_of(f.list(), from);
    // A quarter turn swaps the extents: the turned height is the upright width and the other way
    // round.
    EXPECT_NEAR(turned.max.y - turned.min.y, upright.max.x - upright.min.x, 1);
    EXPECT_NEAR(turned.max.x - turned.min.x, upright.max.y - upright.min.y, 1);

    from = f.list().VtxBuffer.Size;
    st.angle_deg = 0;
    st.italic = true;
    p.text({300, 200}, "Heights", st);
    Box slanted = box_of(f.list(), from);
    // Slanting pushes the glyphs' tops to the right but moves nothing up or down, so the right
    // edge grows while the top stays put.
    EXPECT_GT(slanted.max.x, upright.max.x + 1);
    EXPECT_NEAR(slanted.min.y, upright.min.y, 0.01);

    // The anchor is now the text's far corner, so the text ends at x = 300 instead of being
    // centred on it; half a point is allowed over.
    st.anchor = {1, 1};
    from = f.list().VtxBuffer.Size;
    st.italic = false;
    p.text({300, 200}, "Heights", st);
    EXPECT_LE(box_of(f.list(), from).max.x, 300.5f);
}

TEST(Painter, ChannelsOrderTheOverlayAndTexturesNeedARenderer) {
    test::PaintFrame f;
    ImDrawList &l = f.list();
    Painter p(l, {}, nullptr, nullptr);
    // Taken before the split. The merge joins the channels in order, so this becomes the first
    // index of channel 0 although channel 1 was painted earlier.
    int from = l.IdxBuffer.Size;
    p.split(2);
    p.channel(1);
    p.disc({10, 10}, 5, ui::rgba(255, 0, 0));
    p.channel(0);
    p.disc({10, 10}, 5, ui::rgba(0, 0, 255));
    p.merge();
    // After the merge the first triangle painted is channel 0's blue.
    ImDrawIdx first = l.IdxBuffer[from];
    EXPECT_EQ(l.VtxBuffer[first].col, ui::rgba(0, 0, 255));

    ui::NoTextures none;
    Painter q(l, {}, nullptr, &none);
    std::uint8_t px[4] = {1, 2, 3, 4};
    // Without a renderer to hold textures, image reports false, which lets the caller notice that
    // no picture was painted.
    EXPECT_FALSE(q.image("photo", {1, 1, px}, {ImVec2{0, 0}, {1, 0}, {1, 1}, {0, 1}}));
}

// What a painter's call appended to the list, as positions.
template <class Paint> std::vector<ImVec2> painted(ImDrawList &l, Paint paint) {
    // The call runs between two readings of the list, so several calls can share one frame and
    // still be told apart.
    const int before = l.VtxBuffer.Size;
    paint();
    std::vector<ImVec2> out;
    for (int i = before; i < l.VtxBuffer.Size; ++i)
        out.push_back(l.VtxBuffer[i].pos);
    return out;
}

float farthest(const std::vector<ImVec2> &pts, ImVec2 from) {
    // Returns 0 for no points, so callers check separately that something was painted.
    float d = 0;
    for (ImVec2 q : pts)
        d = std::max(d, std::hypot(q.x - from.x, q.y - from.y));
    return d;
}

bool same(const std::vector<ImVec2> &a, const std::vector<ImVec2> &b) {
    // Giving both ends makes different lengths unequal instead of reading past the shorter list.
    // Positions are compared exactly, and two empty lists count as the same.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](ImVec2 p, ImVec2 q) { return p.x == q.x && p.y == q.y; });
}

// ImGui chooses a circle's segments from a table it reads at (int)(r +
// 0.999999f): its first entry, 0, is divided by for radii of a millionth
// of a point (a ring's radius is ours less half a point), and radii from
// 2^31 points index far outside it.
TEST(Painter, CirclesOfAnyRadiusNeverReachImGuisTableOutOfRange) {
    struct Case {
        float radius;
        bool ring, disc; // painted
    };
    // A radius of 1e-7 still paints a disc, but the ring's, half a point less, is negative and
    // paints nothing. At 0.5000008 the ring is left with about 8e-7; adding 0.999999 stays below
    // 1, so it would land on the table's entry 0.
    const Case cases[] = {
        {0, false, false},         {-3, false, false},      {1e-7f, false, true},
        {0.5000008f, true, true},  {10, true, true},        {1e12f, true, true},
        {INFINITY, false, false},  {NAN, false, false},
    };
    const ImVec2 c{100, 100};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.radius);
        test::PaintFrame f;
        Painter p(f.list(), {});
        auto ring = painted(f.list(), [&] { p.ring(c, k.radius, {1, ui::rgba(0, 0, 0)}); });
        auto disc = painted(f.list(), [&] { p.disc(c, k.radius, ui::rgba(0, 0, 0)); });
        EXPECT_EQ(!ring.empty(), k.ring);
        EXPECT_EQ(!disc.empty(), k.disc);
        if (k.radius == 1e12f) {
            // Compared as a ratio, since neighbouring floats near 1e12 are 65,536 apart and no
            // fixed tolerance in points would make sense.
            EXPECT_NEAR(farthest(ring, c) / k.radius, 1, 1e-3);
            EXPECT_NEAR(farthest(disc, c) / k.radius, 1, 1e-3);
        }
    }
    // Where ImGui can choose, it still does: the same vertices as its own.
    for (float r : {0.75f, 10.0f, 1e6f}) {
        test::PaintFrame f;
        ImDrawList &l = f.list();
        Painter p(l, {});
        const ImU32 k = ui::rgba(0, 0, 0);
        EXPECT_TRUE(same(painted(l, [&] { p.ring(c, r, {1.5f, k}); }),
                         painted(l, [&] { l.AddCircle(c, r, k, 0, 1.5f); })))
            << r;
        EXPECT_TRUE(same(painted(l, [&] { p.disc(c, r, k); }),
                         painted(l, [&] { l.AddCircleFilled(c, r, k); })))
            << r;
    }
}

// A box's corners go through the same table, rounded by at most half its
// shorter side less a point (its outline half a point inside).
TEST(Painter, BoxesWithBadCornersOrRoundingsPaintNothingAndHugeOnesAreRounded) {
    struct Case {
        ImVec2 min, max;
        float rounding;
        bool painted;
    };
    // A side of 2.0000005 leaves half of it less one, about 2.5e-7, as the rounding. The outline
    // loses half a point on both sides, so it reaches the same value from a side of 3.0000005.
    const Case cases[] = {
        {{NAN, 0}, {10, 10}, 2, false},
        {{0, 0}, {INFINITY, 10}, 2, false},
        {{-INFINITY, 0}, {10, 10}, 0, false},
        {{0, 0}, {10, 10}, NAN, false},
        {{0, 0}, {10, 10}, INFINITY, false},
        {{0, 0}, {2.0000005f, 10}, 1, true}, // the fill's corners a millionth of a point
        {{0, 0}, {3.0000005f, 10}, 1, true}, // the outline's
        {{-1e10f, -1e10f}, {1e10f, 1e10f}, 1e10f, true},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(testing::Message() << k.min.x << "," << k.min.y << " " << k.max.x << ","
                                        << k.max.y << " r " << k.rounding);
        test::PaintFrame f;
        Painter p(f.list(), {});
        auto fill = painted(f.list(), [&] { p.box(k.min, k.max, k.rounding, ui::rgba(0, 0, 0)); });
        // Fill and outline are painted apart because they round differently; a case must hold for
        // both.
        auto line = painted(f.list(), [&] {
            p.box(k.min, k.max, k.rounding, std::nullopt, ui::Stroke{1, ui::rgba(0, 0, 0)});
        });
        EXPECT_EQ(!fill.empty(), k.painted);
        EXPECT_EQ(!line.empty(), k.painted);
        if (k.rounding == 1e10f) {
            // Rounded to all but a circle: no vertex out at a square's corner.
            EXPECT_LT(farthest(fill, {0, 0}), 1.01e10f);
            EXPECT_LT(farthest(line, {0, 0}), 1.01e10f);
        }
    }
    test::PaintFrame f;
    ImDrawList &l = f.list();
    Painter p(l, {});
    const ImU32 k = ui::rgba(0, 0, 0);
    // With both given, the fill must come first and the outline after it, vertex for vertex as
    // from ImGui's own two calls.
    EXPECT_TRUE(same(painted(l, [&] { p.box({0, 0}, {40, 20}, 4, k, ui::Stroke{2, k}); }),
                     painted(l, [&] {
                         l.AddRectFilled({0, 0}, {40, 20}, k, 4);
                         l.AddRect({0, 0}, {40, 20}, k, 4, ImDrawFlags_None, 2);
                     })));
}

} // namespace
} // namespace cv::gui
