#pragma once
// Modules selected together: the group beside the selected board, how a
// module leaves it, the centres a group turns about, the edit command that
// moves or turns modules and joins their plates to their new neighbours',
// and where a dragged group snaps. Plan millimetres and degrees.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cv/edit/command.hpp"
#include "cv/edit/modules.hpp"
#include "cv/layout/vec.hpp"

namespace cv::gui {

class Editor;

// With a board of a known module selected: that module, then each other id
// of `ModulesState::selected_modules` (in set order) that still names a module; ids
// of deleted modules are skipped, not removed. Otherwise empty.
std::vector<std::string> selected_module_group(const Editor &ed);

// The module leaves the group. When it is the selected board's own module
// and others remain, the next one becomes the selected module: the first
// of its boards is selected. A group of one is left as it is.
void drop_from_module_group(Editor &ed, std::string_view id);

// A turn by `rot_deg` about `about`, then the shift (mm).
struct ModuleMove {
    double dx = 0, dy = 0, rot_deg = 0;
    Vec2 about{};
    bool operator==(const ModuleMove &) const = default;
};

// A batch named `label`: `move_modules` of all the ids, then `join_plates`
// for each id in the given order.
edit::EditCommand move_modules_command(const std::vector<std::string> &ids, const ModuleMove &move,
                                       std::string label);

// The middle of the bounding box of the outlines of the modules' boards;
// (0, 0) without any outline point. A group turns about it.
Vec2 modules_centre(const Layout &l, const std::vector<std::string> &ids);
Vec2 modules_centre(const Editor &ed, const std::vector<std::string> &ids);
// The mean of every outline corner of the module's boards; (0, 0) for none.
// One module turns about it.
Vec2 module_centre(const Layout &l, std::string_view id);
Vec2 module_centre(const Editor &ed, std::string_view id);

// A shift by `drag` as a module move.
ModuleMove shift_move(Vec2 drag);
// The snap as a module move (its turn, then its shift).
ModuleMove snap_move(const edit::modules::ModuleSnap &snap);
// The point moved as `move` moves the plan.
Vec2 moved_point(const ModuleMove &move, Vec2 p);

// Shift+click on a board of module `id` while a module board is selected:
// the module joins the group, or leaves it when it is in. False when the
// selection is no module board, which leaves the click to select.
bool toggle_in_module_group(Editor &ed, std::string_view id);

} // namespace cv::gui

namespace cv::gui::modules {

// The snap of a group dragged by `drag` (mm): per module in order, a plate
// put face to face on a plate outside the group, else a board side laid
// against one, within 40 screen points; the move whose module centre lands
// nearest to where the drag alone puts it wins, the earlier on a tie.
std::optional<edit::modules::ModuleSnap>
snap_group(const Editor &ed, const std::vector<std::string> &group, Vec2 drag);

} // namespace cv::gui::modules
