#pragma once
// The refusal of a command that works on the run of an edge it names.

#include <string>
#include <string_view>

#include <fmt/format.h>

#include "cv/layout/layout.hpp"

namespace cv::edit {

// "no run at e9: the plan has no edge e9" when the edge is missing; an edge
// that is there and in no run keeps the short text.
inline std::string no_run_text(const Layout &l, std::string_view edge) {
    if (!edge_by_id(l, edge))
        return fmt::format("no run at {}: the plan has no edge {}", edge, edge);
    return fmt::format("no run at {}", edge);
}

} // namespace cv::edit
