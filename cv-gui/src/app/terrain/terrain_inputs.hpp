#pragma once
// What the plan's terrain layer is drawn from, kept so that a frame can
// tell whether any of it changed since the layer was painted: the terrain
// record (the brush stroke's while one runs), the ground picture, the
// tool, the rock faces beside cliff portals, the trees and the poles. An
// edit of the track alone moves the layout's revision but leaves these as
// they were, unless it moves a tree or a pole; where it moves the ground,
// the layer shows the old ground until the new picture is there.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "app/terrain/plan_caches.hpp"
#include "cv/layout/terrain/terrain.hpp"

namespace cv {
struct Layout;
}

namespace cv::gui {

class Editor;

class TerrainInputs {
  public:
    // The serial of the inputs as they stand in `ed` (which the caller has
    // found to draw a terrain), with `picture` this frame's ground picture:
    // the same as the last call's when nothing the layer reads changed.
    // Compares the terrain, trees and poles by value only when the layout's
    // revision or the brush step moved.
    std::uint64_t refresh(Editor &ed, const GroundPicture *picture);
    std::uint64_t serial() const { return serial_; }

  private:
    const Layout *layout_ = nullptr;
    std::uint64_t revision_ = 0, stroke_ = 0;
    bool seen_ = false;
    // The terrain drawn at `serial_`; none while a brush stroke runs.
    std::optional<Terrain> terrain_;
    std::vector<Wall> wing_walls_;
    std::vector<TreeDot> trees_;
    std::vector<PolePlacement> poles_;
    std::size_t picture_builds_ = 0;
    std::size_t scenes_taken_ = 0;
    bool picture_ = false, tool_on_ = false, stroking_ = false;
    std::uint64_t serial_ = 0;
};

} // namespace cv::gui
