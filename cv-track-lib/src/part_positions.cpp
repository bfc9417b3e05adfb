// Road names and switch positions derived from a definition's kind, and the
// geometric comparison of two definitions.

#include <algorithm>
#include <cmath>
#include <numeric>

#include <fmt/format.h>

#include "cv/tracklib/geometry.hpp"
#include "cv/tracklib/part_def.hpp"

namespace cv::tracklib {

namespace {

// Degrees the road turns from its start to its end.
double turn_of(const Road &r) {
    // The sum is signed: an S-curve of 15 and -15 degrees counts as 0, just like a straight.
    double t = 0;
    for (const Seg &s : r.segs)
        if (const auto *arc = std::get_if<SegArc>(&s))
            t += arc->sweep_deg;
    return t;
}

// The empty test is needed because all_of is true for an empty range; a road without segments is
// thus not a straight.
bool all_straight(const Road &r) {
    return !r.segs.empty() && std::all_of(r.segs.begin(), r.segs.end(), [](const Seg &s) {
        return std::holds_alternative<SegStraight>(s);
    });
}

// Counts from 1, giving track1, track2 and so on, and adds no positions.
void numbered(PartDef &def, std::string_view stem) {
    for (std::size_t i = 0; i < def.roads.size(); ++i)
        def.roads[i].name = fmt::format("{}{}", stem, i + 1);
}

void name_turnout(PartDef &def) {
    if (def.roads.size() != 2 && def.roads.size() != 3) {
        numbered(def, "road");
        return;
    }
    // Holds road indices by absolute turn. Roads turning 15, 0 and -15 give the order 1, 0, 2; the
    // stable sort keeps equal turns in definition order.
    std::vector<std::size_t> order(def.roads.size());
    std::iota(order.begin(), order.end(), 0);
    // The least turning road is the straight one; of two others, the one
    // turning towards -y (a negative sweep) is the left one, as the
    // catalogue's left turnouts are drawn.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) {
        return std::fabs(turn_of(def.roads[x])) < std::fabs(turn_of(def.roads[y]));
    });
    const std::size_t straight = order[0];
    def.roads[straight].name = "straight";
    // Pushed first on purpose or not, this order has an effect: switch_at takes the first usable
    // position as the default.
    def.positions.push_back({"straight", {straight}});
    if (def.roads.size() == 2) {
        def.roads[order[1]].name = "diverging";
        def.positions.push_back({"turnout", {order[1]}});
        return;
    }
    std::size_t left = order[1], right = order[2];
    // In the example above left starts as road 0 and right as road 2; -15 is less than 15, so they
    // swap and road 2 becomes left.
    if (turn_of(def.roads[right]) < turn_of(def.roads[left]))
        std::swap(left, right);
    def.roads[left].name = "left";
    def.roads[right].name = "right";
    def.positions.push_back({"left", {left}});
    def.positions.push_back({"right", {right}});
}

// Needs exactly two roads made of straights only; otherwise roads are just numbered and no
// position or drive is set.
void name_slip(PartDef &def) {
    std::vector<std::size_t> straights, curves;
    for (std::size_t i = 0; i < def.roads.size(); ++i)
        (all_straight(def.roads[i]) ? straights : curves).push_back(i);
    if (straights.size() != 2) {
        numbered(def, "road");
        return;
    }
    for (std::size_t k = 0; k < straights.size(); ++k)
        def.roads[straights[k]].name = fmt::format("straight{}", k + 1);
    for (std::size_t k = 0; k < curves.size(); ++k)
        def.roads[curves[k]].name = fmt::format("curve{}", k + 1);
    // Names and order match what check_part demands of a double slip with a single drive. It also
    // wants two roads in each, so such a slip needs two curves.
    def.positions.push_back({"crossing", straights});
    def.positions.push_back({"turn", curves});
    // The library accepts a double slip only with its drive; these are the
    // positions of one driven as a single switch.
    if (def.kind == PartKind::DoubleSlip)
        def.drive = SlipDrive::Single;
}

// A difference of exactly 0.01 counts as different, and so does NaN.
bool near(double a, double b) {
    return std::fabs(a - b) < 0.01;
}

} // namespace

// Overwrites road names from kind and geometry. Clearing first means a repeated call does not pile
// up positions.
void PartDef::derive_positions() {
    positions.clear();
    switch (kind) {
    case PartKind::Track:
    case PartKind::Buffer:
        if (!roads.empty())
            roads.front().name = "track";
        break;
    case PartKind::Turnout:
        name_turnout(*this);
        break;
    case PartKind::Crossing:
        numbered(*this, "track");
        break;
    case PartKind::SingleSlip:
    case PartKind::DoubleSlip:
        name_slip(*this);
        break;
    default:
        numbered(*this, "road");
        break;
    }
}

// Compares points, roads and segments index by index, so the same shape listed in another order is
// different. Positions, bridges and start headings are not compared.
bool PartDef::same_geometry(const PartDef &o) const {
    if (kind != o.kind || max_len_mm.has_value() != o.max_len_mm.has_value() ||
        (max_len_mm && !(*max_len_mm == *o.max_len_mm)))
        return false;
    if (points.size() != o.points.size() || roads.size() != o.roads.size())
        return false;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const PointDef &p = points[i], &q = o.points[i];
        // Headings are compared through their normalized difference, so 180 and -180 are equal.
        if (!near(p.x, q.x) || !near(p.y, q.y) ||
            !(std::fabs(normalize_deg(p.heading - q.heading)) < 0.01) || p.connect != q.connect)
            return false;
    }
    for (std::size_t i = 0; i < roads.size(); ++i) {
        const Road &r = roads[i], &s = o.roads[i];
        if (r.name != s.name || r.a != s.a || r.b != s.b || r.segs.size() != s.segs.size())
            return false;
        for (std::size_t k = 0; k < r.segs.size(); ++k) {
            // Must come before the std::get calls on the other road, which throw when the
            // alternatives differ.
            if (r.segs[k].index() != s.segs[k].index())
                return false;
            if (const auto *x = std::get_if<SegStraight>(&r.segs[k])) {
                if (!near(x->len, std::get<SegStraight>(s.segs[k]).len))
                    return false;
            } else {
                const auto &a = std::get<SegArc>(r.segs[k]);
                const auto &b = std::get<SegArc>(s.segs[k]);
                if (!near(a.radius, b.radius) || !near(a.sweep_deg, b.sweep_deg))
                    return false;
            }
        }
    }
    return true;
}

} // namespace cv::tracklib
