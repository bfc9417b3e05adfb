// A layout holding at least one of every terrain, plan-edit, cable-car,
// layer and construction record, with every optional value set somewhere:
// read, written and read again, the text comes back byte for byte.

#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "cv/layout/file/codecs.hpp"
#include "cv/layout/file/layout_file.hpp"

namespace cv {
namespace {

std::string read_fixture(const char *name) {
    std::ifstream in(std::string(CV_SAMPLES_DIR) + "/" + name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(EveryRecordRoundTrip, EveryRecordKind) {
    std::string text = read_fixture("every_record.cv-layout.json");
    ASSERT_FALSE(text.empty());
    auto l = layout_from_json(text);
    ASSERT_TRUE(l.ok()) << l.error();
    ASSERT_TRUE(l->terrain);
    const Terrain &t = *l->terrain;
    // Every list of the terrain and the plan edits holds something, so that
    // each record kind is read and written.
    for (bool filled : {!t.contours.empty(),
                        !t.points.empty(),
                        t.sculpt.has_value(),
                        !t.walls.empty(),
                        !t.waters.empty(),
                        !t.waters[0].steps.empty(),
                        !t.portals.empty(),
                        !t.forests.empty(),
                        !t.trees.empty(),
                        !t.pole_lines.empty(),
                        !t.roads.empty(),
                        !t.squares.empty(),
                        !t.covers.empty(),
                        !t.profiles.empty(),
                        !t.contours[0].handles.empty(),
                        !l->plan_edits.flex.empty(),
                        !l->plan_edits.flex[0].pins.empty(),
                        !l->plan_edits.deleted.empty(),
                        !l->plan_edits.bridges.empty(),
                        !l->plan_edits.open_gaps.empty(),
                        !l->plan_edits.added.empty(),
                        !l->cable_cars.empty(),
                        !l->layers.empty(),
                        l->settings.construction.has_value(),
                        !l->mast_pins.empty()})
        EXPECT_TRUE(filled);
    std::string written = layout_to_json(*l);
    // The fixture ends with a line feed, as saved files do.
    EXPECT_EQ(written + "\n", text);
    auto again = layout_from_json(written);
    ASSERT_TRUE(again.ok()) << again.error();
    EXPECT_EQ(*again, *l);
    EXPECT_EQ(layout_to_json(*again), written);
}

// Extreme values of the integer fields come back exactly.
TEST(EveryRecordRoundTrip, IntegerLimits) {
    auto l = layout_from_json(read_fixture("every_record.cv-layout.json"));
    ASSERT_TRUE(l.ok()) << l.error();
    EXPECT_EQ(l->terrain->forests[0].seed, 18446744073709551615u);
    EXPECT_EQ(l->terrain->sculpt->tenths[5], -2147483647 - 1);
    EXPECT_EQ(l->terrain->roads[0].barrier_address, 65535);
}

} // namespace
} // namespace cv
