#include <algorithm>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "app/canvas/track/drag.hpp"
#include "app_fixture.hpp"
#include "harness/paint_frame.hpp"
#include "plan_fixture.hpp"
#include "ui/canvas/painter.hpp"
#include "ui/canvas/painters/track_draw.hpp"

namespace cv::gui {
namespace {

using namespace test::plans;
using ui::rgba;

const ImU32 kBed = rgba(196, 192, 184), kSleeper = rgba(120, 98, 78), kRail = rgba(70, 74, 82),
            kLine = rgba(70, 78, 90), kFaint = rgba(200, 204, 210),
            kBand = rgba(200, 204, 210, 102), kClosure = rgba(215, 140, 0),
            kSelection = rgba(36, 98, 235, 140);

class TrackDraw : public test::AppTest {
  protected:
    App &open(Layout l) {
        App &a = start({"--no-start"});
        a.appearance = Appearance::Light;
        a.replace_layout(std::move(l), std::nullopt);
        return a;
    }
    // One frame of the track layer at `zoom`, the view's corner at `pan`.
    ui::PaintCounts paint(App &ed, float zoom, Vec2 pan = {-50, -150},
                          std::vector<std::uint8_t> inactive = {},
                          std::vector<std::uint8_t> skip = {}) {
        ed.drawn.refresh(ed.layout(), ed.layout_revision);
        ed.drawn.refresh_filters(ed.layout(), ed.view_filters);
        test::PaintFrame frame;
        ui::PaintCounts counts;
        ui::Painter p(frame.list(), {pan, zoom, {0, 0}}, &counts);
        track_draw::draw_track(ed, p, {0, 0, 1200, 800}, inactive, skip);
        return counts;
    }
    static std::set<ImU32> colours(const ui::PaintCounts &c) {
        std::set<ImU32> out;
        if (auto *cs = c.colours("track"))
            for (const auto &[col, n] : *cs)
                out.insert(col);
        return out;
    }
};

TEST_F(TrackDraw, WhatEachZoomPaints) {
    App &a = open(pieces_layout());
    struct Case {
        float zoom;
        std::set<ImU32> colours;
    } cases[] = {
        {0.49f, {kLine}},
        {0.5f, {kBed, kRail}},
        {1.39f, {kBed, kRail}},
        {1.4f, {kBed, kSleeper, kRail}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(colours(paint(a, c.zoom)), c.colours) << c.zoom;
    // Sleepers every 9 mm: 11 on each 100 mm piece, five pieces.
    EXPECT_EQ(paint(a, 1.4f).of("track", kSleeper).shapes, 55u);
    // Two rails per piece.
    EXPECT_EQ(paint(a, 1.4f).of("track", kRail).shapes, 10u);
}

TEST_F(TrackDraw, TunnelsShowOnlyTheirBandAndDashes) {
    Layout l = pieces_layout();
    for (Edge &e : l.edges)
        e.tunnel = true;
    App &a = open(l);
    EXPECT_EQ(colours(paint(a, 2)), (std::set<ImU32>{kBand, kLine}));
    auto c = paint(a, 2);
    EXPECT_EQ(c.of("track", kBand).shapes, 5u);
    EXPECT_EQ(c.of("track", kLine).shapes, 5u); // one dashed line each
}

TEST_F(TrackDraw, SkippedCulledGuideAndHiddenPieces) {
    Layout l = pieces_layout();
    l.edges[0].guide = true;
    l.edges[1].layer = "off";
    l.layers.push_back({"off", "", true, false});
    App &a = open(l);
    // Guide, hidden and skipped edges: 0, 1 and 2 left out.
    EXPECT_EQ(paint(a, 0.3f, {-50, -150}, {}, {0, 0, 1}).of("track", kLine).shapes, 2u);
    a.faint_hidden = true;
    auto c = paint(a, 0.3f);
    EXPECT_EQ(c.of("track", kFaint).shapes, 1u);
    EXPECT_EQ(c.of("track", kLine).shapes, 3u);
    // A view far away culls everything.
    EXPECT_EQ(paint(a, 1, {5000, 5000}).total("track").shapes, 0u);
    // The 50 mm margin still draws a piece just outside.
    EXPECT_GT(paint(a, 1, {340, -100}).total("track").shapes, 0u);
}

TEST_F(TrackDraw, SelectionClosureAndDimmedLevels) {
    Layout l = pieces_layout();
    l.edges[2].closure = true;
    l.edges[3].layer = "upper";
    l.edges[3].closure = true;
    App &a = open(l);
    a.selected_edges = {"s1"};
    auto c = paint(a, 1);
    // Edge 3 is on the other level: one faint line, no closure mark.
    EXPECT_EQ(c.of("track", kClosure).shapes, 1u);
    EXPECT_EQ(c.of("track", kFaint).shapes, 1u);
    EXPECT_EQ(c.of("track", kSelection).shapes, 1u);
    EXPECT_EQ(c.of("track", kBed).shapes, 4u);
    a.selected_edges = {"f1"}; // a dimmed piece keeps its band
    c = paint(a, 1);
    EXPECT_EQ(c.of("track", kFaint).shapes, 4u);
    EXPECT_EQ(c.of("track", kSelection).shapes, 1u);
    a.selected_edges.clear();
    EXPECT_EQ(paint(a, 1).of("track", kFaint).shapes, 0u);
}

TEST_F(TrackDraw, WholeTurnoutsDrawTheirOwnRails) {
    App &a = open(turnout_layout());
    a.drawn.refresh(a.layout(), a.layout_revision);
    a.drawn.build_turnouts(a.layout());
    ASSERT_TRUE(a.drawn.turnout_rails[0]);
    const std::size_t own = a.drawn.turnout_rails[0]->size();
    auto c = paint(a, 2, {-50, -100});
    EXPECT_EQ(c.of("track", kRail).shapes, own);
    EXPECT_EQ(c.of("track", kSleeper).shapes, a.drawn.turnout_sleepers[0].size());

    // A leg partly in a tunnel: drawn like plain track, two rails per
    // open stretch and plain sleepers.
    Layout l = turnout_layout();
    l.edges[1].tunnel = true;
    App &b = open(l);
    auto t = paint(b, 2, {-50, -100});
    EXPECT_EQ(t.of("track", kRail).shapes, 2u);
    EXPECT_EQ(t.of("track", kBand).shapes, 1u);
}

TEST_F(TrackDraw, BladesStandAtTheDefaultPosition) {
    App &a = open(turnout_layout());
    // The vertices of the moving blades differ between the two positions.
    auto blade_vertices = [&](const std::string &position) {
        Layout l = turnout_layout();
        l.turnouts[0].default_position = position;
        a.replace_layout(l, std::nullopt);
        a.drawn.refresh(a.layout(), a.layout_revision);
        a.drawn.refresh_filters(a.layout(), a.view_filters);
        test::PaintFrame frame;
        ui::Painter p(frame.list(), {{-50, -100}, 2, {0, 0}});
        track_draw::draw_track(a, p, {0, 0, 1200, 800}, {}, {});
        std::vector<ImVec2> out;
        for (const ImDrawVert &v : frame.list().VtxBuffer)
            if (v.col == kRail)
                out.push_back(v.pos);
        return out;
    };
    auto straight_pos = blade_vertices("straight");
    auto curve_pos = blade_vertices("curve");
    auto none = blade_vertices("nothing");
    ASSERT_EQ(straight_pos.size(), none.size());
    bool same = true, differ = false;
    for (std::size_t i = 0; i < none.size(); ++i) {
        same = same && straight_pos[i].x == none[i].x && straight_pos[i].y == none[i].y;
        differ = differ || i >= curve_pos.size() || curve_pos[i].x != none[i].x ||
                 curve_pos[i].y != none[i].y;
    }
    EXPECT_TRUE(same) << "no position named: leg 0";
    EXPECT_TRUE(differ);
}

TEST_F(TrackDraw, MovedPiecesShowWhereTheMoveWouldPutThem) {
    App &a = open(pieces_layout());
    a.drawn.refresh(a.layout(), a.layout_revision);
    a.drawn.refresh_filters(a.layout(), a.view_filters);
    // The opaque bed and rail vertices of one painting, in screen points
    // (zoom 1: plan mm less the pan).
    const auto painted = [&](bool moving_only) {
        test::PaintFrame frame;
        ui::Painter p(frame.list(), {{-50, -150}, 1, {0, 0}});
        if (moving_only)
            track_draw::draw_moving_track(a, p, {0, 0, 1200, 800}, {}, {});
        else
            track_draw::draw_track(a, p, {0, 0, 1200, 800}, {}, {});
        std::vector<ImVec2> out;
        for (const ImDrawVert &v : frame.list().VtxBuffer)
            if (v.col == kBed || v.col == kRail)
                out.push_back(v.pos);
        return out;
    };
    // A straight's shapes have their vertices at its ends and 40 mm
    // across: s1's start (0, 0) is no other piece's.
    const auto on_s1 = [](ImVec2 v) { return v.x < 100 && std::fabs(v.y - 150) < 25; };
    const auto moved = [](ImVec2 v) { return std::fabs(v.y - 30) < 25; };

    EXPECT_EQ(track_draw::moving_key(a), 0u);
    EXPECT_TRUE(painted(true).empty()) << "no drag: nothing painted apart";
    EXPECT_TRUE(std::ranges::any_of(painted(false), on_s1));

    a.canvas_state().drag.state = move_drag(a.layout(), {"s1"}, false, {50, 0}, {});
    a.canvas_state().drag.as<Drag::Move>()->offset = {0, -120};
    EXPECT_NE(track_draw::moving_key(a), 0u);
    // The plan's painting keeps s1 where it stands, unseen, and the rest as it was.
    const std::vector<ImVec2> kept = painted(false);
    EXPECT_FALSE(std::ranges::any_of(kept, on_s1));
    EXPECT_FALSE(std::ranges::any_of(kept, moved));
    EXPECT_TRUE(std::ranges::any_of(kept, [](ImVec2 v) { return v.x > 170 && std::fabs(v.y - 150) < 20; }));
    // The drag's own painting shows s1 alone, 120 mm up.
    const std::vector<ImVec2> alone = painted(true);
    ASSERT_FALSE(alone.empty());
    EXPECT_TRUE(std::ranges::all_of(alone, moved));
    EXPECT_TRUE(std::ranges::all_of(alone, [](ImVec2 v) { return v.x > 30 && v.x < 170; }));

    // A client's edit during the drag moves the edges in the list: the group is found by its ids.
    Layout l = a.layout();
    std::swap(l.edges[0], l.edges[4]);
    a.replace_layout(l, std::nullopt);
    a.canvas_state().drag.state = move_drag(pieces_layout(), {"s1"}, false, {50, 0}, {});
    a.canvas_state().drag.as<Drag::Move>()->offset = {0, -120};
    a.drawn.refresh(a.layout(), a.layout_revision);
    a.drawn.refresh_filters(a.layout(), a.view_filters);
    EXPECT_FALSE(std::ranges::any_of(painted(false), on_s1));
    const std::vector<ImVec2> after = painted(true);
    ASSERT_FALSE(after.empty());
    EXPECT_TRUE(std::ranges::all_of(after, moved));
}

} // namespace
} // namespace cv::gui
