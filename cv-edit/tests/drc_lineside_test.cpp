// The room beside the track for the terrain's walls, and the tunnel portals
// measured against the track through them.

#include "cv/edit/drc.hpp"

#include <gtest/gtest.h>

#include "cv/layout/terrain/terrain.hpp"
#include "cv/testing/parts.hpp"
#include "cv/testing/track.hpp"

namespace cv::edit::drc {
namespace {

// 1000 mm of straight track along +x; with `tunnel`, 300 mm more in a
// tunnel from (1000, 0), its mouth at n2.
Layout beside_track(bool tunnel = false) {
    Layout l;
    test::add_straight(l, "e", "n1", "n2", {0, 0}, {1000, 0});
    if (tunnel)
        test::add_straight(l, "t", "n2", "n3", {1000, 0}, {1300, 0}).tunnel = true;
    return l;
}

Wall wall(std::vector<Vec2> points) {
    Wall w;
    w.points = std::move(points);
    w.thickness_mm = 10;
    return w;
}

struct Case {
    std::string name;
    Layout layout;
    Rule rule;
    bool in_scope = true;
    std::vector<std::string> messages;
    std::vector<std::string> keys{};
    std::vector<double> limits{};
};

std::vector<Case> cases() {
    const Rule room{.kind = RuleKind::lineside_clearance, .value = 30};
    std::vector<Case> out;

    // Its face 15 mm from the centre on both segments: one finding each.
    Layout three = beside_track();
    three.terrain.emplace().walls = {wall({{200, 20}, {400, 20}, {600, 20}})};
    out.push_back({"three points, two segments",
                   three,
                   room,
                   true,
                   {"wall 1 15 mm from the track centre (least 30 mm)",
                    "wall 1 15 mm from the track centre (least 30 mm)"},
                   {"drc-lineside", "drc-lineside"},
                   {30, 30}});

    // A single point is no wall, but it keeps its number; the far segment
    // of the next one is out of the way.
    Layout numbered = beside_track();
    numbered.terrain.emplace().walls = {wall({{100, 10}}),
                                        wall({{500, -25}, {700, -40}, {900, -200}})};
    out.push_back({"numbered from 1, short walls counted",
                   numbered,
                   room,
                   true,
                   {"wall 2 20 mm from the track centre (least 30 mm)"}});

    // Its top only 0.2 mm above the rail: trains pass over it.
    Layout low = beside_track();
    low.terrain.emplace().walls = {wall({{200, 20}, {600, 20}})};
    low.terrain->walls[0].high_mm = 0.2;
    low.terrain->walls[0].low_mm = 0;
    out.push_back({"a wall below the rail's top", low, room, true, {}});

    // Default portal: 70 mm wide, the track's 11 mm plus 80 mm high.
    Layout narrow = beside_track(true);
    narrow.terrain.emplace().portals = {Portal{"n2", 0, 60.0, {}, {}, {}, {}}};
    out.push_back({"a 60 mm portal, 31 mm half width",
                   narrow,
                   Rule{.kind = RuleKind::lineside_clearance, .value = 31},
                   true,
                   {"tunnel portal 60 mm wide (least 62 mm)"},
                   {"drc-portal-width"},
                   {62}});
    out.push_back({"a 60 mm portal, 30 mm half width", narrow, room, true, {}});

    Layout squat = narrow;
    squat.terrain->portals[0].height_mm = 20;
    // HL4 at 1:87, 57 mm, above the track's 11 mm.
    out.push_back({"too narrow and too low: width first",
                   squat,
                   Rule{.kind = RuleKind::lineside_clearance, .value = 31},
                   true,
                   {"tunnel portal 60 mm wide (least 62 mm)",
                    "tunnel portal 20 mm high above the track's base (least 68 mm)"},
                   {"drc-portal-width", "drc-portal-height"},
                   {62, 68}});

    // Far out on the plan: its cells are the last ones there are.
    Layout far = beside_track();
    Building shed;
    shed.pos = {1e300, 1e300};
    shed.placeholder = Placeholder{};
    shed.placeholder->length_mm = shed.placeholder->width_mm = shed.placeholder->height_mm = 50;
    far.buildings.push_back(shed);
    out.push_back({"a building at the end of the plane", far, room, true, {}});

    // Nothing sampled, nothing judged: not the wall, not the portal.
    Layout all = squat;
    all.terrain->walls = {wall({{200, 20}, {600, 20}})};
    out.push_back({"no edge in scope",
                   all,
                   Rule{.kind = RuleKind::lineside_clearance, .value = 31},
                   false,
                   {}});
    Rule sidings = room;
    sidings.classes = {TrackClass::siding};
    out.push_back({"no edge of a covered class", all, sidings, true, {}});
    return out;
}

TEST(DrcLineside, WallsAndPortals) {
    for (const Case &c : cases()) {
        RuleScope scope{"layout", std::vector<bool>(c.layout.edges.size(), c.in_scope)};
        const std::vector<Violation> v =
            evaluate_rule(c.layout, test::library(), c.rule, U'A', 16.5, scope, nullptr).violations;
        std::vector<std::string> messages;
        for (const Violation &x : v)
            messages.push_back(x.message);
        EXPECT_EQ(messages, c.messages) << c.name;
        for (std::size_t i = 0; i < c.keys.size() && i < v.size(); ++i) {
            EXPECT_EQ(v[i].key, c.keys[i]) << c.name;
            EXPECT_NEAR(v[i].limit, c.limits[i], 1e-9) << c.name;
        }
    }
}

TEST(DrcLineside, PortalFindingsStandAtTheMouth) {
    Layout l = beside_track(true);
    l.terrain.emplace().portals = {Portal{"n2", 0, 60.0, {}, {}, {}, {}}};
    const std::vector<Violation> v =
        evaluate_rule(l, test::library(), Rule{.kind = RuleKind::lineside_clearance, .value = 31},
                      U'A', 16.5, RuleScope{"layout", {true, true}}, nullptr)
            .violations;
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0].value, 60);
    EXPECT_EQ(v[0].at, (Vec3{1000, 0, 0}));
    ASSERT_EQ(v[0].args.size(), 2u);
    EXPECT_EQ(v[0].args[0].first, "mm");
    EXPECT_EQ(v[0].args[1].first, "min");
    // The open track is out of scope: the tunnel's own edge is judged.
    const std::vector<Violation> inside =
        evaluate_rule(l, test::library(), Rule{.kind = RuleKind::lineside_clearance, .value = 31},
                      U'A', 16.5, RuleScope{"layout", {false, true}}, nullptr)
            .violations;
    ASSERT_EQ(inside.size(), 1u);
    EXPECT_EQ(inside[0].object, "t");
}

} // namespace
} // namespace cv::edit::drc
