#pragma once
// Substructure under track that does not lie on the baseboard.

#include "cv/layout/layout.hpp"

namespace cv::edit {

// Whether the edge is raised or graded track that needs roadbed: its rail
// lies more than 0.5 mm above the board top under it at some sample (every
// 50 mm and at the far end; the top is 0 off the boards), or it has any
// slope. Bridges carry themselves and are never raised.
bool edge_above_boards(const Layout &l, const Edge &e);

} // namespace cv::edit
