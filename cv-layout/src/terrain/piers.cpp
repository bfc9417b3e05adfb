/*
 * Works out where supports stand under bridges and how tall they are. bridge_piers gathers them in
 * order: joints between bridge edges, points along those edges, the ends of bridge kits, then road
 * bridges. The track steps search the list built so far by distance, so an earlier pier keeps its
 * place and a later kit end may turn it into a stack of riser pieces. road_piers appends to the
 * same list without that search. Tops follow the track or road height, feet the ground below.
 */
#include "cv/layout/terrain/piers.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "cv/layout/bridges.hpp"
#include "cv/layout/file/node_blend.hpp"
#include "cv/layout/layout.hpp"
#include "cv/layout/polygon.hpp"
#include "cv/layout/terrain/defaults.hpp"
#include "cv/layout/terrain/height_field.hpp"
#include "cv/layout/terrain/road_path.hpp"
#include "cv/layout/terrain/track_samples.hpp"

namespace cv {

namespace {

constexpr double kSamePierMm = 2;
// Ends the loops in riser_pieces for an infinite height, where taking 30 off leaves the rest as
// large as before.
constexpr std::size_t kMostPieces = 100000;
constexpr std::size_t kMostPiersPerEdge = 100000;

struct PierBuilder {
    const Layout &l;
    const HeightField *ground;
    double deck = 0, width = 0, stacked_width = 0;
    std::vector<Pier> out;

    // The pointer goes into `out` and holds until the next push_back. The test is strict: 1.9 mm
    // apart is the same pier, 2 mm is not.
    Pier *near(Vec2 p) {
        for (Pier &q : out)
            if (Vec2::distance(q.pos, p) < kSamePierMm)
                return &q;
        return nullptr;
    }
    // Takes the foot from the pieces, not from the ground. They round up, so for a height of 100
    // they add to 101.5 and bottom_mm ends 1.5 mm lower than asked.
    void make_stack(Pier &p, double height) {
        p.stack = terrain::riser_pieces(height);
        double sum = 0;
        for (const PierPiece &x : p.stack)
            sum += x.height_mm;
        p.bottom_mm = p.top_mm - sum;
        p.width_mm = stacked_width;
    }
    // A point that already has a pier gets no second one. If a stack is wanted and it has none,
    // the old pier is restacked at its own height; its position, heading and top stay.
    void add(Vec2 p, double heading, double h, bool stacked) {
        double top = h - deck;
        double g = ground_z_at(l, ground, p);
        if (Pier *q = near(p)) {
            if (stacked && q->stack.empty())
                make_stack(*q, q->top_mm - q->bottom_mm);
            return;
        }
        // Keeps the foot from rising above the top: with ground at 50 and the top at 40 the foot
        // is 40 and the height 0.
        double foot = std::isnan(top) ? g : std::min(g, top);
        Pier pier{{}, p, heading, top, foot, width};
        if (stacked)
            make_stack(pier, top - foot);
        out.push_back(std::move(pier));
    }
};

bool is_maerklin(std::string maker) {
    std::transform(maker.begin(), maker.end(), maker.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // "Märklin" lower-cased byte by byte keeps its "ä" (UTF-8 C3 A4, and
    // "Ä" C3 84 turned to C3 A4 here).
    for (std::size_t i = 0; i + 1 < maker.size(); ++i)
        if (maker[i] == '\xc3' && maker[i + 1] == '\x84')
            maker[i + 1] = '\xa4';
    return maker == "m\xc3\xa4rklin" || maker == "maerklin" || maker == "marklin";
}

// Piers under the bridge stretches of roads, moved along the road (by up to
// a quarter interval) to keep clear of open track.
void road_piers(const Layout &l, const HeightField &ground, double interval,
                std::vector<Pier> &out) {
    const std::vector<Road> &roads = l.terrain->roads;
    if (std::all_of(roads.begin(), roads.end(), [](const Road &r) { return r.bridges.empty(); }))
        return; // no bridge stretch: the track need not be sampled
    std::vector<Vec2> open;
    for (const auto &edge : track_samples(l, 10))
        for (const TrackSample &t : edge)
            if (t.kind == TrackSampleKind::open)
                open.push_back({t.x, t.y});
    // Counts path points, taken as 10 mm apart: an interval of 200 gives 5, so 50 mm either way.
    // The cap below keeps the cast to size_t in range.
    double rq = std::ceil(interval * 0.25 / 10);
    std::size_t reach = rq >= 0 ? static_cast<std::size_t>(std::min(rq, 1e6)) : 0;
    double bed = roadbed_half_mm(l);
    for (const Road &r : l.terrain->roads) {
        if (r.bridges.empty())
            continue;
        std::vector<RoadPathPoint> path = road_path_3d(l, r, ground);
        double clear = std::min(r.width_mm, 40.0) * 0.25 + bed + 5;
        auto clear_of_track = [&](std::size_t i) {
            Vec2 p{path[i].x, path[i].y};
            return std::none_of(open.begin(), open.end(),
                                [&](Vec2 t) { return Vec2::distance(p, t) < clear; });
        };
        for (std::size_t j = 0; j < path.size();) {
            if (!path[j].on_bridge) {
                ++j;
                continue;
            }
            std::size_t k = j;
            while (k < path.size() && path[k].on_bridge)
                ++k;
            // [j, k) is one bridge stretch. 45 points count as 450 mm, which an interval of 200
            // rounds up to 3 bays, so piers are wanted at j + 15 and j + 30 and none at the ends.
            double mq = std::ceil(static_cast<double>(k - j) * 10 / interval);
            std::size_t m = mq >= 1 ? static_cast<std::size_t>(std::min(mq, 1e6)) : 0;
            for (std::size_t i = 1; i < m; ++i) {
                std::size_t a = j + i * (k - j) / m;
                std::optional<std::size_t> pick;
                // Tries a, then one point on, one back, two on and so forth, so the nearest clear
                // point wins. If none is clear within reach, this pier is left out.
                for (std::size_t o = 0; o <= reach && !pick; ++o)
                    for (std::size_t cand : {a + o, a >= o ? a - o : 0}) {
                        // a - o would wrap round below zero, so it was replaced by 0 and is
                        // dropped here.
                        if ((o > a && cand == 0) || !(j < cand && cand < k) ||
                            !clear_of_track(cand))
                            continue;
                        pick = cand;
                        break;
                    }
                if (!pick)
                    continue;
                const RoadPathPoint &s = path[*pick];
                Vec2 pos{s.x, s.y};
                double heading =
                    *pick + 1 < path.size()
                        ? heading_of(Vec2{path[*pick + 1].x - s.x, path[*pick + 1].y - s.y})
                        : 0.0;
                double top = s.z - 6;
                out.push_back({{},
                               pos,
                               heading,
                               top,
                               std::min(ground_z_at(l, &ground, pos), top),
                               r.width_mm});
            }
            j = k;
        }
    }
}

} // namespace

namespace terrain {

// Lays the 2.5 base, then 30s, then 6s, and rounds what is left up to a 3 or a 6. A height of 100
// leaves 97.5, filled by three 30s, a 6 and a 3. Zero, negative and NaN heights give the base
// alone.
std::vector<PierPiece> riser_pieces(double height) {
    std::vector<PierPiece> out{{"7250", 2.5}};
    double rest = height - 2.5;
    while (rest >= 29.999999 && out.size() < kMostPieces) {
        out.push_back({"7253", 30});
        rest -= 30;
    }
    // Above 27, four 6s would leave more than 3 and call for a fifth, 30 in all, so a single 30
    // reaches the same height.
    if (rest > 27) {
        out.push_back({"7253", 30});
        rest = 0;
    }
    while (rest >= 5.999999 && out.size() < kMostPieces) {
        out.push_back({"7252", 6});
        rest -= 6;
    }
    if (rest > 1e-6 && out.size() < kMostPieces)
        out.push_back(rest <= 3 ? PierPiece{"7251", 3} : PierPiece{"7252", 6});
    return out;
}

} // namespace terrain

// Falls back in steps: the height field, the first board whose outline holds p, then 0. A field
// may have no height at p, so passing one does not rule out the board's z_mm.
double ground_z_at(const Layout &l, const HeightField *ground, Vec2 p) {
    if (ground)
        if (auto h = ground->height_at(p))
            return *h;
    for (const Board &b : l.boards)
        if (outline_contains(b.outline, p))
            return b.z_mm;
    return 0;
}

std::vector<Pier> bridge_piers(const Layout &l, const HeightField *ground) {
    double k = terrain_scale_factor(l);
    PierBuilder b{l, ground, 0, 0, 0, {}};
    b.deck = l.settings.effective_construction().crossing_deck_mm;
    b.width = 2 * roadbed_half_mm(l);
    b.stacked_width = 30 * k;
    double interval =
        l.terrain && l.terrain->pier_interval_mm ? *l.terrain->pier_interval_mm : 200 * k;
    interval = interval > 20 ? interval : 20.0; // NaN: 20

    for (const auto &[node, ends] : edge_ends_by_node(l, &Edge::bridge)) {
        const std::pair<std::size_t, End> *first = nullptr;
        std::size_t count = 0;
        for (const auto &e : ends)
            if (l.edges[e.first].bridge && count++ == 0)
                first = &e;
        if (count < 2)
            continue;
        const Edge &e = l.edges[first->first];
        double t = first->second == End::A ? 0.0 : e.length_mm;
        Pose p = e.pose_at(t);
        // The heading leads from the node into the first bridge edge. At end B the edge's own
        // heading runs out of it, hence the 180.
        b.add(p.pos, first->second == End::B ? p.heading + 180 : p.heading, e.height_at(t), false);
    }
    for (const Edge &e : l.edges) {
        if (!e.bridge)
            continue;
        // 450 mm at an interval of 200 gives n = 3, with piers at 150 and 300. The edge's ends are
        // left to the joint and kit steps. A NaN length gives n = 0.
        double q = std::ceil(e.length_mm / interval);
        std::size_t n = q >= 1 ? static_cast<std::size_t>(std::min(q, 1.0 * kMostPiersPerEdge)) : 0;
        for (std::size_t i = 1; i < n; ++i) {
            double s = static_cast<double>(i) * e.length_mm / static_cast<double>(n);
            Pose p = e.pose_at(s);
            double top = e.height_at(s) - b.deck;
            if (b.near(p.pos))
                continue;
            double g = ground_z_at(l, ground, p.pos);
            b.out.push_back({{}, p.pos, p.heading, top, std::min(g, top), b.width});
        }
    }
    for (const BridgeSpan &span : bridge_spans(l)) {
        bool stacked = is_maerklin(span.bridge.kit.maker);
        for (double d : {span.start_mm, span.end_mm}) {
            auto at = span.run.pose_at(l, d);
            if (!at)
                continue;
            Vec2 p = at->point.xy();
            // Asks for more than 1 mm between the ground and the pier top, so a kit end resting on
            // a bank gets no pier.
            if (ground_z_at(l, ground, p) < at->point.z - b.deck - 1)
                b.add(p, at->heading, at->point.z, stacked);
        }
    }
    if (l.terrain && ground)
        road_piers(l, *ground, interval, b.out);
    return b.out;
}

} // namespace cv
