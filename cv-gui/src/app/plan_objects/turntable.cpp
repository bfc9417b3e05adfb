/*
 * Looks up a turntable's ring tracks and the edges joined to them, and handles a click on a
 * turntable in the plan. The click finds the table under the point, picks the stop nearest in
 * angle, selects the table's track and then, if a matching simulation is running, sends its table
 * to that stop.
 */
#include "app/plan_objects/turntable.hpp"

#include <cmath>
#include <numbers>

#include "app/core/editor.hpp"
#include "cv/edit/routines.hpp"
#include "cv/server/core_sim.hpp"
#include "cv/server/sim_server.hpp"

namespace cv::gui::turntable {

namespace {

// The difference of two headings brought into (-180, 180].
double heading_difference(double a, double b) {
    // `fmod` keeps the sign and stays within one turn, so a single correction is enough: 350 - 10
    // = 340 becomes -20, and -180 becomes 180.
    double d = std::fmod(a - b, 360.0);
    if (d <= -180.0)
        d += 360.0;
    else if (d > 180.0)
        d -= 360.0;
    return d;
}

} // namespace

std::optional<std::string> piece_of(const Table &table) {
    if (table.positions.empty())
        return std::nullopt;
    return std::string(piece_id_of(table.positions.front().edge));
}

bool ring_track_exists(const Layout &l, const Table &table, std::size_t n) {
    std::optional<std::string> piece = piece_of(table);
    return piece && edge_by_id(l, edit::turntable::ring_track_id(*piece, n)) != nullptr;
}

std::vector<std::size_t> ring_tracks(const Layout &l, const Table &table, std::size_t from,
                                     std::size_t to) {
    std::vector<std::size_t> out;
    if (!piece_of(table))
        return out;
    // Both ends are included; `from` above `to` gives an empty list.
    for (std::size_t n = from; n <= to; ++n) {
        if (ring_track_exists(l, table, n))
            out.push_back(n);
        if (n == to) // `to` may be the largest number there is
            break;
    }
    return out;
}

std::optional<RingConnection> ring_connection(const Layout &l, const Table &table,
                                              std::string_view piece, std::size_t n) {
    if (!piece_of(table))
        return std::nullopt;
    const Edge *ring = edge_by_id(l, edit::turntable::ring_track_id(piece, n));
    if (!ring)
        return std::nullopt;
    for (const Edge &e : l.edges) {
        // Edges of the piece itself are no connection; the ring track would otherwise match its
        // own `b` end.
        if (piece_id_of(e.id) == piece)
            continue;
        if (e.b == ring->b)
            return RingConnection{n, e.id, true};
        if (e.a == ring->b)
            return RingConnection{n, e.id, false};
    }
    return std::nullopt;
}

bool click(Editor &ed, server::SimServer *sim_server, Vec2 point) {
    const Layout &l = ed.layout();
    std::optional<std::size_t> hit;
    for (std::size_t i = 0; i < l.tables.size() && !hit; ++i) {
        const Table &t = l.tables[i];
        // The code below reads the centre, the first outline point and the first stop without
        // checking again, so a table lacking one of them cannot be hit.
        if (t.kind != TableKind::turn || !t.centre || t.outline.empty() || t.positions.empty())
            continue;
        // The first outline point sets the radius, and a tenth more still counts: with 100 mm,
        // clicks up to 110 mm from the centre hit.
        const double radius = Vec2::distance(t.outline.front(), *t.centre);
        if (Vec2::distance(point, *t.centre) <= 1.1 * radius)
            hit = i;
    }
    if (!hit)
        return false;
    const std::size_t index = *hit;
    const Table &t = l.tables[index];

    const Vec2 rel = point - *t.centre;
    const double direction = std::atan2(rel.y, rel.x) * 180.0 / std::numbers::pi;
    std::optional<std::size_t> stop;
    double best = 0;
    for (std::size_t k = 0; k < t.positions.size(); ++k) {
        // Stops without an angle cannot be chosen. If none has one, the click still selects the
        // table but moves nothing.
        if (!t.positions[k].angle_deg)
            continue;
        // Compared across the 0/360 seam: a click at -175 is 10 degrees from a stop at 175, not
        // 350. On a tie the lower stop stays.
        const double d = std::abs(heading_difference(direction, *t.positions[k].angle_deg));
        if (!stop || d < best) {
            stop = k;
            best = d;
        }
    }

    std::set<std::string> tracks;
    for (const TablePosition &p : t.positions)
        tracks.insert(p.edge);
    const std::string piece(piece_id_of(t.positions.front().edge));
    for (const Edge &e : l.edges)
        if (piece_id_of(e.id) == piece)
            tracks.insert(e.id);
    CanvasState &canvas = ed.canvas_state();
    canvas.selected_edges = std::move(tracks);
    canvas.selection = Selection{};

    // The index comes from the layout, so the move is sent only when the simulation is not stale
    // and has the same number of tables. The click counts as handled either way.
    if (stop && !ed.core_state().sim_stale && sim_server) {
        if (auto *core = dynamic_cast<server::CoreSim *>(sim_server->sim.get());
            core && core->core().tables.size() == l.tables.size())
            core->core().move_table(index, *stop);
    }
    return true;
}

} // namespace cv::gui::turntable
