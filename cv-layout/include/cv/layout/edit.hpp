#pragma once
// Editing primitives that keep nodes, track ends and turnouts consistent
// after track has been moved or cut, and that rewrite turnout positions.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cv/base/result.hpp"
#include "cv/layout/layout.hpp"

namespace cv {

// Makes node `removed` part of node `kept` (moved to `pos` when given):
// edges and turnouts follow, track ends at both go, missing toes at `kept`
// are inferred and edge heights at `kept` follow its z. Fails, leaving the
// layout unchanged, when `kept` names no node.
Status merge_nodes(Layout &l, std::string_view kept, std::string_view removed,
                   std::optional<Vec3> pos = {});

// Drops nodes that no edge uses (with the turnouts standing on them) and
// rebuilds the track ends from the open ends of the graph, sorted by node id.
void tidy_nodes(Layout &l);
// `tidy_nodes` of a layout that was tidy (as `tidy_nodes` leaves it, or so
// but for the order of its track ends) but for the nodes `touched`, at which edges' ends, turnouts or node records were
// changed since: the same result, with work that follows those nodes
// rather than hashing every edge end. A move of a piece or two is tidied
// after every step of a drag on a plan of ten thousand pieces.
void tidy_nodes_at(Layout &l, const std::vector<std::string> &touched);

// In each listed turnout that has both positions, exchanges the legs they set.
void swap_position_legs(Layout &l, const std::vector<std::string> &turnout_ids,
                        std::string_view name1, std::string_view name2);

// Exchanges red and green of port `port` in every position of the turnout.
void flip_turnout_port(Layout &l, std::string_view turnout_id, std::size_t port);

} // namespace cv
