#include "ui/core/probe.hpp"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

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

// The plan's texts kept from frame to frame read as the frame that logged
// them: in the entries, by key and in the file; a changed run is logged
// anew, and a frame that logs no run shows none.
TEST(Probe, KeptRunReadsAsLoggedAnew) {
    Probe p;
    auto frame = [&](std::uint64_t signature, const std::vector<std::string> &labels) {
        p.begin_frame();
        p.log({"canvas", 0, 0, 100, 100, {}, "0.5 0 0", {}});
        const bool kept = labels.empty() ? false : p.kept_run(signature);
        if (!labels.empty() && !kept) {
            for (std::size_t i = 0; i < labels.size(); ++i)
                p.log({"plan-text:overlay-gaps:" + std::to_string(i), float(i), 1, 2, 3, {},
                       labels[i], {}});
            p.end_run();
        }
        p.log({"frame", 0, 0, 0, 0, {}, std::to_string(signature), {}});
        return kept;
    };
    auto values = [&] {
        std::vector<std::string> out;
        for (const ProbeEntry &e : p.entries)
            out.push_back(e.key + "=" + e.value);
        return out;
    };
    EXPECT_FALSE(frame(1, {"20,0 mm · 0,0°", "a \"b\""}));
    const std::string first = p.to_json();
    const std::vector<std::string> first_values = values();
    EXPECT_EQ(first, through_tree(p));
    for (int again = 0; again < 2; ++again) {
        EXPECT_TRUE(frame(1, {"20,0 mm · 0,0°", "a \"b\""}));
        EXPECT_EQ(values(), first_values);
        EXPECT_EQ(p.to_json(), first);
        ASSERT_NE(p.find("plan-text:overlay-gaps:1"), nullptr);
        EXPECT_EQ(p.find("plan-text:overlay-gaps:1")->value, "a \"b\"");
        ASSERT_NE(p.find("frame"), nullptr);
    }
    EXPECT_FALSE(frame(2, {"19,0 mm · 0,0°"}));
    EXPECT_EQ(p.to_json(), through_tree(p));
    EXPECT_EQ(p.find("plan-text:overlay-gaps:1"), nullptr);
    EXPECT_EQ(p.find("plan-text:overlay-gaps:0")->value, "19,0 mm · 0,0°");
    // A frame without the texts shows none; the next with them keeps them.
    EXPECT_FALSE(frame(2, {}));
    EXPECT_EQ(p.find("plan-text:overlay-gaps:0"), nullptr);
    EXPECT_EQ(p.to_json(), through_tree(p));
    EXPECT_TRUE(frame(2, {"19,0 mm · 0,0°"}));
    EXPECT_EQ(p.find("plan-text:overlay-gaps:0")->value, "19,0 mm · 0,0°");
    EXPECT_EQ(p.to_json(), through_tree(p));
    // An empty run is kept as one; a run left open is not kept.
    p.begin_frame();
    EXPECT_FALSE(p.kept_run(3));
    p.end_run();
    EXPECT_EQ(p.to_json(), through_tree(p));
    p.begin_frame();
    EXPECT_TRUE(p.kept_run(3));
    EXPECT_EQ(p.to_json(), "[]\n");
    p.begin_frame();
    EXPECT_FALSE(p.kept_run(4));
    p.log({"plan-text:x:0", 0, 0, 0, 0, {}, "open", {}});
    p.begin_frame();
    EXPECT_FALSE(p.kept_run(4));
}

} // namespace
} // namespace cv::gui::ui
