#include "cv/layout/polygon.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

namespace cv {
namespace {

using Outline = std::vector<Vec2>;

const Outline kSquare{{0, 0}, {1, 0}, {1, 1}, {0, 1}};
// An L: the notch above (1, 1) to (2, 2) is outside.
const Outline kL{{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}};

Outline pentagram() {
    Outline o;
    for (int k = 0; k < 5; ++k) {
        const double a = std::numbers::pi / 2 + k * 4 * std::numbers::pi / 5;
        o.push_back({std::cos(a), std::sin(a)});
    }
    return o;
}

TEST(OutlineContains, Cases) {
    const double nan = std::nan("");
    const struct {
        const char *what;
        Outline outline;
        Vec2 p;
        bool in;
    } cases[] = {
        {"square, middle", kSquare, {0.5, 0.5}, true},
        {"square, left of it", kSquare, {-0.5, 0.5}, false},
        {"square, right of it", kSquare, {1.5, 0.5}, false},
        {"square, above it", kSquare, {0.5, 1.5}, false},
        // On a side: in on the low-x and low-y sides, out on the others, so
        // that boards sharing a side never both hold a point on it.
        {"square, on the left side", kSquare, {0, 0.5}, true},
        {"square, on the bottom side", kSquare, {0.5, 0}, true},
        {"square, on the right side", kSquare, {1, 0.5}, false},
        {"square, on the top side", kSquare, {0.5, 1}, false},
        {"square, on the low corner", kSquare, {0, 0}, true},
        {"square, on the high corner", kSquare, {1, 1}, false},
        {"square, on the corner at low y, high x", kSquare, {1, 0}, false},
        {"square, level with a corner, left of it", kSquare, {-1, 0}, false},
        {"L, in its foot", kL, {1.5, 0.5}, true},
        {"L, in its stem", kL, {0.5, 1.5}, true},
        {"L, in the notch", kL, {1.5, 1.5}, false},
        {"L, level with the inner corner, in the notch", kL, {1.5, 1}, false},
        {"L, level with the inner corner, in the stem", kL, {0.5, 1}, true},
        {"pentagram, a tip", pentagram(), {0, 0.8}, true},
        {"pentagram, the middle crossed twice (even-odd)", pentagram(), {0, 0}, false},
        {"no points", {}, {0, 0}, false},
        {"one point, on it", {{0, 0}}, {0, 0}, false},
        {"two points, on the segment", {{0, 0}, {1, 1}}, {0.25, 0.25}, false},
        {"a point that is not a number", kSquare, {nan, 0.5}, false},
        {"a height that is not a number", kSquare, {0.5, nan}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(outline_contains(c.outline, c.p), c.in);
        // The same walked the other way round and from another first point.
        Outline back(c.outline.rbegin(), c.outline.rend());
        EXPECT_EQ(outline_contains(back, c.p), c.in) << "reversed";
        if (!c.outline.empty()) {
            Outline turned = c.outline;
            std::rotate(turned.begin(), turned.begin() + 1, turned.end());
            EXPECT_EQ(outline_contains(turned, c.p), c.in) << "from the second point";
        }
    }
}

// Two boards side by side: every point of the row crossing both, their
// shared side included, lies on exactly one.
TEST(OutlineContains, SharedSideBelongsToOneOutline) {
    const Outline left = kSquare;
    const Outline right{{1, 0}, {2, 0}, {2, 1}, {1, 1}};
    for (double x = 0; x < 2; x += 0.25) {
        SCOPED_TRACE(x);
        EXPECT_NE(outline_contains(left, {x, 0.5}), outline_contains(right, {x, 0.5}));
        EXPECT_NE(outline_contains(left, {x, 0}), outline_contains(right, {x, 0}));
    }
}

} // namespace
} // namespace cv
