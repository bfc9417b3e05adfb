/*
 * Turns a part definition into geometry on the layout and into switches. road_poses samples a road
 * in the part's own frame, place_geometry carries the poses to their place, and road_geometry
 * turns poses plus shape into a line, an arc or a polyline. Switches take a separate path:
 * place_part picks the points that act as switches, and switch_at works from road ends, names and
 * positions without looking at coordinates.
 */
#include "cv/tracklib/place.hpp"

#include <algorithm>
#include <cmath>

namespace cv::tracklib {

// Only a road of one segment keeps an exact shape. Several segments, even straights in line,
// become a polyline, as does a road with none.
RoadShape road_shape(const Road &r) {
    if (r.segs.size() == 1) {
        if (std::holds_alternative<SegStraight>(r.segs[0]))
            return ShapeStraight{};
        const auto &arc = std::get<SegArc>(r.segs[0]);
        return ShapeArc{arc.radius, arc.sweep_deg};
    }
    return ShapePolyline{};
}

// Without a start pose the list stays empty, which road_geometry turns into an empty polyline.
std::pair<std::vector<Pose>, RoadShape> road_poses(const PartDef &def, const Road &r) {
    std::vector<Pose> poses;
    auto start = road_start_pose(def, r);
    if (!start)
        return {std::move(poses), road_shape(r)};
    Pose cur = *start;
    poses.push_back(cur);
    for (const Seg &s : r.segs) {
        double length = seg_length(s);
        std::size_t n = 1;
        if (std::holds_alternative<SegArc>(s)) {
            // Aims at a sample per 5 mm of arc: 52 mm gives 10.4, so 11. The upper limit is
            // compared as a double before the cast, because casting a value too large for size_t
            // is undefined.
            double c = std::ceil(length / 5.0);
            if (!(c >= 2.0)) // NaN counts as no length
                n = 2;
            else if (c >= static_cast<double>(kMaxSamplesPerSegment))
                n = kMaxSamplesPerSegment;
            else
                n = static_cast<std::size_t>(c);
        }
        // Samples are taken from cur, so it may advance only afterwards. The next segment starts
        // from the pose seg_advance computes, not from the last sample.
        sample_points(s, cur, length, n, 1, n, poses);
        cur = seg_advance(s, cur);
    }
    return {std::move(poses), road_shape(r)};
}

std::optional<PlacedGeometry> place_geometry(const PartDef &def, std::size_t anchor, double x,
                                             double y, double heading) {
    if (anchor >= def.points.size())
        return std::nullopt;
    const PointDef &a = def.points[anchor];
    // Turns the part so that the anchor faces against the given heading: a.heading + rho equals
    // heading + 180. With heading 90 and an anchor heading of 180, rho is 90.
    const double rho = heading + 180.0 - a.heading;
    const double c = std::cos(rho * kDegToRad);
    const double s = std::sin(rho * kDegToRad);
    // Rotates about the anchor, which itself lands on (x, y).
    auto move = [&](double px, double py) {
        return Vec2{x + c * (px - a.x) - s * (py - a.y), y + s * (px - a.x) + c * (py - a.y)};
    };
    PlacedGeometry out;
    out.roads.reserve(def.roads.size());
    for (const Road &r : def.roads) {
        auto [poses, shape] = road_poses(def, r);
        // Position and heading must turn by the same rho. The heading is not normalized, so it can
        // go beyond 360.
        for (Pose &p : poses)
            p = {move(p.pos.x, p.pos.y), p.heading + rho};
        out.roads.push_back(PlacedRoad{r.name, std::move(poses), r.a, r.b, shape});
    }
    out.points.reserve(def.points.size());
    for (const PointDef &p : def.points)
        out.points.push_back(move(p.x, p.y));
    return out;
}

Geometry road_geometry(const std::vector<Pose> &q, const RoadShape &shape) {
    if (q.empty())
        return Polyline{};
    if (std::holds_alternative<ShapeStraight>(shape))
        return Straight{q.front().pos, q.back().pos};
    if (const auto *arc = std::get_if<ShapeArc>(&shape)) {
        // The centre lies square to the start heading, on the side given by the sign of the sweep.
        // From (0, 0) with heading 0 and radius 300 it is (0, 300) for a sweep of 30 and (0, -300)
        // for -30.
        const double sigma = std::signbit(arc->sweep_deg) ? -1.0 : 1.0;
        const double h = (q.front().heading + 90.0) * kDegToRad;
        return Arc{{q.front().pos.x + sigma * arc->radius * std::cos(h),
                    q.front().pos.y + sigma * arc->radius * std::sin(h)},
                   arc->radius,
                   q.front().heading,
                   arc->sweep_deg};
    }
    Polyline poly;
    // Leaves room for the two points that may be inserted below.
    poly.points.reserve(q.size() + 2);
    for (const Pose &p : q)
        poly.points.push_back(p.pos);
    // Short pieces of 0.01 mm make the line leave and reach its ends in the
    // road's own end headings.
    if (poly.points.size() >= 2) {
        auto &pts = poly.points;
        // A first piece of 0.03 mm or less gets no extra point, so the inserted one cannot
        // overshoot its neighbour.
        if (Vec2::distance(pts[0], pts[1]) > 0.03) {
            double h = q.front().heading * kDegToRad;
            pts.insert(pts.begin() + 1,
                       Vec2{pts[0].x + 0.01 * std::cos(h), pts[0].y + 0.01 * std::sin(h)});
        }
        // Read after the first insertion, which may have added a point.
        std::size_t n = pts.size();
        if (Vec2::distance(pts[n - 2], pts[n - 1]) > 0.03) {
            double h = q.back().heading * kDegToRad;
            Vec2 last = pts[n - 1];
            pts.insert(pts.end() - 1,
                       Vec2{last.x - 0.01 * std::cos(h), last.y - 0.01 * std::sin(h)});
        }
    }
    return poly;
}

// Names outside these four share the last rank and are then ordered by their bytes in order_roads,
// so curve10 comes before curve2.
int road_precedence(std::string_view name) {
    if (name == "straight")
        return 0;
    if (name == "diverging")
        return 1;
    if (name == "left")
        return 2;
    if (name == "right")
        return 3;
    return 4;
}

void order_roads(const PartDef &def, std::vector<std::size_t> &indices) {
    std::stable_sort(indices.begin(), indices.end(), [&](std::size_t x, std::size_t y) {
        const std::string &nx = def.roads[x].name;
        const std::string &ny = def.roads[y].name;
        int px = road_precedence(nx), py = road_precedence(ny);
        if (px != py)
            return px < py;
        return nx < ny; // std::string compares bytes as unsigned char
    });
}

namespace {

bool touches(const Road &r, std::size_t p) { return r.a == p || r.b == p; }
// Only meaningful when the road touches p; otherwise it would return r.a.
std::size_t far_end(const Road &r, std::size_t p) { return r.a == p ? r.b : r.a; }

// Sorted so that two points can be compared by the set of points they lead to, whatever the order
// of the roads.
std::vector<std::size_t> far_ends(const PartDef &def, std::size_t p) {
    std::vector<std::size_t> out;
    for (const Road &r : def.roads)
        if (touches(r, p))
            out.push_back(far_end(r, p));
    std::sort(out.begin(), out.end());
    return out;
}

// Builds the switch at point t from the roads that touch it. SwitchPosition refers to an index in
// the ordered legs, not to a road index, so the legs must be ordered before positions are
// resolved.
PlacedSwitch switch_at(const SwitchNames &names, std::string_view part_no, const PartDef &def,
                       std::size_t t, std::optional<std::size_t> id_point) {
    std::vector<std::size_t> legs;
    for (std::size_t i = 0; i < def.roads.size(); ++i)
        if (touches(def.roads[i], t))
            legs.push_back(i);
    order_roads(def, legs);

    PlacedSwitch sw;
    sw.id = names.switch_id(id_point);
    sw.node = names.node_id(t);
    sw.part_no = std::string(part_no);
    for (std::size_t ri : legs) {
        const Road &r = def.roads[ri];
        // The last value is true when the road ends at this switch instead of starting there.
        sw.legs.push_back(SwitchLeg{r.name, names.edge_id(r.name), r.a != t});
    }

    const auto n_t = far_ends(def, t);
    for (const PositionDef &pos : def.positions) {
        std::optional<std::size_t> leg;
        // If a position sets several roads at this point, the first in leg order wins.
        for (std::size_t li = 0; li < legs.size() && !leg; ++li)
            if (std::find(pos.roads.begin(), pos.roads.end(), legs[li]) != pos.roads.end())
                leg = li;
        if (!leg && pos.roads.size() == 1 && pos.roads[0] < def.roads.size()) {
            // A road between the other points of a slip or crossover sets
            // this switch too: to the leg toward the point it runs to.
            const Road &r = def.roads[pos.roads[0]];
            // Take roads 0-2, 1-3, 0-3 and 1-2 with t = 0, which leads to 2 and 3. For road 1-3,
            // point 1 leads to the same two, so near is 1 and far is 3, and the leg chosen is road
            // 0-3.
            std::size_t near = r.b, far = r.a;
            if (far_ends(def, r.a) == n_t) {
                near = r.a;
                far = r.b;
            }
            if (far_ends(def, near) == n_t) {
                for (std::size_t li = 0; li < legs.size() && !leg; ++li)
                    if (far_end(def.roads[legs[li]], t) == far)
                        leg = li;
            }
        }
        // A position that reaches no leg is left out of this switch.
        if (leg)
            sw.positions.push_back(SwitchPosition{pos.name, *leg});
    }
    sw.default_position = sw.positions.empty() ? "straight" : sw.positions.front().name;
    sw.trailing = def.trailing;
    sw.switch_time_ms = def.switch_ms;
    return sw;
}

} // namespace

// A turnout's switch sits at point 0, so the definition must list that point first. Slips and
// crossovers get one at each connectable point where more than one road meets; other kinds return
// an empty list.
std::vector<PlacedSwitch> place_part(const SwitchNames &names, std::string_view part_no,
                                     const PartDef &def) {
    std::vector<PlacedSwitch> out;
    switch (def.kind) {
    case PartKind::Turnout:
        out.push_back(switch_at(names, part_no, def, 0, std::nullopt));
        break;
    case PartKind::SingleSlip:
    case PartKind::DoubleSlip:
    case PartKind::Crossover:
        for (std::size_t p = 0; p < def.points.size(); ++p) {
            if (!def.points[p].connect)
                continue;
            auto n = std::count_if(def.roads.begin(), def.roads.end(),
                                   [&](const Road &r) { return touches(r, p); });
            if (n > 1)
                out.push_back(switch_at(names, part_no, def, p, p));
        }
        break;
    default:
        break;
    }
    return out;
}

} // namespace cv::tracklib
