// A flex edit whose numbers are finite but absurd is refused before
// anything is laid: its shape would overflow and the layout could no
// longer be saved.
#include <cmath>
#include <functional>
#include <limits>

#include <gtest/gtest.h>

#include "cv/layout/file/layout_file.hpp"
#include "cv/layout/flex.hpp"

namespace cv {
namespace {

// A valid straight edit of 1000 mm. Each case spoils a single number of it, so the error can only
// come from that number.
FlexEdit free_flex() {
    FlexEdit e;
    e.id = "flex1";
    e.free_start = FreeEnd{0, 0, 0};
    e.free_end = FreeEnd{1000, 0, 0};
    return e;
}

TEST(FlexValues, AbsurdNumbersAreRefusedNamingTheValue) {
    // NaN fails every comparison, so the range check must refuse whatever is not inside the limits
    // instead of looking for values outside them.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        std::function<void(FlexEdit &)> change;
        const char *error;
    };
    // The limits are ±10000000 for lengths and ±1000000 for headings, so -2e7 is refused although
    // it is far from overflowing. Pins are counted from 1 in the messages, and the texts are
    // compared whole, including the unit and the name of the value.
    const Case cases[] = {
        {[](FlexEdit &e) { e.pins = {FlexPin{1e308, 0, 0, std::nullopt, std::nullopt}}; },
         "flex flex1: pin 1 x 1e+308 mm is not within ±10000000 mm"},
        {[](FlexEdit &e) { e.free_end->heading = -1e308; },
         "flex flex1: free end heading -1e+308° is not within ±1000000°"},
        {[](FlexEdit &e) { e.radius_mm = 1e308; },
         "flex flex1: radius 1e+308 mm is not within ±10000000 mm"},
        {[&](FlexEdit &e) { e.handle_from_mm = nan; },
         "flex flex1: start handle NaN mm is not within ±10000000 mm"},
        {[&](FlexEdit &e) { e.pins = {FlexPin{500, 0, 0, std::nullopt, nan}}; },
         "flex flex1: pin 1 handle out NaN mm is not within ±10000000 mm"},
        {[](FlexEdit &e) { e.free_start->y = -2e7; },
         "flex flex1: free start y -20000000 mm is not within ±10000000 mm"},
    };
    for (const Case &c : cases) {
        FlexEdit e = free_flex();
        c.change(e);
        Layout l;
        Status st = add_flex(l, e);
        ASSERT_FALSE(st.ok()) << c.error;
        EXPECT_EQ(st.error(), c.error);
        EXPECT_EQ(l, Layout{}) << "nothing is laid";
    }
}

TEST(FlexValues, SaneEditStillLaysAndSaves) {
    FlexEdit e = free_flex();
    // All the kinds of value refused above except the radius are set to ordinary numbers here, so
    // a check that is too strict would show.
    e.pins = {FlexPin{500, 100, 0, 200.0, 200.0}};
    e.handle_from_mm = 300;
    Layout l;
    ASSERT_TRUE(add_flex(l, e).ok());
    EXPECT_TRUE(layout_to_json_checked(l).ok());
}

TEST(FlexValues, ShapeFromTrackEndsThatOverflowIsRefused) {
    // Ends of existing track come from the file: two far-apart ends whose
    // curve between them cannot be computed in doubles.
    Layout l;
    l.nodes = {{"a", {-1e308, 0, 0}}, {"b", {-1.5e308, 0, 0}}, {"c", {1e308, 0, 0}},
               {"d", {1.5e308, 0, 0}}};
    Edge left;
    left.id = "L";
    left.a = "b";
    left.b = "a";
    // The left track runs towards larger x and the right one starts beyond the gap, so their open
    // ends face each other and the edit is not refused for its direction.
    left.geometry = Straight{{-1.5e308, 0}, {-1e308, 0}};
    // Set by hand, as the true length plays no part here.
    left.length_mm = 1;
    Edge right = left;
    right.id = "R";
    right.a = "c";
    right.b = "d";
    right.geometry = Straight{{1e308, 0}, {1.5e308, 0}};
    l.edges = {left, right};
    l.track_ends = {{"a", false}, {"c", false}};
    FlexEdit e;
    e.id = "flex1";
    // The edit itself holds no absurd number, so the range check has nothing to refuse. The
    // distance between the ends is 1e308 + 1e308 = 2e308, above the largest double of about
    // 1.8e308, so it becomes infinite and the shape must be checked after it is computed.
    e.from = {"L", End::B};
    e.to = EdgeEnd{"R", End::A};
    Layout before = l;
    Status st = add_flex(l, e);
    ASSERT_FALSE(st.ok());
    EXPECT_NE(st.error().find("is not a finite line"), std::string::npos) << st.error();
    EXPECT_EQ(l, before);
}

} // namespace
} // namespace cv
