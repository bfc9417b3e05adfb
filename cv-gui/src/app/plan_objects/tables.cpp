/*
 * Answers questions about a table's stops and ring track without changing the layout. The table's
 * piece is read from its first stop's edge, and ring track ids are built from that piece and the
 * stop number. The stops whose ring track exists form the list that `toggled_stops` turns into the
 * next one.
 */
#include "app/plan_objects/tables.hpp"

#include <algorithm>

#include "cv/edit/routines.hpp"
#include "cv/layout/track.hpp"

namespace cv::gui::tables {

std::optional<std::string> ring_track_of(const Table &t, std::size_t n) {
    if (t.positions.empty())
        return std::nullopt;
    return edit::turntable::ring_track_id(piece_id_of(t.positions.front().edge), n);
}

std::set<std::string> table_edges(const Layout &l, const Table &t) {
    std::set<std::string> out;
    if (t.positions.empty())
        return out;
    // Added one by one because a stop's edge need not belong to the first stop's piece.
    for (const TablePosition &p : t.positions)
        out.insert(p.edge);
    const std::string_view piece = piece_id_of(t.positions.front().edge);
    for (const Edge &e : l.edges)
        if (piece_id_of(e.id) == piece)
            out.insert(e.id);
    return out;
}

// Compares the pieces of all stops, not just the first one's.
std::optional<std::size_t> table_of_piece(const Layout &l, std::string_view edge) {
    const std::string_view piece = piece_id_of(edge);
    for (std::size_t i = 0; i < l.tables.size(); ++i)
        for (const TablePosition &p : l.tables[i].positions)
            if (piece_id_of(p.edge) == piece)
                return i;
    return std::nullopt;
}

std::vector<std::size_t> ring_stops_present(const Layout &l, const Table &t) {
    std::vector<std::size_t> out;
    for (std::size_t k = 0; k < t.positions.size(); ++k)
        if (auto id = ring_track_of(t, k); id && edge_by_id(l, *id))
            out.push_back(k);
    return out;
}

std::vector<std::uint64_t> toggled_stops(const std::vector<std::size_t> &present, std::size_t k) {
    std::vector<std::uint64_t> out;
    // With 0, 2, 5 present, stop 2 gives 0, 5 and stop 3 gives 0, 2, 5, 3: an added stop goes
    // last, unsorted.
    for (std::size_t s : present)
        if (s != k)
            out.push_back(s);
    if (std::find(present.begin(), present.end(), k) == present.end())
        out.push_back(k);
    return out;
}

std::size_t turn_target(const Table &t, const std::string &current, Turn turn) {
    const std::size_t n = t.positions.size();
    if (n == 0)
        return 0;
    std::size_t c = 0;
    for (std::size_t i = 0; i < n; ++i)
        if (t.positions[i].name == current) {
            c = i;
            break;
        }
    switch (turn) {
    case Turn::Back:
        // Adding n first keeps the unsigned value from wrapping below zero: from stop 0 of 8 this
        // gives 7.
        return (c + n - 1) % n;
    case Turn::On:
        return (c + 1) % n;
    case Turn::Half:
        break;
    }
    // An odd count rounds the half down: from stop 5 of 7 it leads to (5 + 3) % 7 = 1.
    return (c + n / 2) % n;
}

double table_speed(const Table &t) {
    return t.speed.value_or(t.kind == TableKind::turn ? 6.0 : 15.0);
}

} // namespace cv::gui::tables
