#pragma once
// Substructure helpers private to the library; the results and their
// computation are public (cv/edit/substructure.hpp).

#include <string>
#include <string_view>

#include "cv/edit/substructure.hpp"

namespace cv::edit {

// Whether the edge is raised or graded track that needs roadbed: its rail
// lies more than 0.5 mm above the board top under it at some sample (every
// 50 mm and at the far end; the top is 0 off the boards), or it has any
// slope. Bridges carry themselves and are never raised.
bool edge_above_boards(const Layout &l, const Edge &e);

namespace csv {
// Quoted (inner quotes doubled) when it holds ';', '"', CR or LF; else as is.
std::string cell(std::string_view text);
} // namespace csv

} // namespace cv::edit
