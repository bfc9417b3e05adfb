#include "ui/core/probe.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "cv/json/value.hpp"
#include "cv/json/write.hpp"

namespace cv::gui::ui {
namespace {

// The probe's file as the writer gives it for a tree of the entries: what
// tests of the running program have always read.
std::string through_tree(const Probe &p) {
    json::Array out;
    for (const ProbeEntry &e : p.entries) {
        json::Object o;
        o.push_back({json::Key("key"), json::Value(e.key)});
        o.push_back({json::Key("rect"), json::Value(json::Array{json::Value(double(e.x)), json::Value(double(e.y)),
                                                                json::Value(double(e.w)), json::Value(double(e.h))})});
        o.push_back({json::Key("state"), json::Value(e.state)});
        o.push_back({json::Key("value"), json::Value(e.value)});
        o.push_back({json::Key("tip"), json::Value(e.tip)});
        out.emplace_back(std::move(o));
    }
    return json::to_string(json::Value(std::move(out)), false) + "\n";
}

TEST(Probe, TextIsTheTreesCompactText) {
    Probe empty;
    EXPECT_EQ(empty.to_json(), through_tree(empty));

    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    Probe p;
    p.log({"canvas", 0, 22.5f, 1280, 698, "hovered", "0.125 -3.5 1e+06", {}});
    p.log({"plan-text:overlay-gaps:0", -0.0f, 1e-7f, 3.3f, 1e20f, {}, "20,0 mm · 0,0°", "a \"tip\"\n\\"});
    p.log({"odd", nan, inf, -inf, 7, "selected,hovered", std::string("\x01tab\t", 5), "ü"});
    // A key logged again keeps its place and takes the later state.
    p.log({"canvas", 1, 2, 3, 4, {}, "later", {}});
    EXPECT_EQ(p.to_json(), through_tree(p));
}

} // namespace
} // namespace cv::gui::ui
