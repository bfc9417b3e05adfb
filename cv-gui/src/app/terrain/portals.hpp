#pragma once
// The settings of tunnel portals as the editor changes them: each setter
// is one `set_terrain` step, and records left saying nothing (no shift,
// nothing set) are dropped before it is applied.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cv/layout/terrain/portals.hpp"
#include "cv/layout/terrain/terrain.hpp"

namespace cv::gui {
class Editor;
struct TerrainCaches;
struct TerrainState;
}

namespace cv::gui {

// A portal being dragged along its track on the plan: where it would stand
// with no shift, the unit direction out of the tunnel and the shift the
// drag has reached (mm, on half millimetres). The layout changes only at
// the release.
struct PortalDrag {
    std::string node;
    Vec2 anchor;
    Vec2 direction;
    double shift_mm = 0;
    bool operator==(const PortalDrag &) const = default;
};

// The tunnel mouth of the cached placements at the plan point: within
// max(pick_mm, 4) in front of or behind its face and half its width plus
// 6 mm plus `pick_mm` beside its centre; the nearest face wins, the earlier
// on a tie. None when nothing is cached.
std::optional<std::string> portal_at(const TerrainCaches &tc, Vec2 p, double pick_mm);

struct CanvasInput;

namespace ground {

// Picks, drags along its track and selects a tunnel portal with the
// Select tool; true when it took the pointer this frame.
bool portal_drag(TerrainState &ts, Editor &ed, const CanvasInput &in);
// Where the portal is drawn: the drag's position while it is dragged.
Vec2 portal_drawn_at(const TerrainState &ts, const PortalPlacement &p);

} // namespace ground

} // namespace cv::gui

namespace cv::gui::portals {

// The node's record, appended with every default first when missing.
Portal &find_or_add(std::vector<Portal> &portals, std::string_view node);
// A record with no shift and nothing set.
bool says_nothing(const Portal &p);

// `width_mm` / `height_mm` unset when within 1e-6 of the default.
void set_width(Editor &ed, std::string_view node, double width_mm, double default_mm);
void set_height(Editor &ed, std::string_view node, double height_mm, double default_mm);
void set_style(Editor &ed, std::string_view node, std::optional<WallStyle> style);
void set_cliff(Editor &ed, std::string_view node, bool on, double cliff_mm);
// Rounded to whole millimetres, halves away from zero.
void set_cliff_mm(Editor &ed, std::string_view node, double cliff_mm);
// The double-track partner this portal covers, none to split them.
void set_with(Editor &ed, std::string_view node, std::optional<std::string> with);
// The portal's shift; a partner it covers moves by the same distance, on
// half millimetres. Nothing when the node has no portal now.
void set_shift(Editor &ed, std::string_view node, double shift_mm);

// The portal beside `p` that it could join as a double-track portal: no
// partner on either, headings within 20°, more than 20 and less than
// 150 mm beside it and less than 80 mm along it (mm at 1:87, times
// `k` = 87 / scale); the nearest beside it, the first on a tie.
// Every portal takes `style` as the terrain's common masonry; records left
// saying nothing go. One step.
void style_all(Editor &ed, WallStyle style);
// The node's own record removed, so the portal follows the common settings.
void reset(Editor &ed, std::string_view node);

// The masonry list of the panel: "As every portal (<common>)" (no style of
// its own) and the five styles, each with its translated text.
struct StyleItem {
    std::optional<WallStyle> style;
    std::string text;
};
std::vector<StyleItem> style_items(std::optional<WallStyle> common);

std::optional<std::string> find_partner(std::span<const PortalPlacement> placements,
                                        const PortalPlacement &p, double k);

} // namespace cv::gui::portals
