// Tunnel portal settings: records that say nothing are never stored, and
// the partner a portal could join as a double-track portal.

#include <gtest/gtest.h>

#include "app/terrain/portals.hpp"
#include "app_fixture.hpp"
#include "cv/layout/layout.hpp"

namespace cv::gui::test {
namespace {

using PortalSettings = AppTest;

TEST_F(PortalSettings, DefaultValuesDropTheRecordAndOthersMakeOne) {
    App &a = start({"--no-start"});
    portals::set_width(a, "n1", 50, 50.0000005);
    EXPECT_FALSE(a.layout().terrain) << "nothing to store: no terrain, no step";

    // On a layout without terrain: a terrain holding that record alone.
    portals::set_width(a, "n1", 60, 50);
    Terrain only;
    Portal record;
    record.node = "n1";
    record.width_mm = 60;
    only.portals.push_back(record);
    ASSERT_TRUE(a.layout().terrain);
    EXPECT_EQ(*a.layout().terrain, only);

    portals::set_cliff_mm(a, "n1", 12.5);
    EXPECT_EQ(a.layout().terrain->portals.at(0).cliff_mm, 13);
    portals::set_cliff(a, "n1", false, 0);
    portals::set_with(a, "n1", "n2");
    portals::set_with(a, "n1", std::nullopt);
    portals::set_width(a, "n1", 50, 50);
    EXPECT_TRUE(a.layout().terrain->portals.empty());
    EXPECT_EQ(a.session.undo_steps(), 6u);
}

TEST(PortalPartner, BesideWithinItsLimitsScaledToTheLayout) {
    const auto at = [](std::string node, Vec2 pos, double heading) {
        PortalPlacement p;
        p.node = std::move(node);
        p.pos = pos;
        p.heading = heading;
        return p;
    };
    const PortalPlacement p = at("a", {0, 0}, 0);
    const struct {
        Vec2 pos;
        double heading, k;
        bool joins;
    } cases[] = {
        {{30, 45}, 10, 1, true},            // 45 mm beside, 30 along
        {{30, 45}, 350, 1, true},           // headings across 0°
        {{30, 160}, 10, 1, false},          // too far beside
        {{30, 15}, 10, 1, false},           // too close beside
        {{90, 45}, 0, 1, false},            // too far along
        {{30, 45}, 25, 1, false},           // headings too far apart
        {{30 * 87 / 160.0, 45 * 87 / 160.0}, 10, 87 / 160.0, true},
        {{30, 100}, 10, 1, true},
        {{30, 100}, 10, 87 / 160.0, false}, // past 150 mm beside at 1:160
    };
    for (const auto &c : cases) {
        const std::vector<PortalPlacement> all{p, at("b", c.pos, c.heading)};
        EXPECT_EQ(portals::find_partner(all, p, c.k).has_value(), c.joins)
            << c.pos.x << "," << c.pos.y << " heading " << c.heading << " k " << c.k;
    }
    // The nearest beside wins; none for a portal that already has one.
    const std::vector<PortalPlacement> three{p, at("far", {0, 100}, 0), at("near", {0, -40}, 0)};
    EXPECT_EQ(portals::find_partner(three, p, 1), std::optional<std::string>("near"));
    PortalPlacement joined = p;
    joined.with = "far";
    EXPECT_FALSE(portals::find_partner(three, joined, 1));
}

} // namespace
} // namespace cv::gui::test
