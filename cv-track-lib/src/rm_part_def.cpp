// The part definition of a library drawing: the kind from the shape of its
// track graph (and, for tables, its name), the entry point, numbered points,
// oriented roads and the outline.

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <optional>

#include "cv/tracklib/geometry.hpp"
#include "cv/tracklib/rm_drawing.hpp"
#include "rm_drawing_util.hpp"

namespace cv::tracklib::rmlib {

namespace {

// The search is case-sensitive, so the words must be lower case like the name that part_name
// returns.
bool contains_any(std::string_view name, std::initializer_list<std::string_view> words) {
    return std::any_of(words.begin(), words.end(),
                       [&](std::string_view w) { return name.find(w) != std::string::npos; });
}

// IEEE total order, so that NaN outline points sort somewhere fixed.
std::int64_t total_key(double v) {
    // For a negative value the 63 bits below the sign are flipped, so that a larger magnitude
    // gives a smaller key. -0.0 gives -1 and 0.0 gives 0, so the two differ here although == calls
    // them equal.
    auto bits = std::bit_cast<std::int64_t>(v);
    return bits ^ static_cast<std::int64_t>(static_cast<std::uint64_t>(bits >> 63) >> 1);
}

bool total_less(Vec2 p, Vec2 q) {
    const auto px = total_key(p.x), qx = total_key(q.x);
    if (px != qx)
        return px < qx;
    return total_key(p.y) < total_key(q.y);
}

// Positive when the way from o over a to b turns counter-clockwise, zero when the three lie on one
// line: (0, 0), (1, 0), (1, 1) gives 1.
double cross(Vec2 o, Vec2 a, Vec2 b) {
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

// Monotone chain over points sorted by x then y: counter-clockwise from the
// leftmost point, collinear points left out.
std::vector<Vec2> convex_hull(const std::vector<Vec2> &pts) {
    std::vector<Vec2> hull;
    for (int pass = 0; pass < 2; ++pass) {
        // The second pass walks back over the same points; base keeps it from popping what the
        // first pass has built.
        const std::size_t base = hull.size();
        for (std::size_t k = 0; k < pts.size(); ++k) {
            const Vec2 p = pass == 0 ? pts[k] : pts[pts.size() - 1 - k];
            // The negated test also pops when the product is zero or NaN, not just on a clockwise
            // turn.
            while (hull.size() >= base + 2 && !(cross(hull[hull.size() - 2], hull.back(), p) > 0))
                hull.pop_back();
            hull.push_back(p);
        }
        // The last point of each pass is the first of the other, so it is dropped here. Empty
        // input would leave nothing to pop, which is undefined; outline_of calls this with three
        // points or more.
        hull.pop_back();
    }
    return hull;
}

// Shifts origin to (0, 0) and then turns by rotation. Headings are not covered: the code that
// places them adds rotation itself.
struct Frame {
    Vec2 origin;
    double rotation = 0; // degrees
    Vec2 place(Vec2 p) const {
        const Vec2 d = p - origin;
        const double r = rotation * kDegToRad;
        const double c = std::cos(r), s = std::sin(r);
        return {d.x * c - d.y * s, d.x * s + d.y * c};
    }
};

// n is the number of connection clusters. The name is asked before the shape, so a table whose
// chains share an end is not taken for a turnout; a table name with fewer than three chains falls
// through to the shape tests.
PartKind kind_of(const TrackGraph &g, std::size_t n, bool common, bool separate) {
    const std::size_t c = g.chains.size();
    if (c >= 3 && contains_any(g.name, {"schiebeb", "transfer table", "traverser"}))
        return PartKind::TransferTable;
    if (c >= 3 && contains_any(g.name, {"drehscheibe", "turntable"}))
        return PartKind::Turntable;
    // Has to come before the switch, where three chains with four connections would count as a
    // single slip even if they share an end.
    if (common && (c == 2 || c == 3))
        return PartKind::Turnout;
    switch (c) {
    case 1:
        return n == 2 ? PartKind::Track : n == 1 ? PartKind::Buffer : PartKind::Other;
    case 2:
        return separate && n == 4 ? PartKind::Crossing : PartKind::Other;
    case 3:
        return n == 4 ? PartKind::SingleSlip : PartKind::Other;
    case 4:
        return n == 4 ? PartKind::DoubleSlip : PartKind::Other;
    default:
        return PartKind::Other;
    }
}

struct BuiltRoad {
    Road road;
    std::size_t from = 0; // clusters
    std::size_t to = 0;
};

// The road starts at the entry cluster if the chain ends there, otherwise at the chain's own
// start. A closed chain with both ends at the entry is not reversed.
BuiltRoad road_of(const TrackGraph &g, const RoadChain &chain, std::size_t entry, double rotation) {
    const bool rev = chain.end == entry && chain.start != entry;
    struct Piece {
        Seg seg;
        std::vector<std::size_t> from; // drawn roads it was made of
    };
    std::vector<Piece> pieces;
    for (const ChainPiece &p : chain.pieces) {
        Seg s = g.roads[p.road].shape;
        // An arc travelled from B to A bends the other way, so a sweep of 30 becomes -30. s is a
        // copy; the drawing keeps its value.
        if (auto *arc = std::get_if<SegArc>(&s); arc && p.entry == End::B)
            arc->sweep_deg = -arc->sweep_deg;
        pieces.push_back({s, {p.road}});
    }
    double start_dir = 0;
    if (!rev) {
        const ChainPiece &p = chain.pieces.front();
        const DrawnRoad &d = g.roads[p.road];
        start_dir = p.entry == End::A ? d.a.heading : d.b.heading + 180;
    } else {
        std::reverse(pieces.begin(), pieces.end());
        for (Piece &p : pieces)
            if (auto *arc = std::get_if<SegArc>(&p.seg))
                arc->sweep_deg = -arc->sweep_deg;
        // The chain's last piece is now travelled first and is entered where the chain used to
        // leave it, so the two headings swap ends compared with the branch above.
        const ChainPiece &p = chain.pieces.back();
        const DrawnRoad &d = g.roads[p.road];
        start_dir = p.entry == End::A ? d.b.heading + 180 : d.a.heading;
    }
    // The halves of a straight split where a branch starts become one again.
    auto split_pair = [&](std::size_t x, std::size_t y) {
        return std::any_of(g.split_pairs.begin(), g.split_pairs.end(), [&](const auto &sp) {
            return (sp.first == x && sp.second == y) || (sp.first == y && sp.second == x);
        });
    };
    std::vector<Piece> joined;
    for (Piece &p : pieces) {
        if (!joined.empty()) {
            Piece &last = joined.back();
            auto *a = std::get_if<SegStraight>(&last.seg);
            auto *b = std::get_if<SegStraight>(&p.seg);
            // All roads joined so far are asked, because a straight can be split twice: with pairs
            // (4, 9) and (4, 10) lying in the order 4, 10, 9, road 9 pairs with 4 and not with 10.
            // Straights drawn as separate elements stay separate segments.
            const bool pair =
                a && b && std::any_of(last.from.begin(), last.from.end(), [&](std::size_t x) {
                    return split_pair(x, p.from.front());
                });
            if (pair) {
                a->len += b->len;
                last.from.push_back(p.from.front());
                continue;
            }
        }
        joined.push_back(std::move(p));
    }
    BuiltRoad out;
    out.from = rev ? chain.end : chain.start;
    out.to = rev ? chain.start : chain.end;
    // Rounding waits until the halves are joined: two halves of 10.00004 give 20.0001, but rounded
    // first they would give 20.
    for (Piece &p : joined) {
        std::visit(
            [](auto &s) {
                if constexpr (std::is_same_v<std::decay_t<decltype(s)>, SegStraight>) {
                    s.len = round4(s.len);
                } else {
                    s.radius = round4(s.radius);
                    s.sweep_deg = round4(s.sweep_deg);
                }
            },
            p.seg);
        out.road.segs.push_back(p.seg);
    }
    // An empty start_heading stands for the point's inward direction, and rebuild_slip_curves
    // reads it that way. A value is stored when the road starts 0.05 degrees or more off it. Both
    // angles are still in the drawing's frame, so rotation enters just the stored value.
    const double inward = g.clusters[out.from].heading + 180;
    if (!(std::fabs(normalize_deg(start_dir - inward)) < 0.05))
        out.road.start_heading = round4(normalize_deg(start_dir + rotation));
    return out;
}

std::vector<std::array<double, 2>> outline_of(const RmPart &part, const Frame &frame) {
    std::vector<Vec2> pts;
    for (const RmElement &e : part.elements)
        if (e.kind == ElementKind::Polygon && !(e.track_width > 0))
            for (Vec2 p : e.outline)
                pts.push_back(frame.place(p + Vec2{e.x, e.y}));
    // The duplicate test below compares with the last kept point alone, and the hull needs its
    // points by x then y; both rely on this sort.
    std::sort(pts.begin(), pts.end(), total_less);
    std::vector<Vec2> kept;
    for (Vec2 p : pts)
        if (kept.empty() || !(Vec2::distance(p, kept.back()) < 0.000000001))
            kept.push_back(p);
    if (kept.size() > 2)
        kept = convex_hull(kept);
    std::vector<std::array<double, 2>> out;
    for (Vec2 p : kept)
        out.push_back({round4(p.x), round4(p.y)});
    return out;
}

} // namespace

Result<PartDef> part_from_drawing(const RmPart &part) {
    CV_ASSIGN_OR_RETURN(Drawing drawing, track_graph(part));
    if (const auto *flex = std::get_if<FlexTrack>(&drawing)) {
        PartDef def;
        def.kind = PartKind::Flex;
        def.max_len_mm = round4(flex->max_len_mm);
        return def;
    }
    const TrackGraph &g = std::get<TrackGraph>(drawing);

    std::vector<std::size_t> connections;
    for (std::size_t c = 0; c < g.clusters.size(); ++c)
        if (g.clusters[c].connect)
            connections.push_back(c);
    const std::size_t n = connections.size();
    const std::size_t chains = g.chains.size();

    std::optional<std::size_t> common;
    // A lone chain would make either of its connected ends common, so two chains are the minimum.
    if (n >= 1 && chains >= 2) {
        for (std::size_t c : connections) {
            if (std::all_of(g.chains.begin(), g.chains.end(),
                            [&](const RoadChain &ch) { return ch.start == c || ch.end == c; })) {
                common = c;
                break;
            }
        }
    }
    bool separate = true;
    for (std::size_t i = 0; i < chains && separate; ++i)
        for (std::size_t j = i + 1; j < chains && separate; ++j) {
            const RoadChain &x = g.chains[i];
            const RoadChain &y = g.chains[j];
            separate = x.start != y.start && x.start != y.end && x.end != y.start && x.end != y.end;
        }

    PartDef def;
    def.kind = kind_of(g, n, common.has_value(), separate);
    // track_graph fails on a drawing without track, so there is a first chain here.
    const RoadChain &first = g.chains.front();
    const std::size_t entry = common                            ? *common
                              : g.clusters[first.start].connect ? first.start
                                                                : first.end;
    // A turnout is turned until its entry faces 180: an entry heading of 90 gives a rotation of
    // 90. Other kinds are shifted but not turned.
    const double rotation =
        def.kind == PartKind::Turnout ? normalize_deg(180 - g.clusters[entry].heading) : 0.0;
    const Frame frame{g.clusters[entry].pos, rotation};

    // The entry goes in first and becomes point 0 at (0, 0); the others are numbered in the order
    // in which the roads reach them.
    std::vector<std::size_t> point_clusters{entry};
    auto point_of = [&](std::size_t cluster) {
        auto it = std::find(point_clusters.begin(), point_clusters.end(), cluster);
        if (it != point_clusters.end())
            return static_cast<std::size_t>(it - point_clusters.begin());
        point_clusters.push_back(cluster);
        return point_clusters.size() - 1;
    };
    for (const RoadChain &chain : g.chains) {
        BuiltRoad built = road_of(g, chain, entry, rotation);
        built.road.a = point_of(built.from);
        built.road.b = point_of(built.to);
        def.roads.push_back(std::move(built.road));
    }
    // Runs after the roads have filled the list: road.a and road.b are positions in it, so
    // def.points must keep its order.
    for (std::size_t c : point_clusters) {
        const EndCluster &cl = g.clusters[c];
        const Vec2 p = frame.place(cl.pos);
        def.points.push_back(PointDef{round4(p.x), round4(p.y),
                                      round4(normalize_deg(cl.heading + rotation)), cl.connect});
    }
    def.extent = outline_of(part, frame);

    // Road ends that miss their point by a rounding are put on it.
    for (const Road &r : def.roads) {
        // The pose is taken from def with the points moved so far. A miss of 0.001 or more is left
        // as it is.
        const auto end = road_end_pose(def, r);
        PointDef &b = def.points[r.b];
        if (end && Vec2::distance(end->pos, Vec2{b.x, b.y}) < 0.001) {
            b.x = round4(end->pos.x);
            b.y = round4(end->pos.y);
        }
    }
    def.derive_positions();
    return def;
}

} // namespace cv::tracklib::rmlib
