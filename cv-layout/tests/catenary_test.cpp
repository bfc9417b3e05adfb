/*
 * Places masts, portals and wires on small hand-built layouts and compares them with worked-out
 * millimetres, after pinning down the lookups placement rests on: spans, wire pieces and offsets
 * per catenary system, and the scale, spacing and clearance figures of the nem functions. Layouts
 * come from with_system, straight_run and parallel or are built inside a test, go through
 * catenary_masts, and the plan is read back, often as the bare distances that places extracts.
 * Plain numbers such as 360 and 25.5 hold for a default Layout, which means scale 87 and the
 * system nem.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "cv/layout/catenary.hpp"
#include "cv/layout/nem.hpp"
#include "cv/testing/track.hpp"

namespace cv {
namespace {

using namespace test;
// As a radius it means straight track; elsewhere it serves as a bad scale and as the start of a
// minimum search.
constexpr double kInf = std::numeric_limits<double>::infinity();

// Fills settings.catenary even when the id is nullopt, so a test can go on to set span_mm or
// mast_side_mm through the arrow.
Layout with_system(std::optional<std::string> id) {
    Layout l;
    l.settings.catenary = CatenarySettings{};
    l.settings.catenary->system = std::move(id);
    return l;
}

TEST(CatenarySystem, UnknownOrAbsentSystemIsNem) {
    EXPECT_EQ(catenary_system(Layout{}).id, "nem");
    EXPECT_EQ(catenary_system(with_system("foo")).id, "nem");
    EXPECT_EQ(CatenarySystem::all().size(), 5u);
    // The Layout passed here is gone at the end of the statement, so the system that comes back
    // must not point into it.
    const auto &nem = catenary_system(Layout{});
    EXPECT_TRUE(nem.wires.empty());
    EXPECT_FALSE(nem.mast_part);
    EXPECT_DOUBLE_EQ(catenary_span(Layout{}, kInf), 360);
}

TEST(CatenarySystem, SpansByRadiusAndSystem) {
    // The wire hangs as a chord from 6.5 mm outside the track at the masts to 6.5 mm inside at
    // mid-span. That is a sagitta of 13 mm, and s = sqrt(8 * 360 * 13) = 193.49 is the same value
    // as 4 * sqrt(6.5 * 360).
    EXPECT_NEAR(catenary_span(Layout{}, 360), 4 * std::sqrt(6.5 * 360), 1e-9);
    EXPECT_NEAR(catenary_span(Layout{}, 360), 193.49, 0.01);
    // The two maerklin systems have their own spans on curves, 173 and 270 at radius 360, but
    // agree with nem on 360 for straight track.
    EXPECT_DOUBLE_EQ(catenary_span(with_system("maerklin"), 360), 173);
    EXPECT_DOUBLE_EQ(catenary_span(with_system("maerklin"), kInf), 360);
    EXPECT_DOUBLE_EQ(catenary_span(with_system("maerklin-old"), 360), 270);
    EXPECT_DOUBLE_EQ(catenary_span(with_system("maerklin-old"), kInf), 360);
    Layout v = with_system("viessmann");
    // A wanted span is held to what the system allows: 600 comes back as 500. The 1 mm further
    // down is ignored in favour of the default 360, not raised to some smallest span.
    v.settings.catenary->span_mm = 600;
    EXPECT_DOUBLE_EQ(catenary_span(v, kInf), 500);
    Layout small = with_system(std::nullopt);
    small.settings.catenary->span_mm = 1;
    EXPECT_DOUBLE_EQ(catenary_span(small, kInf), 360);
    Layout n = Layout{};
    n.settings.scale = 160;
    // Spans shrink with the scale, here to 360 * 87 / 160 = 195.75 mm.
    EXPECT_DOUBLE_EQ(catenary_span(n, -5), 360 * 87.0 / 160); // a bad radius is straight
}

TEST(CatenarySystem, WireForSpan) {
    struct Case {
        const char *sys;
        double span, radius;
        const char *part;
        WireFit fit;
    };
    // A span may be met by one piece, by two joined pieces (the part then names both with a plus),
    // or by a longer piece cut down. The radius can rule a piece out: sommerfeldt covers 200 mm at
    // radius 450 but finds nothing at 350.
    for (Case c : {Case{"maerklin", 171, kInf, "70172", WireFit::exact},
                   Case{"maerklin", 150, 500, "70142 + 70231", WireFit::exact},
                   Case{"maerklin", 200, 500, nullptr, WireFit::none},
                   Case{"viessmann", 175, kInf, "4151", WireFit::exact},
                   Case{"sommerfeldt", 200, 450, "142", WireFit::cut},
                   Case{"sommerfeldt", 200, 350, nullptr, WireFit::none}}) {
        auto [piece, fit] =
            CatenarySystem::by_id(std::string(c.sys)).wire_for_span(c.span, c.radius);
        EXPECT_EQ(fit, c.fit) << c.sys << " " << c.span;
        if (c.part) {
            // The assertion leaves the test when there is no piece, so the dereference on the next
            // line is never reached with an empty one.
            ASSERT_TRUE(piece) << c.sys << " " << c.span;
            EXPECT_EQ(piece->part, c.part);
        } else {
            EXPECT_FALSE(piece);
        }
    }
}

TEST(CatenarySystem, CrossSpanParts) {
    const auto &m = CatenarySystem::by_id(std::string("maerklin"));
    // Each width has its own part: 4 and 3 give different numbers and 5 gives none, with no
    // fallback to the largest. The older system still answers for 9.
    EXPECT_EQ(m.cross_span_part(4, 0), "74132");
    EXPECT_EQ(m.cross_span_part(3, 0), "74131");
    EXPECT_FALSE(m.cross_span_part(5, 0));
    EXPECT_EQ(CatenarySystem::by_id(std::string("maerklin-old")).cross_span_part(9, 300), "7016");
}

TEST(CatenarySystem, ClearancesAndOffsets) {
    EXPECT_DOUBLE_EQ(lineside_clearance(Layout{}, kInf), 25.5);
    // The clearance grows on curves by the widening: 25.5 + 7.8 = 33.3, where 7.8 is what
    // curve_widening gives for the same radius in CurveTablesInterpolate.
    EXPECT_NEAR(lineside_clearance(Layout{}, 360), 33.3, 1e-9);
    // A system with its own mast and portal offsets uses them, 34 and 40 here; nem has none for
    // the portal leg and falls back to the clearance of 25.5.
    EXPECT_DOUBLE_EQ(mast_distance(with_system("maerklin"), kInf), 34);
    EXPECT_DOUBLE_EQ(portal_leg_offset(with_system("maerklin"), kInf), 40);
    EXPECT_DOUBLE_EQ(portal_leg_offset(Layout{}, kInf), 25.5);
    Layout own = with_system("maerklin");
    own.settings.catenary->mast_side_mm = 10; // never below the clearance
    EXPECT_DOUBLE_EQ(mast_distance(own, kInf), 25.5);
}

TEST(Nem, NearestScaleAndFactor) {
    // Zero, negative, infinite and NaN scales all end at H0 with factor 1, so sizes multiplied by
    // the factor stay finite.
    for (double bad : {0.0, -3.0, kInf, std::numeric_limits<double>::quiet_NaN()}) {
        EXPECT_EQ(nem::nearest_scale(bad).scale.name, "H0");
        EXPECT_DOUBLE_EQ(nem::nearest_scale(bad).factor, 1);
    }
    auto n = nem::nearest_scale(100);
    EXPECT_EQ(n.scale.name, "H0");
    // The factor carries sizes from the table's scale to the real one: 87 / 100 = 0.87.
    EXPECT_DOUBLE_EQ(n.factor, 0.87);
    // Distance between scales is a ratio, not a difference. The geometric mean 102.18 is equally
    // far from 87 and 120 by ratio, while by difference it would be closer to 87 and give H0.
    EXPECT_EQ(nem::nearest_scale(std::sqrt(120.0 * 87.0)).scale.name, "TT"); // the earlier on a tie
    EXPECT_TRUE(nem::is_nem_scale(87));
    EXPECT_FALSE(nem::is_nem_scale(100));
    EXPECT_EQ(nem::track_spacing(87), (std::pair{46.0, 52.0}));
    EXPECT_DOUBLE_EQ(nem::clearance_height(87), 57);
    EXPECT_DOUBLE_EQ(nem::low_zone_height(160), 6);
}

TEST(Nem, CurveTablesInterpolate) {
    // The group letter may be lower case. An infinite radius gives the plain straight-track
    // spacing, the same 46 that track_spacing returns first.
    EXPECT_NEAR(nem::curve_track_spacing(87, 360, U'a'), 54.6, 1e-9);
    EXPECT_DOUBLE_EQ(nem::curve_track_spacing(87, 300, U'A'), 55);
    EXPECT_DOUBLE_EQ(nem::curve_track_spacing(87, kInf, U'A'), 46);
    EXPECT_DOUBLE_EQ(nem::curve_track_spacing(22.5, kInf, U'C'), 181);
    EXPECT_NEAR(nem::curve_widening(87, 16.5, 360, U'A'), 7.8, 1e-9);
    EXPECT_DOUBLE_EQ(nem::curve_widening(87, 16.5, kInf, U'A'), 0);
    // A large finite radius gives exactly 0 as well, so the widening ends before the radius
    // becomes infinite.
    EXPECT_DOUBLE_EQ(nem::curve_widening(87, 16.5, 5000, U'A'), 0);
}

TEST(Nem, NarrowGauge) {
    EXPECT_EQ(nem::narrow_gauge(87, 12), (std::pair{48.0, 38.0}));
    EXPECT_EQ(nem::narrow_gauge(87, 9), (std::pair{46.0, 36.0}));
    // 16.5 is the standard gauge at this scale, so there is no narrow-gauge entry and callers must
    // handle the empty result.
    EXPECT_FALSE(nem::narrow_gauge(87, 16.5));
    EXPECT_EQ(nem::narrow_clearance_height(87, 12), 48.0);
    // The half width on narrow gauge is half of the second narrow_gauge figure, 38 / 2 = 19;
    // standard gauge takes 21 from elsewhere.
    EXPECT_DOUBLE_EQ(nem::lineside_half_width(87, 12, true), 19);
    EXPECT_DOUBLE_EQ(nem::lineside_half_width(87, 16.5, true), 21);
    // H0m, group A: e = 14 m / 87 / 2; the sagitta at 500 mm.
    double e = 14000.0 / 87 / 2;
    // With e = 80.46 the widening is 500 - 493.48 = 6.52 mm.
    EXPECT_NEAR(nem::curve_widening(87, 12, 500, U'A'), 500 - std::sqrt(500.0 * 500 - e * e), 1e-9);
    // Here the radius is smaller than e, so the root would be taken of a negative number; the
    // widening stops at the radius itself instead of turning into NaN.
    EXPECT_DOUBLE_EQ(nem::curve_widening(87, 12, 50, U'A'), 50);
}

// ---- Mast placement --------------------------------------------------------

Layout straight_run(double length, bool catenary = true) {
    Layout l;
    l.nodes = {node("a"), node("b", length)};
    l.edges = {straight("e1", "a", "b", {0, 0}, {length, 0})};
    l.edges[0].catenary = catenary;
    return l;
}

// Keeps the plan's own order, so the comparisons below also check that masts come out sorted along
// the run.
std::vector<double> places(const CatenaryPlan &p) {
    std::vector<double> d;
    for (const auto &m : p.masts)
        d.push_back(m.distance);
    return d;
}

TEST(CatenaryMasts, StraightRunsSpacing) {
    auto p = catenary_masts(straight_run(1000));
    // Masts stand at full spans from the start and one closes the run; the last gap of 280 mm is
    // long enough to stay as it is.
    EXPECT_EQ(places(p), (std::vector<double>{0, 360, 720, 1000}));
    EXPECT_EQ(p.spans.size(), 3u);
    ASSERT_EQ(p.wires.size(), 1u);
    // One unbroken wire passes all four masts, with one point at each.
    EXPECT_EQ(p.wires[0].size(), 4u);
    for (const auto &m : p.masts) {
        EXPECT_DOUBLE_EQ(m.side, 1); // left of the run's direction
        EXPECT_NEAR(m.foot.y, 25.5, 1e-9);
        EXPECT_DOUBLE_EQ(m.wire_z, 70);
        EXPECT_TRUE(m.standalone);
    }
    // The stagger zigzags from mast to mast.
    EXPECT_NEAR(p.masts[0].wire_offset_mm, -4.3, 1e-12);
    EXPECT_NEAR(p.masts[1].wire_offset_mm, 4.3, 1e-12);
    // A mast at 720 would leave a gap of only 80 mm, so the 440 mm after the mast at 360 are
    // halved into two spans of 220.
    EXPECT_EQ(places(catenary_masts(straight_run(800))), (std::vector<double>{0, 360, 580, 800}));
}

TEST(CatenaryMasts, OnlyFullyMarkedRuns) {
    EXPECT_TRUE(catenary_masts(straight_run(1000, false)).masts.empty());
    Layout l = straight_run(500);
    l.nodes.push_back(node("c", 1000));
    // The second edge is not marked, and since both edges form one run, the marked one goes
    // without masts too.
    l.edges.push_back(straight("e2", "b", "c", {500, 0}, {1000, 0}));
    EXPECT_TRUE(catenary_masts(l).masts.empty());
    EXPECT_TRUE(catenary_masts(Layout{}).masts.empty());
}

// A table's bridge takes no wire, also where an older file marked it: it
// would span the pit from stop to stop.
TEST(CatenaryMasts, NoWireOverATablesBridge) {
    Layout l = straight_run(1000);
    Table t;
    t.id = "tp1";
    t.kind = TableKind::turn;
    // The table whose position names e1 is the only difference from the 1000 mm run that bears
    // four masts above.
    t.positions = {TablePosition{"1", "e1", 0.0}};
    l.tables.push_back(t);
    EXPECT_TRUE(catenary_masts(l).masts.empty());
}

TEST(CatenaryMasts, PinsKeepTheirPlaces) {
    Layout l = straight_run(1000);
    l.mast_pins = {MastPin{"e1", 500, std::nullopt}};
    auto p = catenary_masts(l);
    // A pin divides the run, and each side is spaced as if it were a run of its own: 360 and a
    // rest of 140 up to the pin, then again 360 and 140.
    EXPECT_EQ(places(p), (std::vector<double>{0, 360, 500, 860, 1000}));
    EXPECT_EQ(p.masts[2].pin, 0u);
    l.mast_pins = {MastPin{"e1", 420, std::nullopt}};
    // Up to this pin a full span would leave just 60 mm, so the 420 are halved; after it 780
    // leaves 220, which stays.
    EXPECT_EQ(places(catenary_masts(l)), (std::vector<double>{0, 210, 420, 780, 1000}));
}

TEST(CatenaryMasts, PinSideAgainstTheEdge) {
    // The run goes from a over b to c; its second edge is drawn from c to b.
    Layout l;
    l.nodes = {node("a"), node("b", 500), node("c", 1000)};
    l.edges = {straight("e0", "a", "b", {0, 0}, {500, 0}),
               straight("e1", "c", "b", {1000, 0}, {500, 0})};
    l.edges[0].catenary = true;
    l.edges[1].catenary = true;
    // Offset and side of a pin are given along its edge. The edge starts at c, so 250 from there
    // is 1000 - 250 = 750 on the run, and its right side is the run's left.
    l.mast_pins = {MastPin{"e1", 250, -1.0}};
    auto p = catenary_masts(l);
    const CatenaryMast *pinned = nullptr;
    for (const auto &m : p.masts)
        if (m.pin)
            pinned = &m;
    ASSERT_TRUE(pinned);
    EXPECT_DOUBLE_EQ(pinned->distance, 750);
    EXPECT_DOUBLE_EQ(pinned->side, 1); // the run's left
    EXPECT_NEAR(pinned->foot.y, 25.5, 1e-9);
}

TEST(CatenaryMasts, CurvesOutsideAndShorterSpans) {
    Layout l;
    Edge c = arc("c1", "a", "b", {0, 0}, 0, 360, 120);
    l.nodes = {node("a"), node("b", arc_end(c).x, arc_end(c).y)};
    c.catenary = true;
    l.edges = {c};
    auto p = catenary_masts(l);
    ASSERT_GE(p.masts.size(), 3u);
    EXPECT_NEAR(p.masts[1].distance - p.masts[0].distance, 4 * std::sqrt(6.5 * 360), 1e-9);
    for (const auto &m : p.masts) {
        EXPECT_DOUBLE_EQ(m.side, -1); // a left curve: outside is right
        // On a curve the wire is pulled to the outside at every mast, with no zigzag as on
        // straight track.
        EXPECT_NEAR(m.wire_offset_mm, -6.5, 1e-12);
        EXPECT_NEAR(Vec2::distance(m.foot, std::get<Arc>(c.geometry).centre), 360 + 33.3, 1e-6);
    }
    Layout old = l;
    old.settings.catenary = CatenarySettings{};
    old.settings.catenary->system = "maerklin-old";
    auto q = catenary_masts(old);
    EXPECT_NEAR(q.masts[1].distance - q.masts[0].distance, 270, 1e-9);
    EXPECT_GE(q.wires.size(), 1u);
    // This system's wire follows the track, so it needs no offset at the mast, and its longer span
    // of 270 applies.
    EXPECT_DOUBLE_EQ(q.masts[0].wire_offset_mm, 0);
}

TEST(CatenaryMasts, TunnelsHaveNoMastsAndBreakTheWire) {
    Layout l;
    l.nodes = {node("a"), node("b", 400), node("c", 800), node("d", 1200)};
    l.edges = {straight("e1", "a", "b", {0, 0}, {400, 0}),
               straight("e2", "b", "c", {400, 0}, {800, 0}),
               straight("e3", "c", "d", {800, 0}, {1200, 0})};
    for (auto &e : l.edges)
        e.catenary = true;
    l.edges[1].tunnel = true;
    l.settings.catenary = CatenarySettings{};
    l.settings.catenary->system = "maerklin-old"; // wire follows the track
    auto p = catenary_masts(l);
    for (const auto &m : p.masts)
        EXPECT_NE(m.edge_index, 1u);
    // The tunnel from 400 to 800 cuts the wire into one piece before it and one behind it.
    EXPECT_EQ(p.wires.size(), 2u);
    for (const auto &s : p.spans)
        EXPECT_TRUE(s.mid.x < 400 || s.mid.x > 800);
    // Leaves out the wires only; the masts are still placed.
    l.settings.catenary->masts_only = true;
    auto q = catenary_masts(l);
    EXPECT_FALSE(q.masts.empty());
    EXPECT_TRUE(q.wires.empty());
}

// The wire hangs over the track, for every system: across a tunnel it is
// broken, and round a bend whose masts stand far apart it follows the
// track, never a straight line across the board.
TEST(CatenaryMasts, TheWireStaysOverTheTrack) {
    for (const CatenarySystem &sys : CatenarySystem::all()) {
        for (const bool tunnel : {true, false}) {
            SCOPED_TRACE(sys.id + (tunnel ? " tunnel" : " bend"));
            Layout l = with_system(sys.id);
            l.nodes = {node("a"), node("b", 1000), node("c", 1000, 800), node("d", 0, 800)};
            l.edges = {straight("e1", "a", "b", {0, 0}, {1000, 0}),
                       straight("e2", "b", "c", {1000, 0}, {1000, 800}),
                       straight("e3", "c", "d", {1000, 800}, {0, 800})};
            for (auto &e : l.edges)
                e.catenary = true;
            l.edges[1].tunnel = tunnel;
            const CatenaryPlan p = catenary_masts(l);
            ASSERT_FALSE(p.wires.empty());
            // The track's centre line outside tunnels, every 5 mm.
            std::vector<Vec2> track;
            // Tunnel edges give no samples. A wire strung through the tunnel would pass (1000,
            // 400), which is 400 mm from the closest sample, and so fail below.
            for (const Edge &e : l.edges)
                for (double d = 0; !e.tunnel && d <= e.length_mm; d += 5)
                    track.push_back(e.pose_at(d).pos);
            for (const auto &wire : p.wires)
                for (std::size_t i = 1; i < wire.size(); ++i)
                    for (double t = 0; t <= 1; t += 0.05) {
                        // Walks along each piece of wire in steps of a twentieth, since its end
                        // points alone could lie over the track while the line between them cuts a
                        // corner.
                        const Vec2 q = wire[i - 1].xy() + (wire[i].xy() - wire[i - 1].xy()) * t;
                        double nearest = kInf;
                        for (Vec2 on : track)
                            nearest = std::min(nearest, std::hypot(q.x - on.x, q.y - on.y));
                        // The limit leaves room for the wire's offset at the masts and the 5 mm
                        // sampling, yet is far below the size of the bend.
                        ASSERT_LT(nearest, 40) << "wire point " << q.x << ", " << q.y;
                    }
        }
    }
}

// Lays tracks of 1000 mm side by side, 46 mm apart. With opposite set, the second is drawn from
// right to left, nodes and geometry together, so that its left side faces the first track.
Layout parallel(std::size_t tracks, bool opposite) {
    Layout l;
    for (std::size_t i = 0; i < tracks; ++i) {
        std::string n = std::to_string(i);
        double y = 46.0 * static_cast<double>(i);
        l.nodes.push_back(node("a" + n, 0, y));
        l.nodes.push_back(node("b" + n, 1000, y));
        Vec2 from{0, y}, to{1000, y};
        if (opposite && i == 1)
            std::swap(from, to);
        l.edges.push_back(opposite && i == 1 ? straight("e" + n, "b" + n, "a" + n, from, to)
                                             : straight("e" + n, "a" + n, "b" + n, from, to));
        l.edges.back().catenary = true;
    }
    return l;
}

TEST(CatenaryMasts, TwoTracksSideBySide) {
    auto p = catenary_masts(parallel(2, false));
    // Four masts for each track. The first track's masts leave the default left side for the right
    // one, so that none stand between the tracks.
    ASSERT_EQ(p.masts.size(), 8u);
    for (const auto &m : p.masts) {
        if (m.run == 0)
            EXPECT_NEAR(m.foot.y, -25.5, 1e-9);
        else
            EXPECT_NEAR(m.foot.y, 46 + 25.5, 1e-9);
    }
    // Opposite directions would put both masts between the tracks: the second is left out.
    auto q = catenary_masts(parallel(2, true));
    // The left sides would be at y = 25.5 for the first track and 46 - 25.5 = 20.5 for the second,
    // just 5 mm apart.
    EXPECT_EQ(q.masts.size(), 4u);
}

TEST(CatenaryMasts, ThreeTracksGetPortals) {
    auto p = catenary_masts(parallel(3, false));
    // Three tracks share one portal at each of the four mast places. Its legs stand outside the
    // outer tracks, at -25.5 and 117.5.
    ASSERT_EQ(p.portals.size(), 4u);
    for (const auto &portal : p.portals) {
        EXPECT_EQ(portal.tracks, 3u);
        EXPECT_NEAR(portal.leg_a.y, -25.5, 1e-9);
        EXPECT_NEAR(portal.leg_b.y, 92 + 25.5, 1e-9);
        EXPECT_DOUBLE_EQ(portal.top_z, 85);
    }
    // The plan still lists a mast entry per track, but the portal carries it, so none is to be
    // built as a mast of its own.
    for (const auto &m : p.masts)
        EXPECT_FALSE(m.standalone);
}

TEST(CatenaryMasts, MaerklinMastsStandAtTheirOffset) {
    Layout l = straight_run(1000);
    l.settings.catenary = CatenarySettings{};
    l.settings.catenary->system = "maerklin";
    auto p = catenary_masts(l);
    ASSERT_FALSE(p.masts.empty());
    // Uses the system's own mast distance of 34 rather than the clearance of 25.5.
    EXPECT_NEAR(p.masts[0].foot.y, 34, 1e-9);
}

} // namespace
} // namespace cv
