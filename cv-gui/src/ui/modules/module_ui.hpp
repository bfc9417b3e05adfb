#pragma once
// The module inspector shown for a board of a module: name, board, end
// plates with their profile and side, joints, the "Standard and exchange"
// section, the heading's buttons and the module menu; the row that makes a
// plain board a module; the end-plate diagram and the profile tooltips.
// Decisions and commands are app/modules/module_inspect; every change goes through
// `App::apply`.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/modules/module_inspect.hpp"
#include "cv/edit/plate_profiles.hpp"
#include "cv/layout/module.hpp"

namespace cv::gui {
class App;
class Editor;
}

namespace cv::gui::modules {

// The panel for board `board`; nothing when the index is outside the
// boards or the board's module is not in the layout.
void module_inspector(App &ed, std::size_t board);

// The rows of the transitions grid and of the joints grid. Profile, side
// and removal edit `working` (a copy of `module`); `hovered` takes the name
// of the plate under the pointer (lit on the plan through
// `canvas::set_highlighted_plate`), `remove` the plate whose button was hit.
void plate_rows(const Module &module, Module &working, const PlateListing &listing, bool &changed,
                std::optional<std::size_t> &remove, std::optional<std::string> &hovered);
void joint_rows(const Module &module, Module &working, const PlateListing &listing, bool &changed,
                std::optional<std::string> &hovered);

// A plate's profile (a list, or the builder's own name typed) and its
// embankment side, edited in place; `changed` set by every choice.
void plate_profile_field(const Module &module, EndPlate &plate, std::size_t index, bool forced_own,
                         bool &changed);
void plate_side_field(const Module &module, EndPlate &plate, std::size_t index, bool &changed);
// The end-plate choice of the module wizard: the known profiles, then "no
// standard" (an empty name).
void profile_list(std::string &chosen);
// Tooltips of a profile entry and of the no-standard entry.
void profile_tooltip(const edit::modules::PlateProfile &profile);
void own_profile_tooltip();

// "Standard and exchange": owner, standard, rail height, design rules and
// the export button.
void module_norm_section(App &ed, const Module &module);
void module_norm_rows(const Module &module, Module &working, bool &changed);

// Under a board of no module: "Make a module" and, when the plan has
// modules, "Add to module…".
void make_module_row(App &ed, std::size_t board);
// The delete menu's entries; `deleted` when the module or the board went.
void module_menu(bool &deleted, App &ed, const Module &module, std::size_t board_count,
                 std::size_t board);
// The heading's delete menu, copy and turn buttons, laid from the right
// end of the row.
void module_actions(App &ed, const Module &module, bool &deleted, std::size_t board_count,
                    std::size_t board);
// The group heading's turn button.
void module_group_turn(Editor &ed, const std::vector<std::string> &ids);

// The plate seen from the front, `width` points wide.
void plate_diagram(std::string_view profile, float width);

} // namespace cv::gui::modules
