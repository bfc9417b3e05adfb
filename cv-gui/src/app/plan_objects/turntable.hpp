#pragma once
// Turntables on the plan: a click that selects a turntable's tracks and
// turns its bridge towards the click, and the ring-track queries of the
// turntable panel and the inspector. A turntable's piece id is that of
// its first position's edge, so a table without positions has no tracks:
// it is never hit and its ring queries answer none.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cv/layout/layout.hpp"

namespace cv::server {
class SimServer;
}

namespace cv::gui {
class Editor;
}

namespace cv::gui::turntable {

// Whether the click (mm) lay on a turntable (within 1.1 times its pit's
// radius); then its tracks are selected and, with a current simulator
// (`sim_server`, none without one), the bridge turns to the stop nearest
// the click's direction.
bool click(Editor &ed, server::SimServer *sim_server, Vec2 point);

// The table's piece id; none without positions.
std::optional<std::string> piece_of(const Table &table);

bool ring_track_exists(const Layout &l, const Table &table, std::size_t n);
// The numbers in [from, to] whose ring track exists, ascending.
std::vector<std::size_t> ring_tracks(const Layout &l, const Table &table, std::size_t from,
                                     std::size_t to);

struct RingConnection {
    std::size_t n = 0;
    std::string edge;  // the outside track
    bool at_b = false; // it touches the ring track's outer node with its end B
    bool operator==(const RingConnection &) const = default;
};
// The first edge of another piece at the outer node (B) of ring track n.
std::optional<RingConnection> ring_connection(const Layout &l, const Table &table,
                                              std::string_view piece, std::size_t n);

} // namespace cv::gui::turntable
