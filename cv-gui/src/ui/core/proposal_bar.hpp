#pragma once
// The bar over the plan while a remote client's proposal waits.

namespace cv::gui {
class App;
}

namespace cv::gui::ui {

// The proposal's text and its Accept and Reject buttons; nothing without
// a proposal.
void proposal_bar(App &ed);

} // namespace cv::gui::ui
