// The track graph of a library drawing: rail pieces from the drawing's
// boxes, snapped onto each other, branches split off the straights they
// start along, then clusters of meeting ends and chains between them.

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "cv/base/unicode_case.hpp"
#include "cv/tracklib/geometry.hpp"
#include "cv/tracklib/rm_drawing.hpp"
#include "rm_drawing_util.hpp"

namespace cv::tracklib::rmlib {

namespace {

// kind_of tests the same words. One that stood there alone would let the branch and junction steps
// run on a drawing that is then classed as a table.
constexpr std::string_view kTableKeywords[] = {"drehscheibe", "turntable", "schiebeb",
                                               "transfer table", "traverser"};

// A heading counts as turned when it is not 0 modulo 360.
bool turned(double heading) {
    return wrap360(heading) >= 0.000001;
}

// A drawing gives each element the corner of its box, not its ends. This works out end A from the
// box and end B by running the shape from A, so that the ends and the shape agree.
DrawnRoad piece_of(const RmElement &e) {
    DrawnRoad d;
    d.connect_a = e.connect_a;
    d.connect_b = e.connect_b;
    const double r = e.rotation;
    const double w = e.bed_width;
    if (e.kind == ElementKind::Straight) {
        // The box is the rectangle L × w turned about its centre.
        const double l = e.length;
        // x and y are the corner of the box before it is turned. At (0, 0) with length 100 and
        // width 20 the centre is (50, 10); A is then (0, 10) for a rotation of 0 and (100, 10) for
        // 180.
        const Vec2 centre{e.x + l / 2, e.y + w / 2};
        d.shape = SegStraight{l};
        d.a = Pose{centre - (l / 2) * dir(r), r};
    } else {
        // The box of a ring sector is taken from its two end lines alone.
        d.shape = SegArc{e.radius, e.sweep};
        // The heading is known but the position is not, so the arc is first laid out from (0, 0)
        // and its smallest x and y are measured there.
        const Pose o{{0, 0}, r};
        const Pose end = seg_advance(d.shape, o);
        double min_x = std::numeric_limits<double>::infinity();
        double min_y = min_x;
        for (const Pose &p : {o, end}) {
            // Each end line runs across the track, half the bed width to either side of the pose.
            const Vec2 n = dir(p.heading + 90);
            for (double side : {-w / 2, w / 2}) {
                const Vec2 q = p.pos + side * n;
                min_x = std::min(min_x, q.x);
                min_y = std::min(min_y, q.y);
            }
        }
        // Shifts the measured minimum onto the box corner: with minima 0 and -10 and a box at (5,
        // 5), A lands at (5, 15).
        d.a = Pose{{e.x - min_x, e.y - min_y}, r};
    }
    d.b = seg_advance(d.shape, d.a);
    return d;
}

// Whether a road other than `self` has an end within the joining distance.
bool other_end_near(const std::vector<DrawnRoad> &roads, std::size_t self, Vec2 p) {
    for (std::size_t j = 0; j < roads.size(); ++j)
        if (j != self && (Vec2::distance(roads[j].a.pos, p) < kJoinMm ||
                          Vec2::distance(roads[j].b.pos, p) < kJoinMm))
            return true;
    return false;
}

// Step 5: curves placed from their box are pulled onto a straight's end.
void curves_onto_straight_ends(std::vector<DrawnRoad> &roads) {
    // The ends can be gathered once up front because straights do not move in this step.
    std::vector<Vec2> straight_ends;
    for (const DrawnRoad &d : roads) {
        if (std::holds_alternative<SegStraight>(d.shape)) {
            straight_ends.push_back(d.a.pos);
            straight_ends.push_back(d.b.pos);
        }
    }
    for (DrawnRoad &d : roads) {
        if (!std::holds_alternative<SegArc>(d.shape))
            continue;
        const double tol = turned(d.a.heading) && (d.connect_a || d.connect_b) ? 2.0 : 1.0;
        for (End e : {End::A, End::B}) {
            const Vec2 p = end_pos(d, e);
            // Takes the first straight end in drawing order within the tolerance, which need not
            // be the nearest.
            auto hit = std::find_if(straight_ends.begin(), straight_ends.end(),
                                    [&](Vec2 q) { return Vec2::distance(q, p) < tol; });
            if (hit != straight_ends.end()) {
                move_road(d, *hit - p);
                // One end is enough: a second move for end B would pull end A off again.
                break;
            }
        }
    }
}

// Step 8: turned curves with a loose end are pulled onto the nearest end of
// another curve within 1 mm.
void rotated_curves_onto_curves(std::vector<DrawnRoad> &roads) {
    // Moves take effect at once, so a later curve is measured against the new place of an earlier
    // one.
    for (std::size_t k = 0; k < roads.size(); ++k) {
        if (!std::holds_alternative<SegArc>(roads[k].shape) || !turned(roads[k].a.heading))
            continue;
        for (End e : {End::A, End::B}) {
            // A connection end is not a loose end, so it never prompts a move, though the move for
            // the other end carries it along.
            if (end_connect(roads[k], e))
                continue;
            const Vec2 p = end_pos(roads[k], e);
            if (other_end_near(roads, k, p))
                continue;
            std::optional<Vec2> best;
            double best_d = 0;
            for (std::size_t j = 0; j < roads.size(); ++j) {
                if (j == k || !std::holds_alternative<SegArc>(roads[j].shape))
                    continue;
                for (End f : {End::A, End::B}) {
                    const Vec2 q = end_pos(roads[j], f);
                    const double d = Vec2::distance(q, p);
                    // The strict comparison keeps the earlier end on a tie.
                    if (d < 1.0 && (!best || d < best_d)) {
                        best = q;
                        best_d = d;
                    }
                }
            }
            if (best) {
                move_road(roads[k], *best - p);
                break;
            }
        }
    }
}

// From `end` of road `start`, through the piece and on along ends that meet
// exactly one other end, until a connection end.
bool walk_reaches_connection(const std::vector<DrawnRoad> &roads, std::size_t start, End end) {
    std::size_t cur = start;
    // The walk leaves through the far end of the first road; the loose end itself is not looked
    // at.
    End at = other(end);
    for (std::size_t steps = 0;; ++steps) {
        if (end_connect(roads[cur], at))
            return true;
        // Bounds the walk, which could otherwise go round a closed ring of roads for ever.
        if (steps == roads.size())
            return false;
        const Vec2 p = end_pos(roads[cur], at);
        // Counting stops after the road that brings it to two. Zero means a dead end and two or
        // more a junction, and both end the walk without a connection.
        std::size_t found = 0;
        std::size_t next = 0;
        End next_end = End::A;
        for (std::size_t j = 0; j < roads.size() && found < 2; ++j) {
            if (j == cur)
                continue;
            for (End f : {End::A, End::B}) {
                if (Vec2::distance(end_pos(roads[j], f), p) < kJoinMm) {
                    ++found;
                    next = j;
                    next_end = f;
                }
            }
        }
        if (found != 1)
            return false;
        cur = next;
        at = other(next_end);
    }
}

// Step 9: a road whose loose end lies along a straight starts a branch
// there; the straight is split at the foot point.
void branches_along_straights(std::vector<DrawnRoad> &roads,
                              std::vector<std::pair<std::size_t, std::size_t>> &splits) {
    // Just the roads present at the start can begin a branch. The halves added below are still
    // searched as straights, so one straight can be split several times.
    const std::size_t before = roads.size();
    for (std::size_t i = 0; i < before; ++i) {
        for (End e : {End::A, End::B}) {
            // A copy, since the push_back below can reallocate roads and leave a reference
            // dangling.
            const DrawnRoad road = roads[i];
            const Vec2 p = end_pos(road, e);
            // The cheap tests first: the walk is the costly one.
            if (end_connect(road, e) || other_end_near(roads, i, p) ||
                !walk_reaches_connection(roads, i, e))
                continue;
            // The direction from the loose end into the road: along the heading at A, against it
            // at B.
            const double inward = e == End::A ? road.a.heading : road.b.heading + 180;
            const double tol = std::holds_alternative<SegArc>(road.shape) ? 1.0 : kJoinMm;
            for (std::size_t j = 0; j < roads.size(); ++j) {
                const auto *st = std::get_if<SegStraight>(&roads[j].shape);
                if (j == i || !st)
                    continue;
                const Pose origin = roads[j].a;
                const double h = origin.heading;
                const Vec2 u = dir(h);
                const Vec2 rel = p - origin.pos;
                // t is the distance along the straight to the foot point, and off is the distance
                // sideways from its line.
                const double t = rel.dot(u);
                const double off = std::fabs(u.x * rel.y - u.y * rel.x);
                // A branch may leave in either direction of the straight, so headings that differ
                // by 180 count as aligned too.
                const double turn = std::min(std::fabs(normalize_deg(inward - h)),
                                             std::fabs(normalize_deg(inward + 180 - h)));
                // The foot point must be more than 1 from both ends of the straight, so that
                // neither half becomes a sliver.
                if (!(off < tol && t > 1 && t < st->len - 1 && turn < 0.5))
                    continue;
                const SegStraight first{t};
                const Pose foot = seg_advance(first, origin);
                if (!(p == foot.pos))
                    move_road(roads[i], foot.pos - p);
                // The far half is built before roads[j] is cut back, because it takes over the old
                // B end, its connection flag and the rest of the length. A straight of 100 with t
                // = 30 becomes 30 and 70.
                DrawnRoad rest;
                rest.shape = SegStraight{st->len - t};
                rest.a = Pose{foot.pos, h};
                rest.b = roads[j].b;
                rest.connect_b = roads[j].connect_b;
                roads[j].shape = first;
                roads[j].b = foot;
                roads[j].connect_b = false;
                // This can invalidate st, which is why the search ends right after it.
                roads.push_back(rest);
                // road_of uses these pairs to join the halves into one straight again.
                splits.emplace_back(j, roads.size() - 1);
                break;
            }
        }
    }
}

std::vector<EndCluster> clusters_of(const std::vector<DrawnRoad> &roads) {
    std::vector<EndCluster> out;
    for (std::size_t k = 0; k < roads.size(); ++k) {
        for (End e : {End::A, End::B}) {
            const Vec2 p = end_pos(roads[k], e);
            const bool connect = end_connect(roads[k], e);
            // An end joins the first cluster whose position is near enough. That position and the
            // heading come from the cluster's first end and are not averaged, so the order of the
            // roads matters.
            auto hit = std::find_if(out.begin(), out.end(), [&](const EndCluster &c) {
                return Vec2::distance(c.pos, p) < kJoinMm;
            });
            if (hit == out.end()) {
                out.push_back(EndCluster{p, outward_heading(roads[k], e), connect, {}});
                // push_back may have moved the elements, so the iterator is taken again.
                hit = out.end() - 1;
            }
            // One connected end makes the whole cluster a connection.
            hit->connect = hit->connect || connect;
            hit->ends.emplace_back(k, e);
        }
    }
    return out;
}

std::vector<RoadChain> chains_of(const std::vector<DrawnRoad> &roads,
                                 const std::vector<EndCluster> &clusters) {
    // Each road end's cluster.
    std::vector<std::array<std::size_t, 2>> at(roads.size());
    for (std::size_t c = 0; c < clusters.size(); ++c)
        for (const auto &[r, e] : clusters[c].ends)
            at[r][e == End::A ? 0 : 1] = c;
    auto cluster = [&](std::size_t r, End e) { return at[r][e == End::A ? 0 : 1]; };
    // The not yet held road whose end lies in a through cluster (two ends,
    // no connection), with that end.
    std::vector<bool> held(roads.size(), false);
    auto through = [&](std::size_t c) -> std::optional<std::pair<std::size_t, End>> {
        const EndCluster &cl = clusters[c];
        if (cl.connect || cl.ends.size() != 2)
            return std::nullopt;
        for (const auto &end : cl.ends)
            if (!held[end.first])
                return end;
        return std::nullopt;
    };
    std::vector<RoadChain> out;
    for (std::size_t k = 0; k < roads.size(); ++k) {
        if (held[k])
            continue;
        held[k] = true;
        // The chain grows from road k, travelled from A to B, first onward from its B end and then
        // back from its A end.
        std::vector<ChainPiece> ahead{{k, End::A}};
        std::vector<ChainPiece> behind; // in reverse travel order
        std::size_t start = cluster(k, End::A);
        std::size_t end = cluster(k, End::B);
        while (auto next = through(end)) {
            held[next->first] = true;
            ahead.push_back({next->first, next->second});
            end = cluster(next->first, other(next->second));
        }
        while (auto prev = through(start)) {
            held[prev->first] = true;
            // prev->second is the end that touches the chain, so travel towards the chain enters
            // the road at its other end.
            behind.push_back({prev->first, other(prev->second)});
            start = cluster(prev->first, other(prev->second));
        }
        RoadChain chain{start, end, {}};
        // With road 0 in the middle, road 1 before it and road 2 after it, behind holds 1 and
        // ahead holds 0, 2; the chain becomes 1, 0, 2.
        chain.pieces.assign(behind.rbegin(), behind.rend());
        chain.pieces.insert(chain.pieces.end(), ahead.begin(), ahead.end());
        out.push_back(std::move(chain));
    }
    return out;
}

RoadChain reversed(const RoadChain &c) {
    // Both the order of the pieces and the entry end of each are flipped, so reversing twice gives
    // the chain back.
    RoadChain r{c.end, c.start, {}};
    for (auto it = c.pieces.rbegin(); it != c.pieces.rend(); ++it)
        r.pieces.push_back({it->road, other(it->entry)});
    return r;
}

// Step 13: a junction reached by one lead-in whose other arms all leave in
// its direction becomes one chain per other arm, the lead-in repeated.
void merge_junctions(const std::vector<DrawnRoad> &roads, const std::vector<EndCluster> &clusters,
                     std::vector<RoadChain> &chains) {
    // Each pass resolves one junction, so the number of clusters is enough as a limit.
    for (std::size_t pass = 0; pass < clusters.size(); ++pass) {
        if (chains.empty())
            return;
        std::vector<std::size_t> chain_ends(clusters.size(), 0);
        for (const RoadChain &c : chains) {
            // A chain that starts and ends in one cluster stops the merging altogether, as it
            // would count as two arms of the same junction.
            if (c.start == c.end)
                return;
            ++chain_ends[c.start];
            ++chain_ends[c.end];
        }
        std::optional<std::size_t> junction;
        for (std::size_t c = 0; c < clusters.size() && !junction; ++c)
            if (!clusters[c].connect && clusters[c].ends.size() >= 3 && chain_ends[c] >= 3)
                junction = c;
        if (!junction)
            return;
        std::vector<RoadChain> arms;
        std::vector<RoadChain> kept;
        for (const RoadChain &c : chains) {
            // Every arm is brought to start at the junction, so that its first piece is the one
            // that touches it.
            if (c.start == *junction)
                arms.push_back(c);
            else if (c.end == *junction)
                arms.push_back(reversed(c));
            else
                kept.push_back(c);
        }
        // arriving is the heading at which an arm runs into the junction, leaving the one at which
        // it runs out.
        auto arriving = [&](const RoadChain &arm) {
            const ChainPiece &p = arm.pieces.front();
            return outward_heading(roads[p.road], p.entry);
        };
        auto leaving = [&](const RoadChain &arm) {
            const ChainPiece &p = arm.pieces.front();
            return p.entry == End::A ? roads[p.road].a.heading : roads[p.road].b.heading + 180;
        };
        std::optional<std::size_t> lead;
        for (std::size_t i = 0; i < arms.size() && !lead; ++i) {
            const double in = arriving(arms[i]);
            bool all = true;
            // An arm is the lead-in if each other arm leaves within half a degree of its arriving
            // direction.
            for (std::size_t j = 0; j < arms.size() && all; ++j)
                all = j == i || std::fabs(normalize_deg(leaving(arms[j]) - in)) < 0.5;
            if (all)
                lead = i;
        }
        // Without a lead-in the chains stay as they are, and another pass would find this same
        // junction again.
        if (!lead)
            return;
        const RoadChain lead_in = reversed(arms[*lead]);
        for (std::size_t j = 0; j < arms.size(); ++j) {
            if (j == *lead)
                continue;
            // A lead-in L with arms S and B becomes the chains L+S and L+B. Both start at the far
            // end of L, which is how part_from_drawing finds the common end of a turnout. From
            // here on a road can be in more than one chain.
            RoadChain c{lead_in.start, arms[j].end, lead_in.pieces};
            c.pieces.insert(c.pieces.end(), arms[j].pieces.begin(), arms[j].pieces.end());
            kept.push_back(std::move(c));
        }
        chains = std::move(kept);
    }
}

} // namespace

double round4(double v) {
    // std::round takes halves away from zero. A tiny negative such as -0.00001 rounds to -0.0,
    // which the next line turns into plain 0.
    const double r = std::round(v * 10000) / 10000;
    return r == 0 ? 0.0 : r;
}

std::string part_name(const RmPart &part) {
    // The first key ending in #en wins, then the first property of any key, then an empty name.
    // Lower case is needed for the keyword searches.
    for (const auto &[key, value] : part.properties)
        if (key.size() >= 3 && key.ends_with("#en"))
            return lower_unicode(value);
    return part.properties.empty() ? std::string() : lower_unicode(part.properties.front().second);
}

// The order of the steps matters: roads are moved and split first, then clusters are read from
// their final ends, and chains from the clusters. Later changes to the roads would leave both out
// of date.
Result<Drawing> track_graph(const RmPart &part) {
    TrackGraph g;
    g.name = part_name(part);

    for (const RmElement &e : part.elements) {
        // One such polygon makes the whole drawing flex track, and its other elements count just
        // for the length.
        if (e.kind == ElementKind::Polygon && e.flex && e.track_width > 0) {
            double len = e.flex_length;
            // A zero, negative or NaN length is replaced by the largest flex_length of any
            // element, or 0 if none is above zero.
            if (!(len > 0)) {
                len = 0;
                for (const RmElement &o : part.elements)
                    if (o.flex_length > len) // NaN never wins
                        len = o.flex_length;
            }
            return Drawing(FlexTrack{len});
        }
    }

    for (const RmElement &e : part.elements)
        if (e.track_width > 0 && (e.kind == ElementKind::Straight || e.kind == ElementKind::Arc))
            g.roads.push_back(piece_of(e));
    // Past this check there is at least one road and so at least one chain, which
    // part_from_drawing relies on.
    if (g.roads.empty())
        return fail("no track segments");

    curves_onto_straight_ends(g.roads);
    snap_free_straights(g.roads);
    for (std::string_view k : kTableKeywords)
        g.table_keyword = g.table_keyword || g.name.find(k) != std::string::npos;
    // On tables, curves are not pulled onto each other, straights are not split and junctions are
    // not merged, so their tracks stay separate chains.
    if (!g.table_keyword) {
        rotated_curves_onto_curves(g.roads);
        branches_along_straights(g.roads, g.split_pairs);
    }
    // Repeated because the two steps above can move and split roads, which changes which ends are
    // free.
    snap_free_straights(g.roads);
    g.clusters = clusters_of(g.roads);
    g.chains = chains_of(g.roads, g.clusters);
    if (!g.table_keyword)
        merge_junctions(g.roads, g.clusters, g.chains);
    return Drawing(std::move(g));
}

} // namespace cv::tracklib::rmlib
