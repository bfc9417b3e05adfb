/*
 * Writes a simulated layout as one JSON document for drawing it, in millimetres and mostly rounded
 * to tenths. layout_doc runs the put_ stages one after another on a LayoutDoc, whose member list
 * starts with the track members that ViewLookups made beforehand. ViewLookups keeps the elements
 * without colour blends together with the values they were written from, and ViewLookupsSlot
 * carries them to a copied simulator, where elements that read the same are taken over and the
 * others written anew. The ground comes from a shared cache, and its mesh goes into the document
 * or, through layout_json_apart, beside it.
 */
#include "cv/sim/layout_view.hpp"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "cv/json/builder.hpp"
#include "cv/layout/cable_car.hpp"
#include "cv/layout/cars.hpp"
#include "cv/layout/catenary.hpp"
#include "cv/layout/file/codecs.hpp"
#include "cv/layout/file/enum_names.hpp"
#include "cv/layout/fit_ends.hpp"
#include "cv/layout/layers.hpp"
#include "cv/layout/polygon.hpp"
#include "cv/layout/terrain/defaults.hpp"
#include "cv/layout/terrain/ground.hpp"
#include "cv/layout/terrain/ground_cache.hpp"
#include "cv/layout/terrain/ground_mesh.hpp"
#include "cv/layout/terrain/track_samples.hpp"
#include "cv/layout/turnout_rail_cache.hpp"
#include "cv/layout/turnout_rails.hpp"
#include "cv/sim/lib.hpp"
#include "cv/tracklib/kits.hpp"
#include "same_bits.hpp"

namespace cv::sim::view {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// JSON has no infinity and no NaN, so such numbers become null.
json::Value num(double v) {
    return std::isfinite(v) ? json::Value(v) : json::Value(nullptr);
}

// 12.34 becomes 12.3 and -0.25 becomes -0.3. A number so large that ten times it overflows becomes
// infinite, and null once it passes through num.
double tenth(double v) {
    return std::round(v * 10.0) / 10.0; // std::round takes halves away from zero
}

json::Value colour_json(const Colour &c) {
    return json::Array{num(c[0]), num(c[1]), num(c[2])};
}

json::Value point_json(const Vec3 &p) {
    return json::Array{round_tenth(p.x), round_tenth(p.y), round_tenth(p.z)};
}

// Gives numbers and not JSON, so that put_edge can widen the bounds by exactly the values it
// writes.
Vec3 rounded(const Vec3 &p) {
    return {tenth(p.x), tenth(p.y), tenth(p.z)};
}

void put_polyline(json::Builder &b, const std::vector<Vec3> &points);

// In an arena of its own: a value of their own for each number of the
// document's many point lists was most of its cost.
json::Value polyline(const std::vector<Vec3> &points) {
    json::Builder b(64 + 100 * points.size());
    put_polyline(b, points);
    return b.take();
}

// `v` rounded to 1 / `steps` (std::round takes halves away from zero) into
// a builder; null when that is not finite.
void put_rounded(json::Builder &b, double v, double steps) {
    const double r = std::round(v * steps) / steps;
    if (std::isfinite(r))
        b.number(r);
    else
        b.null();
}

// An array of `values`, each as `put_rounded` writes it.
void put_rounded_array(json::Builder &b, std::initializer_list<double> values, double steps) {
    b.begin_array();
    for (double v : values)
        put_rounded(b, v, steps);
    b.end_array();
}

// `round_tenth`, `point_json` and `polyline` into a builder.
void put_tenth(json::Builder &b, double v) {
    put_rounded(b, v, 10.0);
}

void put_point(json::Builder &b, const Vec3 &p) {
    put_rounded_array(b, {p.x, p.y, p.z}, 10.0);
}

void put_polyline(json::Builder &b, const std::vector<Vec3> &points) {
    b.begin_array();
    for (const Vec3 &p : points)
        put_point(b, p);
    b.end_array();
}

json::Value obj(std::vector<json::Member> members) {
    return json::make_object(std::move(members));
}

void put(std::vector<json::Member> &doc, std::string key, json::Value v) {
    doc.push_back({std::move(key), std::move(v)});
}

// std::fmod keeps the sign of d, so a negative remainder is moved up by one turn: -90 becomes 270,
// and 450 becomes 90.
double reduce_deg(double d) {
    double r = std::fmod(d, 360.0);
    return r < 0 ? r + 360.0 : r;
}

double scale_ratio(const Layout &l) {
    return l.settings.limits().scale;
}

// The factor for sizes given at 1:87: 1 at scale 87, 87 / 160 = 0.54 at scale 160. A scale below 1
// counts as 1, which also keeps a scale of 0 out of the division.
double k_of(const Layout &l) {
    return 87.0 / std::max(scale_ratio(l), 1.0);
}

// A point about every 20 mm, the same step that edges without colour blends and the legs of
// turnouts use.
json::Value stretch_polyline(const FittedEdges &fitted, std::size_t edge, double from, double to) {
    return polyline(fitted.sample(edge, from, to, 20.0));
}

json::Value section_json(const Sim &sim, const FittedEdges &fitted, const Section &s) {
    json::Array parts;
    for (const Interval &iv : s.intervals) {
        // An interval on an edge the index does not know is passed over; the section is still
        // written with its other parts.
        std::optional<std::size_t> e = sim.index.edge(iv.edge);
        if (!e)
            continue;
        // An interval may be given either way round: 120 to 40 is drawn from 40 to 120. One
        // without length draws nothing.
        double from = std::min(iv.from_mm, iv.to_mm);
        double to = std::max(iv.from_mm, iv.to_mm);
        if (from < to)
            parts.push_back(stretch_polyline(fitted, *e, from, to));
    }
    return obj({{"address", s.address ? json::Value(static_cast<unsigned>(*s.address))
                                      : json::Value(nullptr)},
                {"block", s.block ? json::Value(*s.block) : json::Value(nullptr)},
                {"id", s.id},
                {"parts", std::move(parts)}});
}

// `stretches` are `block_intervals(sim, i)`.
json::Value block_json(const Sim &sim, const FittedEdges &fitted, std::size_t i,
                       const std::vector<BlockInterval> &stretches) {
    json::Array parts;
    for (const BlockInterval &b : stretches)
        if (b.from_mm < b.to_mm)
            parts.push_back(stretch_polyline(fitted, b.edge, b.from_mm, b.to_mm));
    json::Array sections;
    std::string id;
    // sim.blocks may be longer than the layout's list. A block past the end of that list is
    // written with an empty id and no sections.
    if (i < sim.layout.blocks.size()) {
        id = sim.layout.blocks[i].id;
        for (const std::string &s : sim.layout.blocks[i].sections)
            sections.emplace_back(s);
    }
    return obj({{"id", id}, {"parts", std::move(parts)}, {"sections", std::move(sections)}});
}

json::Value table_json(const Sim &sim, const Table &t) {
    // The whole table lies flat at one height, that of the A end of the first position whose edge
    // is known, or 0 when there is none.
    double z = 0;
    for (const TablePosition &p : t.positions)
        if (std::optional<std::size_t> e = sim.index.edge(p.edge)) {
            z = tenth(sim.layout.edges[*e].height_a);
            break;
        }
    auto flat = [&](const Vec2 &p) {
        return json::Value(json::Array{round_tenth(p.x), round_tenth(p.y), num(z)});
    };
    json::Array outline;
    for (const Vec2 &p : t.outline)
        outline.push_back(flat(p));
    json::Array positions;
    for (const TablePosition &p : t.positions)
        positions.push_back(
            obj({{"angle_deg", p.angle_deg ? num(*p.angle_deg) : json::Value(nullptr)},
                 {"edge", p.edge},
                 {"name", p.name}}));
    return obj({{"bridge_width_mm", num(t.bridge_width_mm)},
                {"centre", t.centre ? flat(*t.centre) : json::Value(nullptr)},
                {"id", t.id},
                {"kind", json::name(t.kind)},
                {"outline", std::move(outline)},
                {"positions", std::move(positions)}});
}

json::Value board_json(const Board &b) {
    auto corner = [&](const Vec2 &p) {
        return json::Value(json::Array{round_tenth(p.x), round_tenth(p.y), round_tenth(b.z_mm)});
    };
    std::vector<json::Member> m;
    json::Array outline;
    for (const Vec2 &p : b.outline)
        outline.push_back(corner(p));
    json::Array backdrop;
    // Side n runs from corner n to the next, and the remainder closes the outline: side 3 of a
    // board with four corners goes from corner 3 back to corner 0. Numbers past the last corner
    // are ignored, so an outline without corners never reaches the division by its size.
    for (std::size_t side : b.backdrop_sides)
        if (side < b.outline.size())
            backdrop.push_back(json::Array{corner(b.outline[side]),
                                           corner(b.outline[(side + 1) % b.outline.size()])});
    // The height goes out only together with at least one side to draw; 450 mm stands in when the
    // board gives none.
    if (!backdrop.empty()) {
        put(m, "backdrop", std::move(backdrop));
        put(m, "backdrop_mm", num(b.backdrop_mm.value_or(450.0)));
    }
    put(m, "name", b.name);
    put(m, "outline", std::move(outline));
    put(m, "thickness_mm", num(b.thickness_mm.value_or(18.0)));
    return obj(std::move(m));
}

// A building's own height comes first, then the ground below it, then the first board whose
// outline holds it, and 0 at last. The kit it is drawn with is scaled when it was made for another
// scale than the layout's.
json::Value building_json(const Layout &l, const Building &b, const HeightField *ground) {
    std::vector<json::Member> m;
    std::string maker = b.placeholder ? std::string("placeholder") : b.maker;
    std::string part_no = b.placeholder ? b.placeholder->code() : b.part_no;
    double z = 0;
    std::optional<double> on_ground = ground ? ground->height_at(b.pos) : std::nullopt;
    if (b.z) {
        z = *b.z;
    } else if (on_ground && std::isfinite(*on_ground)) {
        z = *on_ground; // the terrain's ground first, then the boards
    } else {
        for (const Board &board : l.boards)
            if (outline_contains(board.outline, b.pos)) {
                z = board.z_mm;
                break;
            }
    }
    put(m, "heading", round_tenth(b.heading));
    put(m, "id", b.id);
    // The first output that lists the building is written; further ones that list it too are not.
    for (const Output &o : l.outputs)
        if (std::find(o.buildings.begin(), o.buildings.end(), b.id) != o.buildings.end()) {
            put(m, "output", o.id);
            break;
        }
    put(m, "part_no", part_no);
    put(m, "pos", point_json({b.pos.x, b.pos.y, z}));
    if (const tracklib::Kit *kit = tracklib::kits::find_kit(maker, b.part_no); kit && kit->made_for) {
        // A kit made for 87 on a layout at scale 160 is drawn at 87 / 160 = 0.54 of its size. When
        // either number is not above 0 the factor is 1, and a factor of 1 is not written.
        double own = scale_ratio(l);
        double scale = *kit->made_for > 0 && own > 0 ? *kit->made_for / own : 1.0;
        if (std::abs(scale - 1.0) > 1e-9)
            put(m, "scale", num(scale));
    }
    // maker is moved away here, so the kit has to be looked up before this.
    put(m, "maker", std::move(maker));
    return obj(std::move(m));
}

// Describes an end of track by the first edge end at its node. Gives none when the index does not
// know the node or no edge ends there.
std::optional<json::Value> end_json(const Sim &sim, const FittedEdges &fitted, const TrackEnd &t) {
    std::optional<std::size_t> node = sim.index.node(t.node);
    if (!node || sim.index.node_ends[*node].empty())
        return std::nullopt;
    const EndRef first = sim.index.node_ends[*node].front();
    std::optional<std::size_t> e = sim.index.edge(sim.layout.edges[first.edge].id);
    if (!e)
        return std::nullopt;
    const Edge &edge = sim.layout.edges[*e];
    // The heading points off the end of the track. At B that is the way the edge runs; at A it is
    // turned round, so an edge that sets out at 30 degrees gives 210. It is not brought into one
    // turn here: 350 at A gives 530, which add_buffer_stops reduces for itself.
    const bool at_b = first.end == End::B;
    const double s = at_b ? edge.length_mm : 0.0;
    // The heading comes from the edge's own geometry, while the position below comes from the
    // fitted edge, so that the end meets the track as drawn.
    double heading = pose_at(edge.geometry, edge.geometry_distance(s)).heading;
    if (!at_b)
        heading += 180.0;
    return obj({{"buffer", t.buffer},
                {"heading", round_tenth(heading)},
                {"node", t.node},
                {"pos", point_json(fitted.point(*e, s))}});
}

std::optional<json::Value> sensor_json(const Sim &sim, const FittedEdges &fitted,
                                       const PointSensor &p) {
    std::optional<std::size_t> e = sim.index.edge(p.edge);
    if (!e)
        return std::nullopt;
    return obj({{"address", p.address ? json::Value(static_cast<unsigned>(*p.address))
                                      : json::Value(nullptr)},
                {"id", p.id},
                {"pos", point_json(fitted.point(*e, p.offset_mm))}});
}

std::optional<json::Value> signal_json(const Sim &sim, const FittedEdges &fitted, const Signal &sg,
                                       double aside_mm) {
    std::optional<std::size_t> e = sim.index.edge(sg.edge);
    if (!e)
        return std::nullopt;
    // theta is the way the signal faces along the track and phi lies 90 degrees on from it. The
    // mast is moved along phi, or against it for a signal on the left. On a track with heading 0,
    // a signal facing BtoA and not on the left has phi 270 and stands aside_mm towards smaller y.
    Pose p = fitted.pose(*e, sg.offset_mm);
    double theta = p.heading + (sg.facing == Dir::BtoA ? 180.0 : 0.0);
    double d = sg.left ? -aside_mm : aside_mm;
    double phi = theta + 90.0;
    double rad = phi * std::numbers::pi / 180.0;
    Vec3 pos{p.pos.x + d * std::cos(rad), p.pos.y + d * std::sin(rad),
             fitted.point(*e, sg.offset_mm).z};
    std::optional<std::string> aspect = sim.signal_aspect_name(sg.id);
    // The heading written is phi, whichever side the mast stands on.
    return obj({{"aspect", aspect ? json::Value(*aspect) : json::Value(nullptr)},
                {"heading", round_tenth(reduce_deg(phi))},
                {"id", sg.id},
                {"kind", json::name(sg.kind)},
                {"maker", "DB"},
                {"part_no", signal_kit_part_no(sg.kind)},
                {"pos", point_json(pos)}});
}

// Points along the legs of a turnout whose rail colours change, so each
// rail point takes the colour of the nearest of them.
struct RailSample {
    // The edge's position in the layout, the distance along it and the place in plan, where the
    // nearest sample is sought.
    std::size_t edge;
    double s;
    Vec2 at;
};

// The colours of the rail points, each that of the nearest sample, into `b`.
void put_rail_colours(json::Builder &b, const Layout &l, const std::vector<RailSample> &samples,
                      const TrackLooks &looks, const std::vector<Vec3> &points, bool head) {
    b.begin_array();
    for (const Vec3 &p : points) {
        // samples may not be empty; put_turnout calls this only when it has some. Starting from
        // the first one gives a point with NaN coordinates a colour as well, since no distance
        // then compares as smaller. Of samples equally near the first one wins.
        const RailSample *best = &samples.front();
        double best_d = kInf;
        for (const RailSample &r : samples) {
            double d = Vec2::distance(r.at, p.xy());
            if (d < best_d) {
                best_d = d;
                best = &r;
            }
        }
        const Edge &e = l.edges[best->edge];
        // An edge's own rail look goes before that of the layout, and the base colour follows from
        // it.
        RailLook look = e.rails.value_or(looks.rails);
        Colour c = head ? looks.rail_head.colour_at(best->edge, e, rail_head_colour(look), best->s)
                        : looks.rail_side.colour_at(best->edge, e, rail_side_colour(look), best->s);
        // Colours are kept to thousandths, since tenths would leave only eleven steps between 0
        // and 1.
        put_rounded_array(b, {c[0], c[1], c[2]}, 1000.0);
    }
    b.end_array();
}

// One element of "turnouts" as the next value of `b`; the turnouts of a
// layout share one arena, their rails and sleepers being dozens of point
// lists each.
void put_turnout(json::Builder &b, const Sim &sim, const FittedEdges &fitted, const Turnout &t,
                 const TrackLooks &looks, const std::vector<EdgeLook> &edge_looks,
                 const EdgesById &edges) {
    const Layout &l = sim.layout;
    const double k = k_of(l);
    b.begin_object();
    b.key("id");
    b.string(t.id);
    b.key("part_no");
    b.string(t.part_no);
    std::optional<std::size_t> node = sim.index.node(t.node);
    b.key("pos");
    if (node)
        put_point(b, l.nodes[*node].pos);
    else
        b.null();
    b.key("legs");
    b.begin_array();
    for (const Leg &leg : t.legs) {
        std::optional<std::size_t> e = sim.index.edge(leg.end.edge);
        b.begin_object();
        b.key("edge");
        b.string(leg.end.edge);
        b.key("name");
        b.string(leg.name);
        b.key("points");
        if (e) {
            double len = l.edges[*e].length_mm;
            // The points start at the end that the leg names: for end B of a 300 mm edge they run
            // from 300 down to 0, otherwise from 0 up.
            put_polyline(b, leg.end.end == End::B ? fitted.sample(*e, len, 0.0, 20.0)
                                                  : fitted.sample(*e, 0.0, len, 20.0));
        } else {
            b.null();
        }
        b.end_object();
    }
    b.end_array();
    b.key("positions");
    b.begin_array();
    for (const TurnoutPosition &p : t.positions) {
        b.begin_object();
        b.key("leg");
        b.uint(static_cast<std::uint64_t>(p.leg));
        b.key("name");
        b.string(p.name);
        b.end_object();
    }
    b.end_array();

    // The edge of the first leg decides for the whole turnout whether it is a guide, and gives the
    // rail look, the sleepers and the bed. When it is not known, the defaults of the layout are
    // used.
    const std::optional<std::size_t> first_edge =
        t.legs.empty() ? std::nullopt : sim.index.edge(t.legs.front().end.edge);
    const Edge *first = first_edge ? &l.edges[*first_edge] : nullptr;
    // A guide has neither rails nor sleepers, so its element ends early. The object has to be
    // closed on each way out, or the shared builder would go on inside it.
    if (first && first->guide) {
        b.key("guide");
        b.boolean(true);
        b.end_object();
        return;
    }
    // The turnout's position is worked out from its address, so t has to be the element of
    // l.turnouts itself; a copy would give a meaningless number.
    const KeptRails kept = shared_turnout_rails(
        l, static_cast<std::size_t>(&t - l.turnouts.data()), l.settings.gauge_mm(), &edges);
    // rails refers into kept, which therefore has to live to the end of the function.
    const std::optional<std::vector<RailPart>> &rails = *kept;
    if (!rails) {
        b.end_object();
        return;
    }
    // 28 mm at scale 87, unless the bed of the first leg's edge brings a size of its own.
    double sleeper_mm = 28.0 * k;
    if (first_edge)
        if (const std::optional<BedTable::Ballast> &bb = edge_looks[*first_edge].bed)
            sleeper_mm = bb->sleeper_mm;
    b.key("rail_look");
    b.string(json::name(first && first->rails ? *first->rails : looks.rails));
    b.key("sleeper_kind");
    b.string(json::name(first && first->sleepers ? *first->sleepers : looks.sleepers));
    b.key("sleepers");
    b.begin_array();
    // Half the sleeper size is handed over here, while the pitch of 7.2 mm at scale 87 is handed
    // over whole.
    for (const Sleeper &s : turnout_sleepers(l, t, sleeper_mm / 2.0, 7.2 * k, &edges)) {
        b.begin_array();
        put_point(b, s.first);
        put_point(b, s.second);
        b.end_array();
    }
    b.end_array();

    std::vector<std::size_t> leg_edges;
    for (const Leg &leg : t.legs)
        if (std::optional<std::size_t> e = sim.index.edge(leg.end.edge))
            leg_edges.push_back(*e);
    // The samples are costly, as each rail point is measured against each of them, so they are
    // made only when the rail colour of some leg changes along its edge.
    bool change = false;
    for (std::size_t e : leg_edges)
        if (edge_looks[e].rails_change) {
            change = true;
            break;
        }
    std::vector<RailSample> samples;
    if (change)
        for (std::size_t e : leg_edges) {
            double len = l.edges[e].length_mm;
            // A sample about every 2 mm: a leg of 301 mm gets ceil(150.5) = 151 intervals and 152
            // samples. The test written as a negation also catches a length of 0 or NaN, so n is
            // at least 1 and can be divided by.
            double want = std::ceil(len / 2.0);
            // At most 100000 intervals a leg, as for every sampled line of an edge.
            std::size_t n =
                !(want >= 1) ? 1 : want >= 100000 ? 100000 : static_cast<std::size_t>(want);
            for (std::size_t i = 0; i <= n; ++i) {
                double s = static_cast<double>(i) * len / static_cast<double>(n);
                samples.push_back({e, s, l.edges[e].pose_at(s).pos});
            }
        }
    b.key("rails");
    b.begin_array();
    for (const RailPart &r : *rails) {
        b.begin_object();
        // Both colour lists go through r.points in order, so that entry n of a list belongs to
        // point n of the rail.
        if (!samples.empty()) {
            b.key("head_rgb");
            put_rail_colours(b, l, samples, looks, r.points, true);
        }
        b.key("kind");
        b.string(rail_kind_name(r.kind));
        // The leg number and the open line go out together or not at all.
        if (r.leg && r.open) {
            b.key("leg");
            b.uint(*r.leg);
            b.key("open");
            put_polyline(b, *r.open);
        }
        b.key("points");
        put_polyline(b, r.points);
        if (!samples.empty()) {
            b.key("side_rgb");
            put_rail_colours(b, l, samples, looks, r.points, false);
        }
        b.end_object();
    }
    b.end_array();
    b.end_object();
}

void magnet_json(const Sim &sim, const Magnet &mg, json::Array &out) {
    const Layout &l = sim.layout;
    std::optional<std::size_t> e = sim.index.edge(mg.edge);
    if (!e)
        return;
    // One element for each pole, with the id of the magnet repeated. A pole that cannot be placed
    // along the edge is left out and the others still go out.
    for (const auto &pole : magnet_poles(mg)) {
        std::optional<Vec2> xy = point_along(l, mg.edge, pole.second, mg.lateral_mm);
        if (!xy)
            continue;
        double z = l.edges[*e].height_at(pole.second);
        out.push_back(obj({{"code", mg.code},
                           {"id", mg.id},
                           {"pole", pole.first == Pole::S ? "S" : "N"},
                           {"pos", point_json({xy->x, xy->y, z})}}));
    }
}

std::optional<json::Value> ir_beacon_json(const Sim &sim, const IrModule &m, const IrOutput &o) {
    const Layout &l = sim.layout;
    std::optional<std::size_t> e = sim.index.edge(o.edge);
    if (!e)
        return std::nullopt;
    std::optional<Vec2> xy = point_along(l, o.edge, o.offset_mm, o.lateral_mm);
    if (!xy)
        return std::nullopt;
    const Edge &edge = l.edges[*e];
    // The heading is read within the edge even if the offset lies beyond it. The inner maximum
    // keeps the upper limit from falling below the lower one, for which std::clamp is undefined.
    double s = std::clamp(o.offset_mm, 0.0, std::max(edge.length_mm, 0.0));
    // The aim is the way along the track, turned round for BtoA, plus the output's own angle:
    // heading 30 with BtoA and an offset of -20 gives 190.
    double aim = edge.pose_at(s).heading + (o.aim == Dir::BtoA ? 180.0 : 0.0) + o.aim_offset_deg;
    // 8 mm above the rail, not scaled, unless the output says otherwise
    double z = edge.height_at(o.offset_mm) + o.height_mm.value_or(8.0);
    return obj({{"aim", round_tenth(reduce_deg(aim))},
                {"cone_deg", round_tenth(o.cone_deg)},
                {"id", m.id + "." + o.name},
                {"module", m.id},
                {"pos", point_json({xy->x, xy->y, z})},
                {"range_mm", round_tenth(o.range_mm)},
                {"short_range_mm", round_tenth(o.short_range_mm)}});
}

// The palette and the sizes that hold for the whole layout, so that edges and turnouts can name a
// look and need not repeat its colour. The sizes are given for 1:87 and scaled by k.
json::Value ballast_json(double k) {
    std::vector<json::Member> colours;
    for (BallastColour b : {BallastColour::granite, BallastColour::basalt, BallastColour::brown_grey,
                            BallastColour::rust, BallastColour::mixed, BallastColour::none})
        colours.push_back({std::string(json::name(b)), colour_json(ballast_colour(b))});
    std::vector<json::Member> sleepers;
    for (SleeperKind s : {SleeperKind::wood, SleeperKind::weathered, SleeperKind::concrete}) {
        // Read by the number of the enumerator, so the order here has to follow that of
        // SleeperKind: wood, weathered, concrete.
        static constexpr Colour kSleeper[] = {
            {0.34, 0.25, 0.18}, {0.42, 0.38, 0.34}, {0.66, 0.65, 0.62}};
        sleepers.push_back(
            {std::string(json::name(s)), colour_json(kSleeper[static_cast<std::size_t>(s)])});
    }
    return obj({{"colours", obj(std::move(colours))},
                {"own_sleeper_mm", num(28.0 * k)},
                {"rail_colours", rail_looks_json()},
                {"sleeper_colours", obj(std::move(sleepers))},
                {"sleeper_height_mm", num(1.6 * k)},
                {"sleeper_pitch_mm", num(7.2 * k)},
                {"sleeper_width_mm", num(2.6 * k)}});
}

} // namespace

json::Value round_tenth(double v) {
    return num(tenth(v));
}

// An empty box is inside out, so the first finite point becomes both its least and its greatest
// corner.
Bounds::Bounds() : min{kInf, kInf, kInf}, max{-kInf, -kInf, -kInf} {}

// The axes are widened one by one and a NaN leaves its axis as it was. put_bounds uses this to
// widen the plan without touching the height.
void Bounds::widen(const Vec3 &p) {
    const double c[3] = {p.x, p.y, p.z};
    for (int i = 0; i < 3; ++i) {
        if (std::isnan(c[i]))
            continue;
        min[i] = std::min(min[i], c[i]);
        max[i] = std::max(max[i], c[i]);
    }
}

// Adding an empty box changes nothing, as its infinite sides lie past no other.
void Bounds::widen(const Bounds &other) {
    // A point widens a side only past it: of equal values (0 and -0) the
    // first one stays, as it does point by point.
    for (int i = 0; i < 3; ++i) {
        if (other.min[i] < min[i])
            min[i] = other.min[i];
        if (other.max[i] > max[i])
            max[i] = other.max[i];
    }
}

FittedEdges::FittedEdges(const Layout &l) : layout_(l), shifts_(fit_edge_ends(l)) {}

FittedEdges::FittedEdges(const Layout &l, const LayoutIndex &index)
    : layout_(l), shifts_(fit_edge_ends(l, index)) {}

Pose FittedEdges::pose(std::size_t edge, double s) const {
    const Edge &e = layout_.edges[edge];
    // An edge past the end of the shifts is drawn as it is, without one.
    return edge < shifts_.size() ? e.pose_at(s, shifts_[edge]) : e.pose_at(s);
}

// The fitting moves the edge in plan only; the height is that of the edge itself at s.
Vec3 FittedEdges::point(std::size_t edge, double s) const {
    Pose p = pose(edge, s);
    return {p.pos.x, p.pos.y, layout_.edges[edge].height_at(s)};
}

// Gives n + 1 points with both ends among them. It also runs backwards when from is the larger: 60
// to 0 in three intervals gives 60, 40, 20 and 0. The division needs at least one interval from
// range_steps.
std::vector<Vec3> FittedEdges::sample(std::size_t edge, double from, double to,
                                      double step) const {
    const std::size_t n = layout_.edges[edge].range_steps(from, to, step);
    std::vector<Vec3> out;
    out.reserve(n + 1);
    for (std::size_t i = 0; i <= n; ++i)
        out.push_back(
            point(edge, from + static_cast<double>(i) * (to - from) / static_cast<double>(n)));
    return out;
}

// The order counts here: node_ballast reads the finished beds and the two rail blends read the
// default look, so these have to be set first. edge_beds holds one entry for each edge in the
// layout's order, which lets edge_look read it by position.
TrackLooks TrackLooks::build(const Layout &l, const LayoutIndex &index) {
    TrackLooks t;
    t.beds = BedTable::build(l);
    t.edge_beds.reserve(l.edges.size());
    for (const Edge &e : l.edges)
        t.edge_beds.push_back(t.beds.edge_ballast(l, e));
    t.sleepers = l.settings.sleepers.value_or(SleeperKind::wood);
    t.rails = l.settings.rails.value_or(RailLook::used);
    t.ballast = node_ballast(l, index, t.edge_beds);
    t.rail_side = node_rail_side(l, index, t.rails);
    t.rail_head = node_rail_head(l, index, t.rails);
    return t;
}

json::Array colour_samples(const NodeColourBlend &nodes, const Edge &e, const Colour &base,
                           std::size_t n) {
    json::Array out;
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        // The samples are spread from one end of the edge to the other: five on 200 mm lie at 0,
        // 50, 100, 150 and 200. A single one lies at 0, as there is no interval to divide by.
        double d = n == 1 ? 0.0
                          : static_cast<double>(i) * e.length_mm / static_cast<double>(n - 1);
        Colour c = nodes.colour_at(e, base, d);
        out.push_back(json::Array{num(std::round(c[0] * 1000.0) / 1000.0),
                                  num(std::round(c[1] * 1000.0) / 1000.0),
                                  num(std::round(c[2] * 1000.0) / 1000.0)});
    }
    return out;
}

json::Value rail_looks_json() {
    std::vector<json::Member> m;
    for (RailLook r : {RailLook::new_, RailLook::used, RailLook::rusty})
        m.push_back({std::string(json::name(r)), obj({{"head", colour_json(rail_head_colour(r))},
                                                     {"side", colour_json(rail_side_colour(r))}})});
    return obj(std::move(m));
}

namespace {

// Colours as `colour_samples` writes them, straight into `b`.
void put_colour_samples(json::Builder &b, const NodeColours &nodes, std::size_t edge, const Edge &e,
                        const Colour &base, std::size_t n) {
    b.begin_array();
    for (std::size_t i = 0; i < n; ++i) {
        // put_edge spaces its points in the same way, so with as many samples as points the two
        // lists match place by place.
        double d = n == 1 ? 0.0
                          : static_cast<double>(i) * e.length_mm / static_cast<double>(n - 1);
        Colour c = nodes.colour_at(edge, e, base, d);
        b.begin_array();
        for (double v : c) {
            const double r = std::round(v * 1000.0) / 1000.0;
            if (std::isfinite(r))
                b.number(r);
            else
                b.null();
        }
        b.end_array();
    }
    b.end_array();
}

// `edge_json` as the next value of `b`: the edges of a layout share one
// arena, since the point lists are most of the document.
EdgeLook edge_look(const TrackLooks &looks, std::size_t edge, const Edge &e) {
    // Finds out whether the ballast or the rails take another colour towards a node, in which case
    // put_edge writes a colour for each point. Such an element depends on more than its own edge
    // and is never kept for a later document.
    EdgeLook out;
    out.bed = looks.edge_beds[edge];
    // A bed without ballast has no colour to blend, so ballast_changes stays false for it.
    if (out.bed && out.bed->look != BallastColour::none)
        out.ballast_changes = looks.ballast.differs_at_ends(edge, ballast_colour(out.bed->look));
    const RailLook rails = e.rails.value_or(looks.rails);
    out.rails_change = looks.rail_side.differs_at_ends(edge, rail_side_colour(rails)) ||
                       looks.rail_head.differs_at_ends(edge, rail_head_colour(rails));
    return out;
}

void put_edge(json::Builder &b, const Layout &l, const FittedEdges &fitted, std::size_t edge,
              const std::vector<std::pair<double, double>> &tunnel_stretches,
              const TrackLooks &looks, const EdgeLook &look, Bounds &bounds) {
    const Edge &e = l.edges[edge];
    const double len = e.length_mm;

    // The bed and the two flags come from edge_look for this same edge; handing over those of
    // another would pair the wrong colours with the points.
    const std::optional<BedTable::Ballast> &bed = look.bed;
    std::optional<Colour> ballast;
    const bool ballast_changes = look.ballast_changes;
    if (bed && bed->look != BallastColour::none)
        ballast = ballast_colour(bed->look);
    const RailLook rails = e.rails.value_or(looks.rails);
    const Colour side = rail_side_colour(rails);
    const Colour head = rail_head_colour(rails);
    const bool rails_change = look.rails_change;

    std::vector<Vec3> points;
    if (!ballast_changes && !rails_change) {
        points = fitted.sample(edge, 0.0, len, 20.0);
    } else {
        // A blend needs closer points than a bare line: a quarter of its length, between 1 and 20
        // mm. With a blend of 40 mm the step is 10, and an edge of 500 mm gets 50 intervals and 51
        // points. A length of 0 or NaN still gives one interval, so the division below is never by
        // 0.
        double step = std::clamp(looks.ballast.blend_mm() / 4.0, 1.0, 20.0);
        double want = std::ceil(len / step);
        // At most 100000 intervals, as for every sampled line of the edge.
        std::size_t n = !(want >= 1) ? 1 : want >= 100000 ? 100000 : static_cast<std::size_t>(want);
        points.reserve(n + 1);
        for (std::size_t i = 0; i <= n; ++i)
            points.push_back(
                fitted.point(edge, static_cast<double>(i) * len / static_cast<double>(n)));
    }
    // Rounded before the bounds are widened, so that the box encloses the points as written and
    // not as computed.
    for (Vec3 &p : points) {
        p = rounded(p);
        bounds.widen(p);
    }
    const std::size_t n_points = points.size();

    // The keys are put in byte order.
    b.begin_object();
    if (ballast_changes) {
        b.key("ballast_rgb");
        // ballast has a value here: edge_look sets ballast_changes only for a bed whose look is
        // not none, the same test that fills ballast above.
        put_colour_samples(b, looks.ballast, edge, e, *ballast, n_points);
    }
    b.key("bed");
    if (bed) {
        // A guide is written with the bed none whatever the bed table says of it.
        b.string(e.guide ? std::string_view("none") : json::name(bed->look));
    } else {
        b.string(e.guide ? "none" : "own");
        // Only an edge without an entry in the bed table carries its own ballast colour; with an
        // entry, the name of the look stands for the colour.
        if (e.ballast && *e.ballast != BallastColour::none) {
            b.key("bed_rgb");
            b.value(colour_json(ballast_colour(*e.ballast)));
        }
    }
    if (e.bridge) {
        b.key("bridge");
        b.boolean(true);
    }
    if (e.guide) {
        b.key("guide");
        b.boolean(true);
    }
    b.key("id");
    b.string(e.id);
    b.key("layer");
    b.string(e.layer);
    b.key("length_mm");
    put_tenth(b, len);
    b.key("plan");
    b.string(e.source.plan);
    b.key("points");
    put_polyline(b, points);
    if (rails_change) {
        b.key("rail_head_rgb");
        put_colour_samples(b, looks.rail_head, edge, e, head, n_points);
        b.key("rail_side_rgb");
        put_colour_samples(b, looks.rail_side, edge, e, side, n_points);
    }
    // In byte order the underscore comes before the letter s, so rails follows rail_side_rgb, and
    // sleepers follows sleeper_mm below.
    b.key("rails");
    b.string(json::name(rails));
    if (bed) {
        b.key("sleeper_mm");
        put_tenth(b, bed->sleeper_mm);
    }
    b.key("sleepers");
    b.string(json::name(e.sleepers.value_or(looks.sleepers)));
    if (e.support)
        if (const tracklib::Kit *kit =
                tracklib::kits::find_kit(e.support->maker, e.support->part_no)) {
            b.key("support");
            b.string(kit->style);
        }
    // A single stretch that covers the edge to within a millionth of a millimetre at both ends is
    // written as a flag, as the edge's own points show it already. Other stretches get lines of
    // their own.
    if (tunnel_stretches.size() == 1 && tunnel_stretches[0].first <= 1e-6 &&
        tunnel_stretches[0].second >= len - 1e-6) {
        b.key("tunnel");
        b.boolean(true);
    } else if (!tunnel_stretches.empty()) {
        b.key("tunnel_paths");
        b.begin_array();
        for (const auto &t : tunnel_stretches)
            put_polyline(b, fitted.sample(edge, t.first, t.second, 20.0));
        b.end_array();
    }
    b.end_object();
}

} // namespace

json::Value edge_json(const Layout &l, const FittedEdges &fitted, std::size_t edge,
                      const std::vector<std::pair<double, double>> &tunnel_stretches,
                      const TrackLooks &looks, Bounds &bounds) {
    // The builder's starting size grows with the length: 500 mm gives 256 + 100 * 50 = 5256. The
    // limits keep a very long edge from asking for more than about ten million.
    json::Builder b(256 + 100 * static_cast<std::size_t>(
                                    std::clamp(l.edges[edge].length_mm / 10.0, 1.0, 1e5)));
    // The look is worked out afresh, since a caller with nothing but the track looks has no ready
    // list of them.
    put_edge(b, l, fitted, edge, tunnel_stretches, looks, edge_look(looks, edge, l.edges[edge]), bounds);
    return b.take();
}

namespace {

// What the document's stages share: the scale, the edges fitted to their
// nodes, the track looks, the bounds that the drawn track and boards widen,
// and the document's members in the order they are put.
struct LayoutDoc {
    // Members are initialised in the order they are declared, so l has to stand before scale and
    // k, and lookups before the two references taken from it.
    const Sim &sim;
    const Layout &l;
    const double scale;
    const double k;
    // Belongs to the simulator's slot, so this object may not outlive the simulator nor an
    // assignment to it.
    const ViewLookups &lookups;
    const FittedEdges &fitted;
    const TrackLooks &looks;
    Bounds bounds;
    std::vector<json::Member> doc;

    explicit LayoutDoc(const Sim &s)
        : sim(s), l(s.layout), scale(scale_ratio(l)), k(k_of(l)), lookups(s.view_lookups.get(s)),
          fitted(lookups.fitted), looks(lookups.looks) {}

    // An empty list leaves its key out altogether, unlike put, which writes the key in any case.
    void put_list(std::string key, json::Array list) {
        if (!list.empty())
            put(doc, std::move(key), std::move(list));
    }
};

// One arena for the whole value: copies of it share that arena and only
// count it, where a tree of vectors would be copied value by value.
json::Value sharable(json::Value v) {
    json::Builder b;
    b.value(v);
    return b.take();
}

// The stretches are compared in order, so the same ones listed in another order count as different
// and the edge is written anew.
bool same_stretches(const std::vector<std::pair<double, double>> &a,
                    const std::vector<std::pair<double, double>> &b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](const auto &x, const auto &y) {
               return same_bits(x.first, y.first) && same_bits(x.second, y.second);
           });
}

// Two edges without a bed are the same; one with and one without are not.
bool same_bed(const std::optional<BedTable::Ballast> &a, const std::optional<BedTable::Ballast> &b) {
    return a.has_value() == b.has_value() &&
           (!a || (a->look == b->look && same_bits(a->sleeper_mm, b->sleeper_mm)));
}

bool same_shift(const std::optional<std::optional<EndShift>> &a,
                const std::optional<std::optional<EndShift>> &b) {
    // Both levels have to agree: having no entry is not the same as having an entry that is empty.
    if (a.has_value() != b.has_value())
        return false;
    if (!a)
        return true;
    if (a->has_value() != b->has_value())
        return false;
    return !*a || (same_bits((*a)->a, (*b)->a) && same_bits((*a)->b, (*b)->b));
}

// The element of edge `i` as `before` wrote it, when the edge reads all the
// same here; `cursor` is that of `before`'s edges.
const std::shared_ptr<const WrittenEdge> *written_before(const WrittenTrack *before, const Layout &l,
                                                         const ViewLookups &lookups, std::size_t i,
                                                         std::size_t &cursor) {
    if (!before)
        return nullptr;
    const Edge &e = l.edges[i];
    const EdgeLook &look = lookups.edge_looks[i];
    // An edge with a blend is never among those kept, so there is no need to search for it.
    if (look.ballast_changes || look.rails_change)
        return nullptr;
    const std::shared_ptr<const WrittenEdge> *found = before->edges.find(e.id, cursor);
    if (!found)
        return nullptr;
    const WrittenEdge &w = **found;
    // These are the values put_edge reads for an edge without blends. Whatever else it comes to
    // read has to be stored in WrittenEdge and compared here as well, or an outdated element would
    // be taken over. The short comparisons stand first and the whole edge last.
    if (w.rails != lookups.looks.rails || w.sleepers != lookups.looks.sleepers || !same_bed(w.bed, look.bed) ||
        !same_shift(w.shift, lookups.fitted.shift(i)) || !same_stretches(w.tunnels, lookups.tunnels[i]) ||
        !same_edge(w.edge, e))
        return nullptr;
    return found;
}

// Two points that are both absent are the same, which covers turnouts whose node the index does
// not know.
bool same_point(const std::optional<Vec3> &a, const std::optional<Vec3> &b) {
    return a.has_value() == b.has_value() &&
           (!a || (same_bits(a->x, b->x) && same_bits(a->y, b->y) && same_bits(a->z, b->z)));
}

// How many edges have each id. While no two share one, an id is counted
// once exactly when the index knows it: no count is kept then.
class EdgeIdCounts {
  public:
    explicit EdgeIdCounts(const Sim &sim) : index_(sim.index) {
        const std::vector<Edge> &edges = sim.layout.edges;
        // The index holds an id once, so as many entries as edges means that no id is shared. For
        // edges a, b and b it has two entries for three edges, and the counts become 1 for a and 2
        // for b.
        if (sim.index.edge_by_id.size() == edges.size())
            return;
        counts_.emplace();
        counts_->reserve(edges.size());
        // The keys are views into the ids of the layout's edges, so the layout has to stay as it
        // is while the counts are in use.
        for (const Edge &e : edges)
            ++(*counts_)[e.id];
    }
    bool only_one(std::string_view id) const { return only_one(id, index_.edge(id)); }
    // `found`: the index's edge of `id`.
    bool only_one(std::string_view id, std::optional<std::size_t> found) const {
        // Without counts, being known to the index is enough. With them, an id has to be counted
        // exactly once, so b in the example above is refused.
        if (!counts_)
            return found.has_value();
        auto count = counts_->find(id);
        return count != counts_->end() && count->second == 1;
    }

  private:
    const LayoutIndex &index_;
    std::optional<std::unordered_map<std::string_view, std::size_t>> counts_;
};

// What turnout `t`'s element is written from, without the element; none
// for a turnout that is not kept (see `WrittenTurnout`).
std::optional<WrittenTurnout> turnout_key(const Sim &sim, const ViewLookups &lookups, const Turnout &t,
                                          const EdgeIdCounts &edge_ids) {
    const Layout &l = sim.layout;
    // Turnouts with another number of legs than two are never kept and are written each time.
    if (t.legs.size() != 2)
        return std::nullopt;
    WrittenTurnout w;
    for (const Leg &leg : t.legs) {
        if (!edge_ids.only_one(leg.end.edge))
            return std::nullopt;
        const std::optional<std::size_t> e = sim.index.edge(leg.end.edge);
        // Blended rails get colours from samples along the legs, and these depend on more than the
        // values stored here.
        if (!e || lookups.edge_looks[*e].rails_change)
            return std::nullopt;
        w.legs.push_back(l.edges[*e]);
        w.shifts.push_back(lookups.fitted.shift(*e));
    }
    // The bed is that of the first leg, the one put_turnout takes the sleeper size from. The
    // lookup finds an edge for certain, as the loop has already returned for a leg without one.
    w.bed = lookups.edge_looks[*sim.index.edge(t.legs.front().end.edge)].bed;
    w.turnout = t;
    if (std::optional<std::size_t> node = sim.index.node(t.node))
        w.node = l.nodes[*node].pos;
    // The rest is what put_turnout reads of the layout as a whole. A value it newly depends on has
    // to be added here and in turnout_reads_same.
    w.gauge_mm = l.settings.gauge_mm();
    w.scale = l.settings.scale;
    w.k = k_of(l);
    w.rails = lookups.looks.rails;
    w.sleepers = lookups.looks.sleepers;
    return w;
}

// Whether `turnout_key` of turnout `ti`, `t`, would be a key and read as
// `w`, without the key's copies of the turnout and its legs.
bool turnout_reads_same(const WrittenTurnout &w, const Sim &sim, const ViewLookups &lookups, std::size_t ti,
                        const Turnout &t, const EdgeIdCounts &edge_ids) {
    // Has to accept exactly what turnout_key would build anew. If it were looser, an element that
    // no longer fits would be taken over; if stricter, elements would merely be written again.
    const Layout &l = sim.layout;
    if (t.legs.size() != 2 || w.legs.size() != 2)
        return false;
    // The index found the legs' edges when it was built.
    const std::vector<EndRef> *found =
        ti < sim.index.turnout_legs.size() && sim.index.turnout_legs[ti].size() == 2 ? &sim.index.turnout_legs[ti]
                                                                                     : nullptr;
    std::size_t legs[2];
    for (std::size_t i = 0; i < 2; ++i) {
        const Leg &leg = t.legs[i];
        // The positions kept in the index spare the search by id. They are used only when the
        // index holds two legs for this turnout; otherwise the edge is looked up.
        const std::optional<std::size_t> e =
            found ? std::optional<std::size_t>((*found)[i].edge) : sim.index.edge(leg.end.edge);
        if (!edge_ids.only_one(leg.end.edge, e))
            return false;
        if (!e || lookups.edge_looks[*e].rails_change)
            return false;
        legs[i] = *e;
    }
    std::optional<Vec3> node;
    if (std::optional<std::size_t> n = sim.index.node(t.node))
        node = l.nodes[*n].pos;
    // The single values are compared before the legs, whose edges take the most work.
    if (!(w.turnout == t) || !same_point(w.node, node) || !same_bed(w.bed, lookups.edge_looks[legs[0]].bed) ||
        !same_bits(w.gauge_mm, l.settings.gauge_mm()) || !same_bits(w.scale, l.settings.scale) ||
        !same_bits(w.k, k_of(l)) || w.rails != lookups.looks.rails || w.sleepers != lookups.looks.sleepers)
        return false;
    for (std::size_t i = 0; i < 2; ++i)
        if (!same_edge(w.legs[i], l.edges[legs[i]]) || !same_shift(w.shifts[i], lookups.fitted.shift(legs[i])))
            return false;
    return true;
}

// The kept element of the edge at `index` as this document writes it, or
// none.
const std::shared_ptr<const WrittenEdge> *kept_edge(const WrittenTrack &written, std::size_t index) {
    // None for an edge with blends, which has no kept element, and for one past the end of the
    // list, as the list is cut to the shorter of edges and tunnels.
    if (index >= written.by_edge.size() || !written.by_edge[index])
        return nullptr;
    return &written.by_edge[index];
}

// What section `s`'s element is written from, without the element; none
// for a section that is not kept (see `WrittenSection`). `written` holds
// this document's edges.
std::optional<WrittenSection> section_key(const Sim &sim, const WrittenTrack &written, const Section &s) {
    WrittenSection w;
    w.edges.reserve(s.intervals.size());
    for (const Interval &iv : s.intervals) {
        const std::optional<std::size_t> e = sim.index.edge(iv.edge);
        // An unknown edge takes an empty place, so that place k always stands for interval k.
        // Should the edge exist in a later layout, section_reads_same finds the place empty and
        // has the section written again.
        if (!e) {
            w.edges.emplace_back();
            continue;
        }
        const std::shared_ptr<const WrittenEdge> *kept = kept_edge(written, *e);
        // Without a kept element there is nothing by which a later document could tell that the
        // edge is unchanged, so the section is not kept either.
        if (!kept)
            return std::nullopt;
        w.edges.push_back(*kept);
    }
    w.section = s;
    return w;
}

// Whether `section_key` of `s` would be a key and read as `w`, without
// the key's copy of the section.
bool section_reads_same(const WrittenSection &w, const Sim &sim, const WrittenTrack &written, const Section &s) {
    if (!(w.section == s) || w.edges.size() != s.intervals.size())
        return false;
    for (std::size_t k = 0; k < s.intervals.size(); ++k) {
        const std::optional<std::size_t> e = sim.index.edge(s.intervals[k].edge);
        if (!e) {
            if (w.edges[k])
                return false;
            continue;
        }
        const std::shared_ptr<const WrittenEdge> *kept = kept_edge(written, *e);
        // The same object means that the edge was taken over and reads as before, so its geometry
        // need not be compared again. An edge written anew has a new object, and the sections on
        // it are then written anew too.
        if (!kept || kept->get() != w.edges[k].get())
            return false;
    }
    return true;
}

// What block `i`'s element is written from, its stretches given; none for
// a block that is not kept (see `WrittenBlock`).
std::optional<WrittenBlock> block_key(const Sim &sim, const WrittenTrack &written, std::size_t i,
                                      const std::vector<BlockInterval> &stretches) {
    if (i >= sim.layout.blocks.size())
        return std::nullopt;
    WrittenBlock w;
    for (const BlockInterval &b : stretches) {
        // Stretches without length are passed over here as block_json passes over them, so the
        // parts match what was drawn.
        if (!(b.from_mm < b.to_mm))
            continue;
        const std::shared_ptr<const WrittenEdge> *kept = kept_edge(written, b.edge);
        if (!kept)
            return std::nullopt;
        w.parts.push_back({*kept, b.from_mm, b.to_mm});
    }
    w.id = sim.layout.blocks[i].id;
    w.sections = sim.layout.blocks[i].sections;
    return w;
}

// Whether `block_key` of block `i` would be a key and read as `w`, without
// the key's copies.
bool block_reads_same(const WrittenBlock &w, const Sim &sim, const WrittenTrack &written, std::size_t i,
                      const std::vector<BlockInterval> &stretches) {
    if (i >= sim.layout.blocks.size())
        return false;
    const Block &block = sim.layout.blocks[i];
    if (w.id != block.id || w.sections != block.sections)
        return false;
    // k counts the stretches that are drawn, which can be fewer than those given. For 0 to 100, 50
    // to 50 and 100 to 180 it ends at 2.
    std::size_t k = 0;
    for (const BlockInterval &b : stretches) {
        if (!(b.from_mm < b.to_mm))
            continue;
        const std::shared_ptr<const WrittenEdge> *kept = kept_edge(written, b.edge);
        if (!kept || k >= w.parts.size())
            return false;
        const WrittenBlock::Part &part = w.parts[k++];
        if (part.edge.get() != kept->get() || !same_bits(part.from_mm, b.from_mm) || !same_bits(part.to_mm, b.to_mm))
            return false;
    }
    // Parts left over mean that the block has become shorter than the one kept.
    return k == w.parts.size();
}

// Edges, sections, blocks, turnouts and the supports (when there are some),
// the members every document of the simulator has alike; `bounds` widened
// by the edges' points. The elements of edges `before` wrote as they read
// here are taken over; `written` gets every element without colour blends.
std::vector<json::Member> track_members(const Sim &sim, const ViewLookups &lookups, Bounds &bounds,
                                        const WrittenTrack *before, WrittenTrack &written) {
    const Layout &l = sim.layout;
    const FittedEdges &fitted = lookups.fitted;
    std::vector<json::Member> out;
    // Paired in order with the edges; the pairing ends with the shorter list.
    const std::vector<std::vector<std::pair<double, double>>> &tunnels = lookups.tunnels;
    // Each element in an arena of its own, so that a later simulator can
    // take it over by itself.
    json::Array edges;
    const std::size_t n = std::min(l.edges.size(), tunnels.size());
    edges.reserve(n);
    written.edges.list.reserve(n);
    // A place stays null for an edge that is not kept; kept_edge reads this list by the edge's
    // position.
    written.by_edge.assign(n, nullptr);
    // One builder serves the edges and later the turnouts: take hands out the finished value, and
    // the next element starts afresh.
    json::Builder b(std::size_t{2} << 10);
    std::size_t cursor = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const Edge &e = l.edges[i];
        const EdgeLook &look = lookups.edge_looks[i];
        if (const std::shared_ptr<const WrittenEdge> *w = written_before(before, l, lookups, i, cursor)) {
            // The box of a kept element stands for its points, so the bounds come out the same as
            // if it had been written again.
            bounds.widen((*w)->bounds);
            edges.push_back((*w)->element);
            written.edges.list.push_back(*w);
            written.by_edge[i] = *w;
            continue;
        }
        // Each edge gets a box of its own, which is stored with its element for the next document.
        Bounds own;
        put_edge(b, l, fitted, i, tunnels[i], lookups.looks, look, own);
        json::Value element = b.take();
        bounds.widen(own);
        // Only elements without blends are stored, which is what written_before relies on.
        if (!look.ballast_changes && !look.rails_change) {
            written.edges.list.push_back(std::make_shared<const WrittenEdge>(
                WrittenEdge{e, fitted.shift(i), tunnels[i], look.bed, lookups.looks.rails, lookups.looks.sleepers,
                            element, own}));
            written.by_edge[i] = written.edges.list.back();
        }
        edges.push_back(std::move(element));
    }
    // The views read the ids of the edges kept, in place now.
    written.edges.index_ids();
    put(out, "edges", json::Value(std::move(edges)));

    json::Array sections;
    sections.reserve(l.sections.size());
    // The cursor belongs to the list that is searched, so it starts from 0 again for sections,
    // blocks and turnouts.
    cursor = 0;
    for (const Section &s : l.sections) {
        const std::shared_ptr<const WrittenSection> *w = before ? before->sections.find(s.id, cursor) : nullptr;
        // The edges have to be finished before this, as the comparison reads them from written.
        if (w && section_reads_same(**w, sim, written, s)) {
            sections.push_back((*w)->element);
            written.sections.list.push_back(*w);
            continue;
        }
        json::Value element = sharable(section_json(sim, fitted, s));
        // The section is written in any case; the key only decides whether a later document may
        // take it over.
        if (std::optional<WrittenSection> key = section_key(sim, written, s)) {
            key->element = element;
            written.sections.list.push_back(std::make_shared<const WrittenSection>(std::move(*key)));
        }
        sections.push_back(std::move(element));
    }
    written.sections.index_ids();
    put(out, "sections", json::Value(std::move(sections)));
    json::Array blocks;
    blocks.reserve(sim.blocks.size());
    cursor = 0;
    for (std::size_t i = 0; i < sim.blocks.size(); ++i) {
        // The stretches are worked out once and serve the comparison, the element and its key
        // alike.
        const std::vector<BlockInterval> stretches = block_intervals(sim, i);
        // A block past the end of the layout's list has no id to be found by, so it is written
        // anew.
        const std::shared_ptr<const WrittenBlock> *w =
            before && i < l.blocks.size() ? before->blocks.find(l.blocks[i].id, cursor) : nullptr;
        if (w && block_reads_same(**w, sim, written, i, stretches)) {
            blocks.push_back((*w)->element);
            written.blocks.list.push_back(*w);
            continue;
        }
        json::Value element = sharable(block_json(sim, fitted, i, stretches));
        if (std::optional<WrittenBlock> key = block_key(sim, written, i, stretches)) {
            key->element = element;
            written.blocks.list.push_back(std::make_shared<const WrittenBlock>(std::move(*key)));
        }
        blocks.push_back(std::move(element));
    }
    written.blocks.index_ids();
    put(out, "blocks", json::Value(std::move(blocks)));

    // Ids of more than one edge: a turnout on one is found by each lookup
    // its own way, and is written anew.
    const EdgeIdCounts edge_ids(sim);
    json::Array turnouts;
    turnouts.reserve(l.turnouts.size());
    // Built for the first turnout written anew.
    std::optional<EdgesById> by_id;
    cursor = 0;
    for (std::size_t ti = 0; ti < l.turnouts.size(); ++ti) {
        const Turnout &t = l.turnouts[ti];
        const std::shared_ptr<const WrittenTurnout> *w = before ? before->turnouts.find(t.id, cursor) : nullptr;
        if (w && turnout_reads_same(**w, sim, lookups, ti, t, edge_ids)) {
            turnouts.push_back((*w)->element);
            written.turnouts.list.push_back(*w);
            continue;
        }
        if (!by_id)
            by_id.emplace(l.edges);
        // t is the layout's own element and not a copy, as put_turnout needs it for its position.
        put_turnout(b, sim, fitted, t, lookups.looks, lookups.edge_looks, *by_id);
        json::Value element = b.take();
        if (std::optional<WrittenTurnout> key = turnout_key(sim, lookups, t, edge_ids)) {
            key->element = element;
            written.turnouts.list.push_back(std::make_shared<const WrittenTurnout>(std::move(*key)));
        }
        turnouts.push_back(std::move(element));
    }
    written.turnouts.index_ids();
    put(out, "turnouts", json::Value(std::move(turnouts)));

    // The supports are made anew each time, since nothing is kept from which to tell that they are
    // unchanged.
    if (json::Array supports = supports_json(l, sim.index); !supports.empty())
        put(out, "supports", sharable(std::move(supports)));
    return out;
}

} // namespace

ViewLookups::ViewLookups(const Sim &sim) : ViewLookups(sim, nullptr) {}

// before is read only while this runs. Elements taken over are shared and not referred to, so they
// live on when the earlier document is gone.
ViewLookups::ViewLookups(const Sim &sim, const WrittenTrack *before)
    : fitted(sim.layout, sim.index), looks(TrackLooks::build(sim.layout, sim.index)),
      tunnels(tunnel_intervals(sim.layout)) {
    edge_looks.reserve(sim.layout.edges.size());
    // Filled before track_members is called, which reads these looks through the object being
    // built, by the position of the edge.
    for (std::size_t i = 0; i < sim.layout.edges.size(); ++i)
        edge_looks.push_back(edge_look(looks, i, sim.layout.edges[i]));
    // Filled while it can still be changed and stored as const afterwards, so that simulators can
    // share it.
    auto own = std::make_shared<WrittenTrack>();
    track = track_members(sim, *this, track_bounds, before, *own);
    written = std::move(own);
}

namespace {

// The track ends; put later, after the buffer stops drawn from them.
json::Array track_ends_json(const LayoutDoc &d) {
    json::Array ends;
    // An end that cannot be placed is left out, and with it the buffer stop it would have had.
    for (const TrackEnd &t : d.l.track_ends)
        if (auto v = end_json(d.sim, d.fitted, t))
            ends.push_back(std::move(*v));
    return ends;
}

// Point sensors, tables and boards.
void put_fixtures(LayoutDoc &d) {
    // Sensors, tables and boards are put even when their lists are empty, so these keys are
    // present in each document.
    json::Array sensors;
    for (const PointSensor &p : d.l.point_sensors)
        if (auto v = sensor_json(d.sim, d.fitted, p))
            sensors.push_back(std::move(*v));
    put(d.doc, "sensors", std::move(sensors));
    json::Array tables;
    for (const Table &t : d.l.tables)
        tables.push_back(table_json(d.sim, t));
    put(d.doc, "tables", std::move(tables));
    json::Array boards;
    for (const Board &b : d.l.boards)
        boards.push_back(board_json(b));
    put(d.doc, "boards", std::move(boards));
}

// The box of the track and the boards; null when a number in it is not
// finite.
void put_bounds(LayoutDoc &d) {
    const Layout &l = d.l;
    Bounds &bounds = d.bounds;
    // With neither boards nor track the box is a point at the origin. With boards but no track it
    // has a plan and no height, so the height is set to 0.
    if (l.boards.empty()) {
        if (l.edges.empty())
            bounds.min = bounds.max = {0, 0, 0};
    } else {
        if (l.edges.empty())
            bounds.min[2] = bounds.max[2] = 0;
        // The boards widen the plan alone; the NaN leaves the height to the track. Boards from 0
        // to 2000 by 0 to 1000 without track give the corners 0, 0, 0 and 2000, 1000, 0.
        for (const Board &b : l.boards)
            for (const Vec2 &p : b.outline)
                bounds.widen({p.x, p.y, std::numeric_limits<double>::quiet_NaN()});
    }
    json::Value bounds_json(nullptr);
    if (std::isfinite(bounds.min[0])) {
        // Track whose heights gave no finite least value gets the height 0, so that its plan is
        // not lost.
        if (!std::isfinite(bounds.min[2]))
            bounds.min[2] = bounds.max[2] = 0;
        bool finite = true;
        for (int i = 0; i < 3; ++i)
            finite = finite && std::isfinite(bounds.min[i]) && std::isfinite(bounds.max[i]);
        // One side that is not finite makes the whole box null.
        if (finite)
            bounds_json = obj({{"max", json::Array{bounds.max[0], bounds.max[1], bounds.max[2]}},
                               {"min", json::Array{bounds.min[0], bounds.min[1], bounds.min[2]}}});
    }
    put(d.doc, "bounds", std::move(bounds_json));
}

// The "terrain" value of the ground, with its mesh when one can be built
// and `with_mesh` asks for it; `built` is the mesh of this ground when the
// caller has it already.
json::Value terrain_json(const Layout &l, const HeightField &ground,
                         const std::optional<GroundMesh> *built, bool with_mesh = true) {
    json::Array z;
    z.reserve(ground.heights.size());
    for (double h : ground.heights)
        z.push_back(round_tenth(h));
    std::vector<json::Member> t{
        {"cell_mm", num(ground.cell_mm)},
        {"nx", static_cast<std::uint64_t>(ground.nx)},
        {"ny", static_cast<std::uint64_t>(ground.ny)},
        {"origin", json::Array{round_tenth(ground.origin.x), round_tenth(ground.origin.y)}},
        {"z", std::move(z)}};
    if (!with_mesh)
        return obj(std::move(t));
    std::optional<GroundMesh> own;
    // A null built means that the caller has no mesh to offer, so one is made here. A pointer to
    // an empty optional means that this ground has none, and it is not tried again.
    if (!built)
        own = GroundMesh::build(l, ground);
    if (const std::optional<GroundMesh> &mesh = built ? *built : own)
        t.insert(t.begin() + 1, {"mesh", mesh_json(*mesh)});
    return obj(std::move(t));
}

// The "terrain" value of the shared ground `g`, made once per ground: it
// reads the ground alone, and a copy of it only counts its arena. The
// ground asked for last is kept, as the ground cache keeps it.
json::Value shared_terrain_json(const Layout &l, const std::shared_ptr<const Ground> &g) {
    // The three statics belong together and are read and written under the mutex, as documents may
    // be made on several threads.
    static std::mutex mutex;
    static std::weak_ptr<const Ground> kept_ground;
    static json::Value kept;
    {
        std::lock_guard lock(mutex);
        // Owners compare equal only for the same ground: a weak pointer
        // keeps its ground's control block, so no later ground shares it.
        if (!kept_ground.expired() && !kept_ground.owner_before(g) && !g.owner_before(kept_ground))
            return kept;
    }
    // Made outside the lock, so that others need not wait for it. Two threads may then make the
    // same value; each returns its own and the later one is kept.
    json::Value made = sharable(terrain_json(l, g->field, &g->mesh()));
    std::lock_guard lock(mutex);
    // A weak pointer, so that the cache does not keep the ground itself alive.
    kept_ground = g;
    kept = made;
    return made;
}

// Without `with_mesh` the terrain is made afresh: kept, it would hold the
// grid's heights of a plan whose mesh goes out apart, a club's plan, for
// as long as its ground.
void put_terrain(LayoutDoc &d, const HeightField &ground, const std::optional<GroundMesh> *built,
                 const std::shared_ptr<const Ground> *shared, bool with_mesh) {
    // Three ways: without the mesh, from the cache for a shared ground, or made here for a grid of
    // the caller's own.
    put(d.doc, "terrain",
        !with_mesh ? terrain_json(d.l, ground, nullptr, false)
        : shared   ? shared_terrain_json(d.l, *shared)
                   : terrain_json(d.l, ground, built));
}

// A kit standing among the buildings; `factor` its scale beside the layout's.
json::Value standing_kit(json::Value heading, std::string id, std::string maker,
                         std::string part_no, json::Value pos, double factor) {
    std::vector<json::Member> m{{"heading", std::move(heading)},
                                {"id", std::move(id)},
                                {"maker", std::move(maker)},
                                {"part_no", std::move(part_no)},
                                {"pos", std::move(pos)}};
    // A factor of 1 is not written, just as building_json leaves out its scale.
    if (std::abs(factor - 1.0) > 1e-9)
        m.push_back({"scale", num(factor)});
    return obj(std::move(m));
}

// The buildings of visible layers (all of them when no layer is hidden).
json::Array buildings_json(const Layout &l, const HeightField *ground) {
    json::Array buildings;
    // The copy supplies only the list of buildings. Boards and outputs are still read from the
    // whole layout, so a building can stand on a board of a hidden layer.
    if (std::optional<Layout> visible = without_hidden_layers(l)) {
        for (const Building &b : visible->buildings)
            buildings.push_back(building_json(l, b, ground));
    } else {
        for (const Building &b : l.buildings)
            buildings.push_back(building_json(l, b, ground));
    }
    return buildings;
}

// A buffer stop kit at each track end with a buffer, facing along the track.
void add_buffer_stops(const LayoutDoc &d, const json::Array &ends, json::Array &buildings) {
    // Reads the ends back from their JSON, so ends has to come from track_ends_json: end_json puts
    // buffer, heading, node and pos on each of them, and the fields are used below without a test
    // for null.
    for (const json::Value &end : ends) {
        const auto &e = end.as_object();
        auto field = [&](std::string_view key) -> const json::Value * {
            for (const json::Member &mem : e)
                if (mem.key == key)
                    return &mem.value;
            return nullptr;
        };
        if (!field("buffer")->as_bool())
            continue;
        const json::Value *h = field("heading");
        // The kit is turned 90 degrees from the heading of the end: 530 becomes 620, reduced to
        // 260. A heading that was not finite is null in the JSON and gives 90.
        double heading = h->is_number() ? tenth(reduce_deg(h->as_double() + 90.0)) : 90.0;
        const json::Value *node = field("node");
        buildings.push_back(standing_kit(
            num(heading), "buffer " + (node->is_string() ? node->as_string() : std::string()),
            "Märklin", "7391", *field("pos"), d.k));
    }
}

// The catenary plan; with a mast model the free-standing masts go among the
// buildings as the kit, their ids counting portal legs too. The buildings
// are put here, as a list that may be empty only with a mast model.
void put_catenary(LayoutDoc &d, json::Array buildings) {
    const Layout &l = d.l;
    const CatenaryPlan catenary = catenary_masts(l);
    const std::optional<KitRef> mast_model =
        l.settings.catenary ? l.settings.catenary->mast_model : std::nullopt;
    if (mast_model) {
        const tracklib::Kit *kit = tracklib::kits::find_kit(mast_model->maker, mast_model->part_no);
        const double own = scale_ratio(l);
        double factor = 1.0;
        // The same ratio as for a building's kit. A kit that is not known, or that names no scale,
        // is drawn at its own size.
        if (kit && kit->made_for && *kit->made_for > 0 && own > 0)
            factor = *kit->made_for / own;
        for (std::size_t i = 0; i < catenary.masts.size(); ++i) {
            // Legs of portals are passed over but still counted by i, so the numbers in the ids
            // have gaps and agree with the positions in the list of masts.
            const CatenaryMast &mast = catenary.masts[i];
            if (!mast.standalone)
                continue;
            // A mast on the positive side is turned by half a turn.
            buildings.push_back(
                standing_kit(round_tenth(mast.heading_deg + (mast.side > 0 ? 180.0 : 0.0)),
                             "mast-" + std::to_string(i), mast_model->maker, mast_model->part_no,
                             point_json({mast.foot.x, mast.foot.y, mast.z}), factor));
        }
        put(d.doc, "buildings", std::move(buildings));
    } else {
        d.put_list("buildings", std::move(buildings));
    }
    // Without a mast nothing is written under catenary, neither portals nor wires.
    if (!catenary.masts.empty()) {
        json::Array masts, portals, wires;
        for (const CatenaryMast &m : catenary.masts)
            masts.push_back(mast_json(m));
        for (const CatenaryPortal &p : catenary.portals)
            portals.push_back(catenary_portal_json(p));
        for (const std::vector<Vec3> &w : catenary.wires)
            wires.push_back(polyline(w));
        put(d.doc, "catenary",
            obj({{"mast_model", mast_model.has_value()},
                 {"masts", std::move(masts)},
                 {"portals", std::move(portals)},
                 {"wires", std::move(wires)}}));
    }
}

// Cable cars with the simulator's ropes, laid over the ground when it was
// built: the cabins of the frames ride on the same ropes.
void put_cable_cars(LayoutDoc &d) {
    const Layout &l = d.l;
    json::Array cable_list;
    // Paired by position with the simulator's cars; the list ends with the shorter of the two.
    for (std::size_t c = 0; c < l.cable_cars.size() && c < d.sim.cable_cars.size(); ++c)
        cable_list.push_back(cable_car_json(l.cable_cars[c], d.sim.cable_cars[c].rope));
    d.put_list("cable_cars", std::move(cable_list));
}

// Signals, each its mast's height at the layout's scale.
void put_signals(LayoutDoc &d) {
    json::Array signals;
    // 2610 mm at full size is handed over as the distance from the track: 30 mm at scale 87. A
    // scale below 1 counts as 1, which keeps the division from giving more than the full size.
    for (const Signal &sg : d.l.signals)
        if (auto v = signal_json(d.sim, d.fitted, sg, 2610.0 / std::max(d.scale, 1.0)))
            signals.push_back(std::move(*v));
    d.put_list("signals", std::move(signals));
}

// Vehicles of the trains file with a model, magnets and IR beacons.
void put_vehicles_and_beacons(LayoutDoc &d) {
    json::Array vehicles;
    // A vehicle without a model is left out, as there is no kit to draw it with.
    for (const Vehicle &v : d.sim.trains_file.vehicles)
        if (v.model)
            vehicles.push_back(obj({{"id", v.id},
                                    {"length_mm", num(v.length_over_buffers_mm)},
                                    {"maker", v.model->maker},
                                    {"part_no", v.model->part_no}}));
    d.put_list("vehicles", std::move(vehicles));

    json::Array magnets;
    for (const Magnet &mg : d.l.magnets)
        magnet_json(d.sim, mg, magnets);
    d.put_list("magnets", std::move(magnets));
    json::Array beacons;
    for (const IrModule &m : d.l.ir_modules)
        for (const IrOutput &o : m.outputs)
            if (auto v = ir_beacon_json(d.sim, m, o))
                beacons.push_back(std::move(*v));
    d.put_list("ir_beacons", std::move(beacons));
}

// A painted car guide, and the sizes of bridge decks and tunnel portals
// when some edge has them.
void put_construction(LayoutDoc &d) {
    const Layout &l = d.l;
    if (l.settings.car_guide_painted)
        put(d.doc, "guide_painted", true);
    // The size is written only when some edge is a bridge, so a document without bridges does not
    // carry it.
    if (std::any_of(l.edges.begin(), l.edges.end(), [](const Edge &e) { return e.bridge; }))
        put(d.doc, "bridge_deck_mm",
            round_tenth(l.settings.effective_construction().crossing_deck_mm));
    if (std::any_of(l.edges.begin(), l.edges.end(), [](const Edge &e) { return e.tunnel; })) {
        std::pair<double, double> portal = default_portal_size(l);
        put(d.doc, "tunnel_mm", json::Array{round_tenth(portal.first), round_tenth(portal.second)});
    }
}

} // namespace

namespace {

// `shared`: the shared ground `ground_ptr` and `mesh` are of, when they
// are. Without `with_mesh`, "terrain" has no "mesh".
json::Value layout_doc(const Sim &sim, const HeightField *ground_ptr,
                       const std::optional<GroundMesh> *mesh,
                       const std::shared_ptr<const Ground> *shared = nullptr,
                       bool with_mesh = true);

} // namespace

// Both lists are flat: point i has its three numbers from place 3 * i on, and three indices in a
// row make a triangle. The coordinates are not rounded to tenths, unlike most others in the
// document.
json::Value mesh_json(const GroundMesh &mesh) {
    json::Array points, triangles;
    points.reserve(3 * mesh.points.size());
    for (const Vec3 &p : mesh.points) {
        points.push_back(num(p.x));
        points.push_back(num(p.y));
        points.push_back(num(p.z));
    }
    triangles.reserve(3 * mesh.triangles.size());
    for (const std::array<std::uint32_t, 3> &tri : mesh.triangles)
        for (std::uint32_t i : tri)
            triangles.emplace_back(static_cast<std::uint64_t>(i));
    return obj({{"points", std::move(points)}, {"triangles", std::move(triangles)}});
}

json::Value layout_json(const Sim &sim) {
    // The ground grid, with the terrain only; things stand on it.
    if (!sim.layout.terrain)
        return layout_doc(sim, nullptr, nullptr);
    // Held until the return, since the document is made from pointers to the field and the mesh
    // inside it.
    const std::shared_ptr<const Ground> ground = shared_ground(sim.layout);
    // A layout with terrain for which there is no ground is drawn like one without terrain.
    return ground ? layout_doc(sim, &ground->field, &ground->mesh(), &ground)
                  : layout_doc(sim, nullptr, nullptr);
}

std::shared_ptr<const GroundMesh> ground_mesh(const Sim &sim) {
    if (!sim.layout.terrain)
        return nullptr;
    std::shared_ptr<const Ground> ground = shared_ground(sim.layout);
    // None when there is no ground or the ground has no mesh; callers have to expect both.
    if (!ground || !ground->mesh())
        return nullptr;
    // Held by its ground, which the pointer keeps.
    return std::shared_ptr<const GroundMesh>(ground, &*ground->mesh());
}

ViewApart layout_json_apart(const Sim &sim) {
    if (!sim.layout.terrain)
        return {layout_doc(sim, nullptr, nullptr), nullptr, nullptr};
    const std::shared_ptr<const Ground> ground = shared_ground(sim.layout);
    if (!ground)
        return {layout_doc(sim, nullptr, nullptr), nullptr, nullptr};
    // The ground goes out as the third member and so stays alive for the caller. The document
    // itself has the terrain's heights but no mesh.
    ViewApart out{layout_doc(sim, &ground->field, nullptr, &ground, false), nullptr, ground};
    // Shares ownership with the ground while pointing at the mesh inside it, so the mesh may be
    // used after the other members are gone.
    if (ground->mesh())
        out.mesh = std::shared_ptr<const GroundMesh>(ground, &*ground->mesh());
    return out;
}

// For a grid that the caller brings along. No mesh is handed over, so terrain_json builds one for
// it, and nothing of it is put in the cache.
json::Value layout_json(const Sim &sim, const HeightField *ground_ptr) {
    return layout_doc(sim, ground_ptr, nullptr);
}

namespace {

json::Value layout_doc(const Sim &sim, const HeightField *ground_ptr,
                       const std::optional<GroundMesh> *mesh,
                       const std::shared_ptr<const Ground> *shared, bool with_mesh) {
    // Asks the simulator's slot for its lookups, which are built now if this is the first
    // document.
    LayoutDoc d(sim);
    const Layout &l = d.l;
    // Copied and not moved, because the lookups serve later documents too. What follows is added
    // to the copy.
    d.doc = d.lookups.track;
    d.bounds = d.lookups.track_bounds;
    // Made early because the buffer stops are drawn from it, and put after them, when it can be
    // moved away.
    json::Array ends = track_ends_json(d);
    put_fixtures(d);
    // The box has to follow the track bounds taken over above. Buildings, signals and scenery come
    // later and do not widen it.
    put_bounds(d);

    if (ground_ptr)
        put_terrain(d, *ground_ptr, mesh, shared, with_mesh);

    // The buildings stand on the same grid that is written as terrain, or on the boards when there
    // is none.
    json::Array buildings = buildings_json(l, ground_ptr);
    add_buffer_stops(d, ends, buildings);
    put(d.doc, "ends", std::move(ends));
    // Takes over the finished list and puts it, as standing masts may still have to be added, so
    // anything more for the buildings has to go in before this.
    put_catenary(d, std::move(buildings));
    put_cable_cars(d);
    // Without a ground grid there are no terrain roads nor drivable areas:
    // every guide edge gets a strip of road along its whole length.
    put_roads(l, ground_ptr, d.doc);
    put_signals(d);

    // Written for scales up to 32 and left out for the smaller models above it.
    if (d.scale <= 32)
        put(d.doc, "water_moves", true);
    put(d.doc, "scale", num(d.scale));
    put(d.doc, "ballast", ballast_json(d.k));
    put_vehicles_and_beacons(d);
    put_construction(d);
    put_scenery(l, ground_ptr, d.doc);
    put_ground_scenery(l, ground_ptr, d.doc);
    put(d.doc, "name", l.name);
    put(d.doc, "unit", "mm");
    // The list is moved out, so d holds no document after this.
    return obj(std::move(d.doc));
}

} // namespace

} // namespace cv::sim::view

namespace cv::sim {

// Takes over the written elements and drops the lookups, which were built for the simulator
// assigned from or for the state before. References that get gave out earlier end here.
ViewLookupsSlot &ViewLookupsSlot::operator=(const ViewLookupsSlot &other) {
    if (this != &other) {
        // Fetched before this slot is locked, so the two mutexes are never held together and two
        // slots assigned to each other on different threads cannot block one another.
        std::shared_ptr<const view::WrittenTrack> carried = other.written();
        std::lock_guard lock(mutex_);
        lookups_.reset();
        carried_ = std::move(carried);
    }
    return *this;
}

ViewLookupsSlot::~ViewLookupsSlot() = default;

std::shared_ptr<const view::WrittenTrack> ViewLookupsSlot::written() const {
    std::lock_guard lock(mutex_);
    // A slot that has made no document yet passes on what it was given itself, so a chain of
    // copies does not lose the elements when one in the middle is never drawn.
    return lookups_ ? lookups_->written : carried_;
}

// Builds the lookups on the first call, with the lock held so that a second thread waits and does
// not build them again. Later calls return the same object whatever sim they bring, so a slot may
// serve only the simulator it belongs to, and changes made to its layout after the first call do
// not show. The reference holds until the slot is assigned to or destroyed.
const view::ViewLookups &ViewLookupsSlot::get(const Sim &sim) const {
    std::lock_guard lock(mutex_);
    if (!lookups_)
        lookups_ = std::make_shared<const view::ViewLookups>(sim, carried_.get());
    return *lookups_;
}

} // namespace cv::sim
