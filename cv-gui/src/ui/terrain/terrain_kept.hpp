#pragma once
// What the terrain's painting and its Edit sub-tool keep between the frames
// of one UI context (`ui::Context::terrain`).

#include <chrono>
#include <cstddef>

#include "app/terrain/terrain_edit.hpp"
#include "app/terrain/terrain_inputs.hpp"

namespace cv::gui::ui {

// Where a painting of the terrain in steps (`paint_terrain_step`) goes on:
// the part under way and the iso-line or road it reached, as a step of the
// iso-lines or the roads ends once its time is spent.
struct TerrainSteps {
    enum class Part { iso, surfaces, roads, plants };
    Part part = Part::iso;
    std::size_t level = 0, segment = 0, road = 0;
    // What a step of the iso-lines or the roads takes, about: half the
    // frame's share for the kept layers' painting, so that another layer's
    // step fits beside it. A club plan's roads took 6-14 ms a step of 8.
    std::chrono::steady_clock::duration budget = std::chrono::microseconds(2000);
};

struct TerrainKept {
    // What the kept terrain layer was painted from.
    TerrainInputs inputs;
    // Where the kept layer's painting in steps stands.
    TerrainSteps steps;
    // The terrain shape under the pointer, for the Edit sub-tool's mark.
    terrain_edit::HoverPick hover;
};

} // namespace cv::gui::ui
