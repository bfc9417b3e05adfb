// The scenery lists of the layout document: tunnel portals, piers, trees and
// pole lines, each element a transcription of the terrain's placement.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "cv/base/saturate.hpp"
#include "cv/layout/cable_car.hpp"
#include "cv/layout/catenary.hpp"
#include "cv/layout/file/codecs.hpp"
#include "cv/layout/index.hpp"
#include "cv/layout/layout.hpp"
#include "cv/layout/runs.hpp"
#include "cv/layout/terrain/defaults.hpp"
#include "cv/layout/terrain/drivable.hpp"
#include "cv/layout/terrain/flatten.hpp"
#include "cv/layout/terrain/forest.hpp"
#include "cv/layout/terrain/outline.hpp"
#include "cv/layout/terrain/piers.hpp"
#include "cv/layout/terrain/poles.hpp"
#include "cv/layout/terrain/portals.hpp"
#include "cv/layout/terrain/road_lines.hpp"
#include "cv/layout/terrain/road_path.hpp"
#include "cv/layout/terrain/road_path_near.hpp"
#include "cv/layout/terrain/water.hpp"
#include "cv/sim/layout_view.hpp"
#include "cv/tracklib/kits.hpp"

namespace cv::sim::view {

namespace {

// In supports_json this caps the pieces of one group and, divided among them, the steps along each
// piece.
constexpr std::size_t kMostSamples = 100000; // like `Edge::sample_range`

// The common form of a point in this document: an array in the order x, y, z, each rounded on its
// own. Points that lie closer together than the rounding can come out equal.
json::Value xyz(double x, double y, double z) {
    return json::Array{round_tenth(x), round_tenth(y), round_tenth(z)};
}

} // namespace

// Finds the point at distance c along a run by picking the step that contains c and measuring the
// rest on that step's edge. along_mm is cumulative: entry i is where step i begins and entry i + 1
// where it ends. With entries 0, 300, 500, c = 301 falls on step 1, 1 mm in. There is no point for
// a run without steps or for an edge the index doesn't know.
std::optional<Vec3> run_point_at(const Layout &l, const LayoutIndex &index, const TrackRun &run,
                                  double c) {
    if (run.steps.empty())
        return std::nullopt;
    // The last step is the default, so a c beyond the end, or a NaN that fails each comparison
    // below, still gets a step.
    std::size_t d = run.steps.size() - 1;
    if (run.along_mm.size() >= 2)
        for (std::size_t i = 0; i < run.steps.size() && i + 1 < run.along_mm.size(); ++i)
            if (c <= run.along_mm[i + 1] + 1e-9) {
                // The first step whose end reaches c wins, so a c right on a joint belongs to the
                // step before it: with entries 0, 300, 500, c = 300 is the end of step 0. The 1e-9
                // keeps rounding from pushing such a c onto the next step.
                d = i;
                break;
            }
    const std::optional<std::size_t> e = index.edge(run.steps[d].edge);
    if (!e)
        return std::nullopt;
    const Edge &edge = l.edges[*e];
    const double start = d < run.along_mm.size() ? run.along_mm[d] : 0.0;
    double local = c - start;
    // NaN has to be caught first, because clamp would hand it through. A c past either end of the
    // run lands on that end: 600 on a run of 500 mm gives the last step's end. The inner max keeps
    // the upper bound from going below the lower one, which clamp does not allow.
    local = std::isnan(local) ? 0.0 : std::clamp(local, 0.0, std::max(edge.length_mm, 0.0));
    // A step that runs against its edge is measured from the edge's far end: 50 mm into a backward
    // step on a 200 mm edge is 150 mm along the edge.
    return edge.point_3d_at(run.steps[d].forward ? local : edge.length_mm - local);
}

// Turns the support kits noted on edges into single pieces with sampled points. For each run,
// neighbouring edges with the same kit are joined into groups, each group is cut into equal pieces
// close to the kit's own length, and run_point_at supplies the points. Distances are along the
// run, so a piece can reach across an edge joint.
json::Array supports_json(const Layout &l, const LayoutIndex &index) {
    struct Group {
        std::string maker, part_no;
        double from = 0, to = 0;
    };
    json::Array out;
    // The runs cost a walk of all the track: none is needed without a kit.
    if (std::none_of(l.edges.begin(), l.edges.end(),
                     [](const Edge &e) { return e.support.has_value(); }))
        return out;
    for (const TrackRun &run : grade::track_runs(l)) {
        std::vector<Group> groups;
        for (std::size_t i = 0; i < run.steps.size() && i + 1 < run.along_mm.size(); ++i) {
            const std::optional<std::size_t> e = index.edge(run.steps[i].edge);
            // Skipping an edge also ends the group before it: the next supported edge starts
            // further along, so its start no longer meets the group's end.
            if (!e || !l.edges[*e].support)
                continue;
            const KitRef &kit = *l.edges[*e].support;
            const double from = run.along_mm[i], to = run.along_mm[i + 1];
            // Edges at 0 to 300 and 300 to 500 with the same kit become one group from 0 to 500,
            // and the pieces are fitted to the whole 500. A different maker or part number starts
            // a new group even without a gap.
            if (!groups.empty() && groups.back().maker == kit.maker &&
                groups.back().part_no == kit.part_no && std::abs(groups.back().to - from) < 1e-6)
                groups.back().to = to;
            else
                groups.push_back({kit.maker, kit.part_no, from, to});
        }
        for (const Group &g : groups) {
            const tracklib::Kit *kit = tracklib::kits::find_kit(g.maker, g.part_no);
            // A kit that isn't in the catalogue has no length to divide by and no style, so its
            // group gives no pieces.
            if (!kit)
                continue;
            const double span = g.to - g.from;
            // Rounding to the nearest count stretches or shrinks the pieces a little so that they
            // fill the span: 500 mm with a 180 mm kit gives 2.78, so 3 pieces of about 166.7 mm.
            // The max keeps a kit length of zero from dividing. The negated comparison below sends
            // NaN to one piece along with counts under 1, before a cast to an integer that could
            // not hold it.
            const double pieces = std::round(span / std::max(kit->size_mm[0], 1.0));
            // A damaged length or a tiny kit must not make millions of pieces.
            const std::size_t n = !(pieces >= 1) ? 1
                                  : pieces >= kMostSamples ? kMostSamples
                                                           : static_cast<std::size_t>(pieces);
            // Shares the cap among the group's pieces, so pieces times steps stays within
            // kMostSamples: 300 pieces may have 333 steps each, and 100000 pieces one step each.
            const std::size_t most_points = std::max<std::size_t>(kMostSamples / n, 1);
            for (std::size_t j = 0; j < n; ++j) {
                // Both ends are computed from the index instead of being added up, so the end of
                // one piece is exactly the start of the next and no error builds up along the
                // group.
                const double a = g.from + static_cast<double>(j) * span / static_cast<double>(n);
                const double b = g.from + static_cast<double>(j + 1) * span / static_cast<double>(n);
                // Steps of at most 20 mm, unless the cap cuts their number: a piece of 166.7 mm
                // gets 9 steps and so 10 points.
                const double want = std::ceil((b - a) / 20);
                const std::size_t m = !(want >= 1) ? 1
                                      : want >= static_cast<double>(most_points)
                                          ? most_points
                                          : static_cast<std::size_t>(want);
                json::Array points;
                // Runs to m inclusive so that both ends of the piece are there. A position for
                // which run_point_at has no point is left out, and the piece keeps its others.
                for (std::size_t k = 0; k <= m; ++k)
                    if (auto p = run_point_at(l, index, run,
                                              a + static_cast<double>(k) * (b - a) /
                                                      static_cast<double>(m)))
                        points.push_back(xyz(p->x, p->y, p->z));
                out.push_back(json::Value(std::vector<json::Member>{
                    {"maker", g.maker},
                    {"part_no", g.part_no},
                    {"points", std::move(points)},
                    {"style", kit->style},
                }));
            }
        }
    }
    return out;
}

// Gives the names for the kind numbers that tree_json writes. The order here must therefore follow
// the values of the TreeKind enumerators, and a new kind has to be added here too.
json::Value tree_kinds_json() {
    json::Array out;
    for (TreeKind k :
         {TreeKind::spruce, TreeKind::pine, TreeKind::beech, TreeKind::birch, TreeKind::bush})
        out.emplace_back(json::name(k));
    return out;
}

json::Value portal_json(const PortalPlacement &p) {
    // Members are added in alphabetical order of their keys, as in the other objects built in this
    // code, so the optional cliff_mm comes before heading. A new member belongs at its place in
    // that order.
    std::vector<json::Member> m;
    if (p.cliff_mm)
        m.push_back({"cliff_mm", round_tenth(*p.cliff_mm)});
    m.push_back({"heading", round_tenth(p.heading)});
    m.push_back({"height_mm", round_tenth(p.height_mm)});
    m.push_back({"node", p.node});
    // The height comes from z_mm, since pos is a point in the plane.
    m.push_back({"pos", xyz(p.pos.x, p.pos.y, p.z_mm)});
    m.push_back({"style", json::name(p.style)});
    m.push_back({"width_mm", round_tenth(p.width_mm)});
    return json::Value(std::move(m));
}

json::Value pier_json(const Pier &p) {
    std::vector<json::Member> m;
    m.push_back({"heading", round_tenth(p.heading)});
    // The position is that of the pier's bottom; the height of its top follows as a separate
    // member.
    m.push_back({"pos", xyz(p.pos.x, p.pos.y, p.bottom_mm)});
    if (!p.stack.empty()) {
        json::Array stack;
        stack.reserve(p.stack.size());
        // Each piece is a pair of part number and height. JSON has no number for NaN or infinity,
        // so such a height becomes null and the piece still keeps its place in the stack. The
        // height is written unrounded.
        for (const PierPiece &piece : p.stack)
            stack.push_back(json::Array{piece.part_no, std::isfinite(piece.height_mm)
                                                           ? json::Value(piece.height_mm)
                                                           : json::Value(nullptr)});
        m.push_back({"stack", std::move(stack)});
    }
    m.push_back({"top", round_tenth(p.top_mm)});
    m.push_back({"width_mm", round_tenth(p.width_mm)});
    return json::Value(std::move(m));
}

// A bare array without keys: x, y, z, kind, height, heading. The place of a value is its meaning,
// so inserting one in the middle would shift the rest for whoever reads it. The kind is an index
// into the list from tree_kinds_json.
json::Value tree_json(const TreePlacement &t) {
    return json::Array{round_tenth(t.pos.x),     round_tenth(t.pos.y),
                       round_tenth(t.z_mm),      static_cast<std::uint64_t>(t.kind),
                       round_tenth(t.height_mm), round_tenth(t.heading)};
}

// Like a tree an array read by position, here ending with the number of the line the pole belongs
// to.
json::Value pole_json(const PolePlacement &p) {
    return json::Array{round_tenth(p.pos.x), round_tenth(p.pos.y), round_tenth(p.z_mm),
                       round_tenth(p.heading), static_cast<std::uint64_t>(p.line)};
}

// Takes id and name from the car and all the geometry from the rope, without checking that they
// match, so the caller must pass the rope worked out for this very car. The two floors are in the
// order first, second.
json::Value cable_car_json(const CableCar &car, const RopeLine &rope) {
    auto points = [](const std::vector<Vec3> &list) {
        json::Array out;
        out.reserve(list.size());
        for (const Vec3 &p : list)
            out.push_back(xyz(p.x, p.y, p.z));
        return out;
    };
    return json::Value(std::vector<json::Member>{
        {"floors", json::Array{xyz(rope.first_pos.x, rope.first_pos.y, rope.first_z),
                               xyz(rope.second_pos.x, rope.second_pos.y, rope.second_z)}},
        {"holds", points(rope.points)},
        {"id", car.id},
        {"masts", points(rope.mast_feet)},
        {"name", car.name},
        {"rope", points(rope.samples(20))},
    });
}

// An array read by position. The side is written unrounded, or as null when it isn't finite so
// that the values after it keep their places, and standalone becomes 1 or 0.
json::Value mast_json(const CatenaryMast &m) {
    return json::Array{round_tenth(m.foot.x),     round_tenth(m.foot.y),
                       round_tenth(m.z),          round_tenth(m.heading_deg),
                       std::isfinite(m.side) ? json::Value(m.side) : json::Value(nullptr),
                       round_tenth(m.wire.x),     round_tenth(m.wire.y),
                       round_tenth(m.wire_z),     static_cast<std::uint64_t>(m.standalone ? 1 : 0)};
}

// Six numbers read by position. Both legs share base_z, so the height stands once after the two
// feet.
json::Value catenary_portal_json(const CatenaryPortal &p) {
    return json::Array{round_tenth(p.leg_a.x), round_tenth(p.leg_a.y), round_tenth(p.leg_b.x),
                       round_tenth(p.leg_b.y), round_tenth(p.base_z),  round_tenth(p.top_z)};
}

namespace {

json::Array edge_points(const Edge &e, double from, double to) {
    json::Array points;
    for (const Vec3 &p : e.sample_range(from, to, 20))
        points.push_back(xyz(p.x, p.y, p.z));
    return points;
}

json::Value pose_json(double x, double y, double z, double heading) {
    return json::Value(std::vector<json::Member>{{"heading", round_tenth(heading)},
                                                 {"pos", xyz(x, y, z)}});
}

// The two sides are the start and the end of the crossing along the road, in that order; tracks
// has one pose for each rail point of the crossing.
json::Value crossing_json(const LevelCrossing &c) {
    json::Array tracks;
    for (const RailPoint &r : c.rails)
        tracks.push_back(pose_json(r.x, r.y, r.z, r.heading));
    return json::Value(std::vector<json::Member>{
        {"sides", json::Array{pose_json(c.start.x, c.start.y, c.start.z, c.start.heading),
                              pose_json(c.end.x, c.end.y, c.end.z, c.end.heading)}},
        {"tracks", std::move(tracks)},
    });
}

// What every road's crossings and lane lines read of the track, made once
// for all roads of the plan.
struct RoadTrack {
    RoadTrack(const Layout &l, const std::vector<Road> &roads)
        : samples(road_track_samples(l, roads)), open_edges(open_edge_grid(l)),
          guides(guide_samples(l)), half_mm(roadbed_half_mm(l)) {
        // Samples without finite coordinates stay out of the cells, as they can't lie inside a
        // finite box. They are still in samples, which near returns whole when it has no usable
        // box.
        for (const TrackSample &t : samples)
            if (std::isfinite(t.x) && std::isfinite(t.y))
                cells[key(cell(t.x), cell(t.y))].push_back(t);
    }

    // Samples of `samples` that include every one `road_path_3d` takes
    // for road `r`: those within its box around the road's centre line
    // (the road's height takes the highest of them, so their order does
    // not matter), found through the cells the box meets.
    std::vector<TrackSample> near(const Road &r) const {
        // Where a box can't be formed or would cost too much, this returns all samples. That is
        // still a correct answer, since the result may hold more than the road needs, just slower
        // for the caller.
        const std::vector<Vec2> centre = road_curve_points(r);
        const double inf = std::numeric_limits<double>::infinity();
        // Starting from inverted infinities lets the first point set both corners. A road without
        // centre points leaves them infinite, and the finiteness test after the margin then falls
        // back to all samples.
        Vec2 lo{inf, inf}, hi{-inf, -inf};
        for (const Vec2 &p : centre) {
            if (!std::isfinite(p.x) || !std::isfinite(p.y))
                return samples;
            lo = {std::min(lo.x, p.x), std::min(lo.y, p.y)};
            hi = {std::max(hi.x, p.x), std::max(hi.y, p.y)};
        }
        // Wider than the box by 1 mm and the rounding of its sides.
        const double margin =
            half_mm + 2 +
            1e-9 * std::max({std::abs(lo.x), std::abs(hi.x), std::abs(lo.y), std::abs(hi.y)});
        lo = {lo.x - margin, lo.y - margin};
        hi = {hi.x + margin, hi.y + margin};
        if (!std::isfinite(lo.x) || !std::isfinite(hi.x) || !std::isfinite(lo.y) ||
            !std::isfinite(hi.y))
            return samples;
        const std::int64_t c0 = cell(lo.x), c1 = cell(hi.x), r0 = cell(lo.y), r1 = cell(hi.y);
        // Limits the lookups for a huge box. cell returns values in the 32-bit range held in 64
        // bits, so the differences can't overflow, and the product is formed in double for the
        // same reason.
        if (static_cast<double>(c1 - c0 + 1) * static_cast<double>(r1 - r0 + 1) > 1e6)
            return samples;
        std::vector<TrackSample> out;
        // A cell can stick out over the box's edge, so its samples are tested again one by one.
        // Each sample is stored in one cell, so none is returned twice.
        for (std::int64_t row = r0; row <= r1; ++row)
            for (std::int64_t col = c0; col <= c1; ++col)
                if (auto it = cells.find(key(col, row)); it != cells.end())
                    for (const TrackSample &t : it->second)
                        if (t.x >= lo.x && t.x <= hi.x && t.y >= lo.y && t.y <= hi.y)
                            out.push_back(t);
        return out;
    }

    // Monotone in the coordinate, so a sample inside a box is in one of
    // the box's cells.
    static std::int64_t cell(double v) { return saturate_cast<std::int32_t>(std::floor(v / 500.0)); }
    // Column in the upper 32 bits, row in the lower. Going through uint32_t first matters for
    // negative rows: row -1 fills just the lower half, whereas widened with its sign it would
    // overwrite the column. Since cell stays within 32 bits, different cells get different keys.
    static std::uint64_t key(std::int64_t col, std::int64_t row) {
        return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(col)) << 32) |
               static_cast<std::uint32_t>(row);
    }

    std::vector<TrackSample> samples; // `road_track_samples` of all the roads
    EdgeGrid open_edges;
    std::vector<GuidePose> guides;
    double half_mm = 0; // of the roadbed
    // The samples of finite x and y by their 500 mm cell.
    std::unordered_map<std::uint64_t, std::vector<TrackSample>> cells;
};

// The path is worked out first, because bridges, crossings and lane lines all refer to it. The
// number is the road's index in the plan's list and is handed on to the lane lines.
json::Value terrain_road_json(const Layout &l, const Road &r, std::size_t number,
                              const HeightField &ground, const DrivableAreas &areas,
                              const RoadTrack &track) {
    const std::vector<RoadPathPoint> path = road_path_3d(l, r, ground, track.near(r));
    json::Array points, bridges;
    std::vector<std::pair<std::size_t, std::size_t>> runs;
    for (std::size_t i = 0; i < path.size(); ++i) {
        points.push_back(xyz(path[i].x, path[i].y, path[i].z));
        if (!path[i].on_bridge)
            continue;
        // Collects bridges as index pairs into points. A run starts one point before the first
        // flagged one, so the stretch leading onto the bridge is included. With points 3, 4 and 5
        // flagged, 3 opens the pair 2, 3 and the others extend it to 2, 5; if 7 is flagged but 6
        // is not, a new pair 6, 7 follows.
        if (!runs.empty() && i > 0 && runs.back().second + 1 >= i)
            runs.back().second = i;
        else
            runs.emplace_back(i == 0 ? 0 : i - 1, i);
    }
    for (const auto &run : runs)
        bridges.push_back(json::Array{static_cast<std::uint64_t>(run.first),
                                      static_cast<std::uint64_t>(run.second)});
    json::Array crossings, lines;
    for (const LevelCrossing &c : road_level_crossings(l, r, path, track.open_edges))
        crossings.push_back(crossing_json(c));
    for (const RoadLine &line : road_lane_lines(l, r, number, path, areas, track.guides)) {
        json::Array pts;
        for (const Vec3 &p : line.points)
            pts.push_back(xyz(p.x, p.y, p.z));
        lines.push_back(json::Value(std::vector<json::Member>{
            {"dashed", line.style == RoadLineStyle::centre}, {"points", std::move(pts)}}));
    }
    std::vector<json::Member> m;
    // The barrier address is written just for a road that has a crossing. This and the tests below
    // must come before the lists are moved into the members.
    if (!crossings.empty() && r.barrier_address)
        m.push_back({"barrier_address", static_cast<std::uint64_t>(*r.barrier_address)});
    if (!bridges.empty())
        m.push_back({"bridges", std::move(bridges)});
    if (!crossings.empty())
        m.push_back({"crossings", std::move(crossings)});
    if (!lines.empty())
        m.push_back({"lines", std::move(lines)});
    m.push_back({"points", std::move(points)});
    m.push_back({"surface", json::name(r.surface)});
    m.push_back({"width_mm", round_tenth(r.width_mm)});
    return json::Value(std::move(m));
}

} // namespace

// The strips go into the same roads list as the terrain's roads; the guide member marks them,
// since terrain_road_json writes no such key.
json::Value guide_strip_json(const Edge &e, double from, double to, double width_mm) {
    return json::Value(std::vector<json::Member>{
        {"guide", true},
        {"points", edge_points(e, from, to)},
        {"surface", "asphalt"},
        {"width_mm", round_tenth(width_mm)},
    });
}

// Writes the terrain's roads, then for each guided edge strips of road outside the drivable areas
// and tapes inside them. Without a ground there are no areas and no terrain roads, so each guided
// edge becomes one strip over its whole length and no tape.
void put_roads(const Layout &l, const HeightField *ground, std::vector<json::Member> &doc) {
    json::Array roads, tapes;
    DrivableAreas areas;
    if (ground) {
        areas = drivable_areas(l);
        if (l.terrain) {
            // Kept in a local variable because list refers into what get returns and is used
            // through the whole loop.
            const terrain::FlatTerrain flat = terrain::flattened(*l.terrain);
            const std::vector<Road> &list = flat.get().roads;
            // Built at the first road with at least two points and then shared, so a plan without
            // such a road doesn't pay for sampling the track.
            std::optional<RoadTrack> track;
            // k counts the skipped roads too, so a road's number stays its index in the terrain's
            // list.
            for (std::size_t k = 0; k < list.size(); ++k)
                if (list[k].points.size() >= 2) {
                    if (!track)
                        track.emplace(l, list);
                    roads.push_back(terrain_road_json(l, list[k], k, *ground, areas, *track));
                }
        }
    }
    // The max also keeps a scale of zero or below from giving an infinite or negative width.
    const double width = 3828.0 / std::max(l.settings.limits().scale, 1.0); // 44 mm at 1:87
    for (const Edge &e : l.edges) {
        if (!e.guide)
            continue;
        std::vector<std::pair<double, double>> outside;
        if (ground)
            outside = areas.stretches_outside(e);
        else
            outside = {{0.0, e.length_mm}};
        // Tapes fill what the strips leave, which needs the stretches in ascending order. On an
        // edge of 1000 mm with stretches 0 to 300 and 700 to 1000, the strips are those two and
        // the tape runs from 300 to 700. An edge with no stretch outside gets one tape over its
        // full length. Remainders of up to 1 mm are dropped.
        double gap_from = 0;
        for (const auto &stretch : outside) {
            roads.push_back(guide_strip_json(e, stretch.first, stretch.second, width));
            if (stretch.first - gap_from > 1)
                tapes.push_back(json::Value(std::vector<json::Member>{
                    {"points", edge_points(e, gap_from, stretch.first)}}));
            gap_from = stretch.second;
        }
        if (e.length_mm - gap_from > 1)
            tapes.push_back(json::Value(
                std::vector<json::Member>{{"points", edge_points(e, gap_from, e.length_mm)}}));
    }
    if (!roads.empty())
        doc.push_back({"roads", std::move(roads)});
    if (!tapes.empty())
        doc.push_back({"guide_tapes", std::move(tapes)});
}

// A flat outline at `level`: its points and the ear-clipped triangles.
void put_flat_area(const std::vector<Vec2> &outline, double level, std::vector<json::Member> &m) {
    json::Array points, triangles;
    points.reserve(outline.size());
    for (Vec2 p : outline)
        points.push_back(xyz(p.x, p.y, level));
    // A flat list of indexes into the outline, three in a row for each triangle: a simple
    // four-cornered outline gives two triangles and so six numbers. The points above must keep the
    // outline's order and count for them to fit.
    for (const std::array<std::size_t, 3> &t : geom::triangulate_polygon(outline))
        for (std::size_t i : t)
            triangles.emplace_back(static_cast<std::uint64_t>(i));
    m.push_back({"outline", std::move(points)});
    m.push_back({"triangles", std::move(triangles)});
}

// Works on the flattened terrain for walls, waters, squares and covers, and on the terrain as
// stored for the falls. Outlines with fewer than three points and walls with fewer than two are
// left out. A layout without terrain adds nothing.
void put_ground_scenery(const Layout &l, const HeightField *ground,
                        std::vector<json::Member> &doc) {
    if (!l.terrain)
        return;
    const terrain::FlatTerrain flat = terrain::flattened(*l.terrain);
    const Terrain &t = flat.get();
    json::Array walls, waters, squares, covers;
    for (const Wall &w : walls_with_wing_walls(l, t)) {
        if (w.points.size() < 2)
            continue;
        json::Array foot, top;
        // Each face adds one point to both lists at the same x and y, so foot and top have equal
        // length and match index by index.
        for (const WallFace &f : wall_face_heights(l, w, ground)) {
            foot.push_back(xyz(f.pos.x, f.pos.y, f.lower));
            top.push_back(xyz(f.pos.x, f.pos.y, f.upper));
        }
        const double thickness = wall_thickness_mm(l, w);
        walls.push_back(json::Value(std::vector<json::Member>{
            {"foot", std::move(foot)},
            {"style", json::name(w.style.value_or(WallStyle::natural_stone))},
            {"thickness_mm", std::isfinite(thickness) ? json::Value(thickness) : json::Value(nullptr)},
            {"top", std::move(top)},
        }));
    }
    for (const Water &w : t.waters) {
        if (w.outline.size() <= 2)
            continue;
        std::vector<json::Member> m;
        put_flat_area(w.outline, w.level_mm, m);
        waters.push_back(json::Value(std::move(m)));
    }
    for (const Square &q : t.squares) {
        if (q.outline.size() <= 2)
            continue;
        std::vector<json::Member> m;
        put_flat_area(q.outline, q.level_mm, m);
        // put_flat_area has pushed outline and then triangles, so this position puts surface
        // between them and keeps the keys in order.
        m.insert(m.begin() + 1, {"surface", json::name(q.surface)});
        squares.push_back(json::Value(std::move(m)));
    }
    for (const GroundCover &c : t.covers) {
        if (c.outline.size() <= 2)
            continue;
        json::Array outline;
        for (Vec2 p : c.outline)
            outline.push_back(json::Array{round_tenth(p.x), round_tenth(p.y)});
        covers.push_back(json::Value(std::vector<json::Member>{
            {"kind", json::name(c.kind)},
            {"outline", std::move(outline)},
        }));
    }
    // Falls where a step line parts exactly two reaches of different levels.
    json::Array falls;
    // Takes the waters from l.terrain, with their handles and step lines, unlike the loop above,
    // which reads the flattened ones.
    for (const Water &w : l.terrain->waters) {
        if (w.steps.empty() || w.outline.size() < 3)
            continue;
        const std::vector<terrain::SplitPiece> pieces = terrain::split_by_lines(
            terrain::outline_polyline(w.outline, w.handles, true), w.steps, w.level_mm);
        for (std::size_t i = 0; i < w.steps.size(); ++i) {
            // Finds the pieces that have an edge cut by step line i. The break counts a piece once
            // even if that line cuts it in several edges, so the size of the list is the number of
            // different pieces at the line.
            std::vector<std::pair<const terrain::SplitPiece *, std::size_t>> beside;
            for (const terrain::SplitPiece &piece : pieces)
                for (std::size_t k = 0; k < piece.edges.size(); ++k)
                    if (piece.edges[k].cut && piece.edges[k].index == i) {
                        beside.emplace_back(&piece, k);
                        break;
                    }
            // With one piece there is no second level to fall to, and with three or more no single
            // pair of levels.
            if (beside.size() != 2)
                continue;
            const double upper = std::fmax(beside[0].first->level_mm, beside[1].first->level_mm);
            const double lower = std::fmin(beside[0].first->level_mm, beside[1].first->level_mm);
            const std::vector<Vec2> &outline = beside[0].first->outline;
            const std::size_t j = beside[0].second;
            // Steps under 0.5 give no fall: levels 100 and 99.7 are skipped, 100 and 90 are kept.
            // A NaN level is rejected as well: fmax and fmin ignore a single NaN, which makes the
            // difference 0, and two of them fail the negated comparison.
            if (!(upper - lower >= 0.5) || j >= outline.size())
                continue;
            // Edge j runs from point j to the next, and the modulo closes the outline for the last
            // one. Foot and top use the same two points, so the fall is vertical.
            const Vec2 a = outline[j], b = outline[(j + 1) % outline.size()];
            falls.push_back(json::Value(std::vector<json::Member>{
                {"foot", json::Array{xyz(a.x, a.y, lower), xyz(b.x, b.y, lower)}},
                {"top", json::Array{xyz(a.x, a.y, upper), xyz(b.x, b.y, upper)}},
            }));
        }
    }
    // An empty list leaves its key out of the document altogether, so a reader must take a missing
    // key as none.
    auto put_list = [&](std::string key, json::Array list) {
        if (!list.empty())
            doc.push_back({std::move(key), std::move(list)});
    };
    put_list("falls", std::move(falls));
    put_list("walls", std::move(walls));
    put_list("waters", std::move(waters));
    put_list("squares", std::move(squares));
    put_list("covers", std::move(covers));
}

// Asks the terrain code for each kind of placement and transcribes the results. The ground may be
// null and is handed on as it is; the tunnel portals are placed without it.
void put_scenery(const Layout &l, const HeightField *ground, std::vector<json::Member> &doc) {
    auto put_list = [&](std::string key, json::Array list) {
        if (!list.empty())
            doc.push_back({std::move(key), std::move(list)});
    };
    json::Array portals, piers, trees, poles;
    for (const PortalPlacement &p : tunnel_portals(l))
        portals.push_back(portal_json(p));
    for (const Pier &p : bridge_piers(l, ground))
        piers.push_back(pier_json(p));
    for (const TreePlacement &t : forest_trees(l, ground))
        trees.push_back(tree_json(t));
    for (const PolePlacement &p : pole_positions(l, ground))
        poles.push_back(pole_json(p));
    // Has to stand before the trees are moved into the document below, as the test needs the list
    // still filled. Without trees there are no kind numbers to look up, so the names are left out
    // too.
    if (!trees.empty())
        doc.push_back({"tree_kinds", tree_kinds_json()});
    put_list("portals", std::move(portals));
    put_list("piers", std::move(piers));
    put_list("trees", std::move(trees));
    put_list("poles", std::move(poles));
}

} // namespace cv::sim::view
