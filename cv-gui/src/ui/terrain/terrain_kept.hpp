#pragma once
// What the terrain's painting and its Edit sub-tool keep between the frames
// of one UI context (`ui::Context::terrain`).

#include "app/terrain/terrain_edit.hpp"
#include "app/terrain/terrain_inputs.hpp"

namespace cv::gui::ui {

struct TerrainKept {
    // What the kept terrain layer was painted from.
    TerrainInputs inputs;
    // The terrain shape under the pointer, for the Edit sub-tool's mark.
    terrain_edit::HoverPick hover;
};

} // namespace cv::gui::ui
