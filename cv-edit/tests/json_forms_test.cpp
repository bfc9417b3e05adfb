/*
 * Checks the JSON form of a construction twice: as exact text with its optional fields at rest,
 * then key by key with them set and one number infinite.
 */
#include "cv/edit/construction_value.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "cv/json/write.hpp"

namespace cv::edit {
namespace {

TEST(ConstructionValue, KeysInOrderAndOmissions) {
    Construction c = Construction::standard();
    // An empty preset and a false flag are left out of the object, so the text below has neither
    // key.
    c.preset.clear();
    c.metal_profiles = false;
    EXPECT_EQ(json::to_string(construction_value(c), false),
              R"({"crossing_deck_mm":4.0,"frame_interval_mm":500.0,"frame_material":"Plywood",)"
              R"("frame_thickness_mm":10.0,"riser_interval_mm":350.0,"riser_material":"Pine",)"
              R"("riser_min_mm":5.0,"riser_section_mm":40.0,"roadbed_margin_mm":15.0,)"
              R"("roadbed_material":"Plywood","roadbed_max_length_mm":1250.0,)"
              R"("roadbed_thickness_mm":12.0,"sheet_mm":[2500.0,1250.0],"shell_thickness_mm":8.0})");

    c.preset = "metal";
    c.metal_profiles = true;
    // JSON has no infinity: the key stays and its value becomes null.
    c.riser_min_mm = std::numeric_limits<double>::infinity();
    const json::Value v = construction_value(c);
    ASSERT_TRUE(v.is_object());
    const auto &o = v.as_object();
    // Strictly rising keys also rule out a repeated one.
    for (std::size_t i = 1; i < o.size(); ++i)
        EXPECT_LT(o[i - 1].key.view(), o[i].key.view());
    EXPECT_EQ(*v.find("preset"), json::Value("metal"));
    EXPECT_EQ(*v.find("metal_profiles"), json::Value(true));
    EXPECT_TRUE(v.find("riser_min_mm")->is_null());
}

} // namespace
} // namespace cv::edit
