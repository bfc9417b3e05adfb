#pragma once
// A turntable's or transfer table's track and the stops the panel offers.

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "cv/layout/layout.hpp"

namespace cv::gui::tables {

// "<piece>.ring<n>" for the piece of the first stop's edge; none for a
// table without stops.
std::optional<std::string> ring_track_of(const Table &t, std::size_t n);
// Every stop's edge and every edge of the first stop's piece, sorted;
// empty for a table without stops.
std::set<std::string> table_edges(const Layout &l, const Table &t);
// The first table one of whose stops lies on the piece of `edge`, as an
// index into the layout's tables.
std::optional<std::size_t> table_of_piece(const Layout &l, std::string_view edge);
// The stops k, ascending, whose ring track the plan has.
std::vector<std::size_t> ring_stops_present(const Layout &l, const Table &t);
// The ring list after a click on stop k: k taken out when present, else
// appended.
std::vector<std::uint64_t> toggled_stops(const std::vector<std::size_t> &present, std::size_t k);

// Where "⟲", "⟳" and "180°" lead from the stop named `current` (from stop
// 0 when no stop has that name); `n` > 0 stops.
enum class Turn { Back, On, Half };
std::size_t turn_target(const Table &t, const std::string &current, Turn turn);

// The speed a table runs at: its own, else 6 °/s turning, 15 mm/s moving.
double table_speed(const Table &t);

} // namespace cv::gui::tables
