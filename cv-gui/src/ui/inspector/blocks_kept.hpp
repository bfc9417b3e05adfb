#pragma once
// What the inspector's blocks list keeps between the frames of one UI
// context (`ui::Context::blocks`).

#include "app/inspector/blocks_logic.hpp"

namespace cv::gui::ui {

struct BlocksKept {
    // The block lengths of the last layout revision that showed them.
    blocks::LengthCache lengths;
    // The blocks' anchors on the plan of the last revision that drew them.
    blocks::AnchorCache anchors;
};

} // namespace cv::gui::ui
