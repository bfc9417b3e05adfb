#pragma once
// "Propose the rest" and the box of the open proposal: one tick per
// proposed item, "Apply {} ticked", and rows that select what they name.

#include <optional>

#include "app/canvas/selection.hpp"

namespace cv::gui {
class Editor;
struct ProposalState;
} // namespace cv::gui

namespace cv::gui::panels {

// "Propose the rest", and "Close" while a proposal is open.
void propose_row(Editor &ed);

// What a frame of the box asks for: the ticked items applied, or a new
// selection.
struct ProposalBoxResult {
    bool apply = false;
    std::optional<Selection> select;
};
// The open proposal; its ticks change in place.
ProposalBoxResult proposal_box(Editor &ed, ProposalState &state);

// The propose row, the box while a proposal is open, then the box's
// selection and apply step.
void proposal_section(Editor &ed);

} // namespace cv::gui::panels
