/*
 * Lays a turntable as plain track, or lays one again over an existing table. The part definition
 * is reduced to a centre, two radii and a heading, from which come straight bridge edges across
 * the pit, one per stop, and short ring tracks leading outward at the chosen stops. Laying again
 * first collects the old settings and the outer joints, refuses if attached track would lose its
 * stop, removes the old edges, and then builds everything anew under the same ids. Node and edge
 * ids derived from the piece id and stop number tie the two passes together.
 */
#include "ops/turntable.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <set>

#include <fmt/format.h>

#include "ops/add_piece.hpp"
#include "ops/piece_placement.hpp"
#include "ops/ring_positions.hpp"

namespace cv::edit::turntable {

namespace {

constexpr double kStepDeg = 360.0 / static_cast<double>(kStops);

Vec2 on_circle(Vec2 centre, double radius, double deg) {
    return centre + dir(deg) * radius;
}

// The stop number after the last "ring" of a ring track's id.
std::optional<std::size_t> stop_of(std::string_view id) {
    // The last match counts, so a piece id that itself contains "ring" does no harm: "p12.ring7"
    // gives 7.
    auto at = id.rfind("ring");
    if (at == std::string_view::npos)
        return std::nullopt;
    std::string_view digits = id.substr(at + 4);
    // Six digits at most keep the sum below from overflowing. A longer or empty tail counts as no
    // stop.
    if (digits.empty() || digits.size() > 6)
        return std::nullopt;
    std::size_t n = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return std::nullopt;
        n = n * 10 + static_cast<std::size_t>(c - '0');
    }
    return n;
}

// An existing node is moved in place under its id, so edges that name it stay joined to it.
void put_node(Layout &l, const std::string &id, Vec2 p, double z) {
    if (Node *n = node_by_id(l, id))
        n->pos = Vec3{p.x, p.y, z};
    else
        l.nodes.push_back(Node{id, Vec3{p.x, p.y, z}});
}

// The shared source index of the turntable's edges: 1000000 + n of a piece
// id "p<n>". A table laid under another id (one from an imported plan)
// takes the next index after every added piece's.
std::size_t source_index(const Layout &l, std::string_view piece) {
    if (auto n = add_piece::piece_number(piece); n.ok())
        return kAddedPieceIndexBase + *n;
    // Only indices from the added-piece base upward are compared. If the largest is base + 4 the
    // result is base + 5, and with none the base itself is used.
    std::size_t largest = 0;
    bool any = false;
    for (const Edge &e : l.edges)
        if (e.source.index >= kAddedPieceIndexBase) {
            largest = std::max(largest, e.source.index);
            any = true;
        }
    if (!any)
        return kAddedPieceIndexBase;
    // Stays at the largest value instead of wrapping round to 0.
    return largest == std::numeric_limits<std::size_t>::max() ? largest : largest + 1;
}

// The separator must follow directly, so piece "p1" does not claim "p12:o3". The size test comes
// first and keeps the index in range.
bool starts_with_piece(std::string_view id, std::string_view piece, char sep) {
    return id.size() > piece.size() && id.starts_with(piece) && id[piece.size()] == sep;
}

} // namespace

// The first road is taken as the bridge, a full diameter. With ends at (0, 0) and (400, 0) the
// centre is (200, 0) and the outer radius 200. None for a part of another kind, without roads, or
// whose bridge names missing points.
std::optional<RingGeometry> ring_geometry(const tracklib::PartDef &def) {
    if (def.kind != tracklib::PartKind::Turntable || def.roads.empty())
        return std::nullopt;
    const tracklib::Road &bridge = def.roads.front();
    if (bridge.a >= def.points.size() || bridge.b >= def.points.size())
        return std::nullopt;
    const Vec2 t{def.points[bridge.a].x, def.points[bridge.a].y};
    const Vec2 u{def.points[bridge.b].x, def.points[bridge.b].y};
    RingGeometry g;
    g.outer = Vec2::distance(t, u) / 2;
    g.centre = (t + u) * 0.5;
    // Adding 180 turns the direction from a to b into the one from the centre to a, so stop 0 lies
    // at the bridge's first point. The sum is not reduced to one turn.
    g.heading = heading_of(u - t) + 180.0;

    double shortest = std::numeric_limits<double>::infinity();
    for (std::size_t k = 1; k < def.roads.size(); ++k) {
        const tracklib::Road &r = def.roads[k];
        if (r.a >= def.points.size() || r.b >= def.points.size())
            continue;
        double d = Vec2::distance({def.points[r.a].x, def.points[r.a].y},
                                  {def.points[r.b].x, def.points[r.b].y});
        // Roads of 1 or less are passed over, so a degenerate one cannot set the depth of the
        // ring.
        if (d > 1.0)
            shortest = std::min(shortest, d);
    }
    // The shortest other road is the depth of the ring if it is under half the outer radius. With
    // outer 200, a road of 30 gives inner 170; with no usable road the infinity fails the test and
    // inner is 186.
    g.inner = shortest < g.outer / 2 ? g.outer - shortest : g.outer - 0.07 * g.outer;

    double width = 50;
    if (def.extent.size() >= 3) {
        auto [lo, hi] =
            std::minmax_element(def.extent.begin(), def.extent.end(),
                                [](const auto &p, const auto &q) { return p[1] < q[1]; });
        // The width is the spread of the outline in its second coordinate, held to 20 to 120
        // below.
        width = (*hi)[1] - (*lo)[1];
    }
    g.bridge_width = std::clamp(width, 20.0, 120.0);
    return g;
}

std::vector<std::size_t> ring_stops(const tracklib::PartDef &def, const RingGeometry &ring,
                                    std::size_t n) {
    std::vector<cv::edit::turntable::RingEnd> ends;
    for (const tracklib::PointDef &p : def.points)
        ends.push_back(cv::edit::turntable::RingEnd{{p.x, p.y}, p.connect});
    // Capped before narrowing, as a larger count would otherwise wrap to a small one.
    const unsigned count =
        static_cast<unsigned>(std::min<std::size_t>(n, std::numeric_limits<unsigned>::max()));
    // The set gives each stop once and in ascending order, even if several part ends fall on the
    // same stop.
    std::set<std::size_t> stops;
    for (unsigned s : cv::edit::turntable::ring_index(
             ends, cv::edit::turntable::Ring{ring.centre, ring.heading}, count))
        stops.insert(s);
    return {stops.begin(), stops.end()};
}

std::string ring_track_id(std::string_view piece, std::size_t stop) {
    return fmt::format("{}.ring{}", piece, stop);
}

Result<Placed> place_ring(Layout &l, const tracklib::Library &lib, const Place &place) {
    auto found = lib.find_part(place.system, place.part_no);
    if (!found || !found->def)
        return fail(fmt::format("no part {} in {}", place.part_no, place.system));
    auto ring = ring_geometry(*found->def);
    if (!ring)
        return fail(fmt::format("{} is not a turntable", place.part_no));

    std::vector<std::size_t> stops;
    // A given list replaces the part's own stops, even when it is empty. Numbers out of range and
    // repeats are dropped, and the order given is kept.
    if (place.tracks) {
        for (std::uint64_t s : *place.tracks)
            if (s < kStops && std::find(stops.begin(), stops.end(), s) == stops.end())
                stops.push_back(static_cast<std::size_t>(s));
    } else {
        stops = ring_stops(*found->def, *ring, kStops);
    }

    std::string piece, table_id;
    auto existing = [&](std::string_view id) {
        return std::find_if(l.tables.begin(), l.tables.end(),
                            [&](const Table &t) { return t.id == id; });
    };
    // An id that names a table lays that table again. Any other id is not used, and the table gets
    // a fresh piece id with "t" in front.
    if (!place.id.empty() && existing(place.id) != l.tables.end()) {
        const Table &t = *existing(place.id);
        if (t.positions.empty())
            return fail(fmt::format("table {} has no positions", t.id));
        table_id = t.id;
        // The piece id is read from a position's edge, since a table's id need not be "t" plus its
        // piece.
        piece = std::string(piece_id_of(t.positions.front().edge));
    } else {
        piece = next_piece_id(l);
        table_id = "t" + piece;
    }

    Table table;
    table.id = table_id;
    table.part_no = place.part_no;
    table.kind = TableKind::turn;
    std::string old_default;
    // Per kept stop, the node its ring track ended at: a joint made there
    // (by the palette's attach, by a join) merged the outer node into the
    // node of the track beyond, so it may be named for that piece.
    std::map<std::size_t, std::string> kept_outer;
    // Settings made by the user are carried over to the new record, while positions, outline and
    // centre are computed again.
    if (auto old = existing(table_id); old != l.tables.end()) {
        table.speed = old->speed;
        table.address = old->address;
        table.ov_id = old->ov_id;
        table.ov_tracks = old->ov_tracks;
        table.ov_turn = old->ov_turn;
        old_default = old->default_position;
        for (const Edge &e : l.edges) {
            if (piece_id_of(e.id) != piece || e.id.find(".ring") == std::string::npos)
                continue;
            auto stop = stop_of(e.id);
            if (!stop)
                continue;
            if (std::find(stops.begin(), stops.end(), *stop) != stops.end()) {
                // Ring tracks are laid from the pit outward, so b is the outer end.
                kept_outer.emplace(*stop, e.b);
                continue;
            }
            // A stop about to vanish must have no other edge at its outer node. This is settled
            // for every ring track before the first erase, so a refusal leaves the old table
            // whole. The message counts from 1: stop 0 is reported as 1.
            bool carries = std::any_of(l.edges.begin(), l.edges.end(), [&](const Edge &x) {
                return &x != &e && (x.a == e.b || x.b == e.b);
            });
            if (carries)
                return fail(fmt::format("track is attached at stop {}", *stop + 1));
        }
        std::erase_if(l.edges, [&](const Edge &e) { return piece_id_of(e.id) == piece; });
        // The views point into the edges' strings, so the edges must not change until the nodes
        // have been filtered.
        std::set<std::string_view> used;
        for (const Edge &e : l.edges) {
            used.insert(e.a);
            used.insert(e.b);
        }
        // A node named for this piece survives while remaining track ends there; this is what lets
        // a kept stop find its joint again below.
        std::erase_if(l.nodes, [&](const Node &n) {
            return starts_with_piece(n.id, piece, ':') && !used.contains(n.id);
        });
        std::erase_if(l.track_ends,
                      [&](const TrackEnd &te) { return starts_with_piece(te.node, piece, ':'); });
        l.tables.erase(existing(table_id));
    }

    // Taken after the old edges are gone, so that for an id without a number they do not push the
    // index up.
    const std::size_t index = source_index(l, piece);
    auto source = [&](std::string leg) {
        return PieceRef{index, place.part_no, std::move(leg), ""};
    };
    auto pit = [&](std::size_t k) { return fmt::format("{}:p{}", piece, k); };
    // Stop 0 lies at the placement heading and the others follow at equal steps, so later angles
    // may exceed 360.
    auto angle = [&](std::size_t k) { return place.heading + kStepDeg * static_cast<double>(k); };
    // A straight of the table from radius r_from at stop `from` to radius
    // r_to at stop `to`, on the table's layer and height.
    auto add_straight = [&](const std::string &id, std::string a, std::string b, double r_from,
                            std::size_t from, double r_to, std::size_t to, std::string leg) {
        Edge e = edge_from_geometry(id, std::move(a), std::move(b),
                                    Straight{on_circle(place.centre, r_from, angle(from)),
                                             on_circle(place.centre, r_to, angle(to))},
                                    source(std::move(leg)));
        e.layer = place.layer;
        e.height_a = e.height_b = place.z;
        l.edges.push_back(std::move(e));
    };

    // Every stop gets a pit node, with or without a ring track, because a bridge edge ends at
    // each.
    for (std::size_t k = 0; k < kStops; ++k)
        put_node(l, pit(k), on_circle(place.centre, ring->inner, angle(k)), place.z);

    Placed out;
    out.table = table_id;
    for (std::size_t k = 0; k < kStops; ++k) {
        // The opposite stop, which relies on an even count. With 48 stops, 5 gives 29 and 29 gives
        // 5, so each diameter is laid twice, once from either end.
        std::size_t j = k < kStops / 2 ? k + kStops / 2 : k - kStops / 2;
        std::string id = fmt::format("{}.bridge{}", piece, k);
        add_straight(id, pit(k), pit(j), ring->inner, k, ring->inner, j, fmt::format("bridge{}", k));
        // Position names count from 1 while edge and node ids count from 0. The id is copied here
        // and moved only afterwards.
        table.positions.push_back(TablePosition{std::to_string(k + 1), id, angle(k)});
        out.edges.push_back(std::move(id));
    }

    for (std::size_t s : stops) {
        std::string outer = fmt::format("{}:o{}", piece, s);
        // The old outer node is reused only if it outlived the clearing above; otherwise the node
        // is made under its standard name.
        if (auto kept = kept_outer.find(s); kept != kept_outer.end() && node_by_id(l, kept->second))
            outer = kept->second;
        put_node(l, outer, on_circle(place.centre, ring->outer, angle(s)), place.z);
        std::string id = ring_track_id(piece, s);
        add_straight(id, pit(s), outer, ring->inner, s, ring->outer, s, fmt::format("ring{}", s));
        out.edges.push_back(std::move(id));
        // Only edges of other pieces count, as the ring track just added ends here too. An outer
        // node without any is recorded as a track end.
        bool carried = std::any_of(l.edges.begin(), l.edges.end(), [&](const Edge &x) {
            return !starts_with_piece(x.id, piece, '.') && (x.a == outer || x.b == outer);
        });
        if (!carried)
            l.track_ends.push_back(TrackEnd{outer, false});
    }
    // New ends were appended at the back; sorting restores the order by node and leaves entries
    // for one node in sequence.
    std::stable_sort(l.track_ends.begin(), l.track_ends.end(),
                     [](const TrackEnd &x, const TrackEnd &y) { return x.node < y.node; });

    // The former default stays if a position still bears that name; a new table starts at "1".
    bool keeps = std::any_of(table.positions.begin(), table.positions.end(),
                             [&](const TablePosition &p) { return p.name == old_default; });
    table.default_position = keeps ? old_default : "1";
    // The outline follows the pit edge from angle 0, whatever the heading, and does not repeat its
    // first point.
    for (std::size_t i = 0; i < kOutlinePoints; ++i)
        table.outline.push_back(
            on_circle(place.centre, ring->inner,
                      static_cast<double>(i) * 360.0 / static_cast<double>(kOutlinePoints)));
    table.bridge_width_mm = ring->bridge_width;
    table.centre = place.centre;
    l.tables.push_back(std::move(table));
    return out;
}

// A failure from laying the ring is returned unchanged. On success the changed edges are the
// bridges first, then the ring tracks.
Result<EditOutcome> place_turntable(Layout &l, const tracklib::Library &lib,
                                    const PlaceTurntable &cmd) {
    CV_ASSIGN_OR_RETURN(Placed placed, place_ring(l, lib, cmd));
    EditOutcome out = EditOutcome::make("Place turntable " + cmd.part_no)
                          .with_key("ed-turntable", {{"part", IssueText{cmd.part_no}}});
    out.changed = std::move(placed.edges);
    return out;
}

} // namespace cv::edit::turntable
