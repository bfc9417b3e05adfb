#pragma once
// The module inspector's decisions: which end plates it lists and in what
// order, how many tracks cross each, and the edit commands its rows, its
// standard section, its module menu and its heading buttons send. No ImGui
// here; the panels are ui/modules/module_ui.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cv/edit/command.hpp"
#include "cv/layout/layout.hpp"
#include "cv/layout/module.hpp"

namespace cv::gui {
class Editor;
}

namespace cv::gui::modules {

// Shorter names first; names of one length in byte order (A, B, A1, B2, A10).
bool plate_name_order(std::string_view a, std::string_view b);

// Per plate, in the given order: 0 for a joint, else how many of the
// layout's edges cross the plate from `a` to `b` (each edge once), as
// `modules::track_crossings` counts them. Edges whose extent misses the
// plate are passed over without sampling.
std::vector<std::size_t> plate_track_counts(const Layout &l, const std::vector<EndPlate> &plates);

// The module's standard is set, or one of its plates names a known profile.
bool has_standard(const Module &m);

// What the inspector lists of a module's plates this frame.
struct PlateListing {
    bool has_standard = false;
    std::vector<std::size_t> counts;      // per plate of the module
    std::vector<std::size_t> transitions; // plate indices, `plate_name_order`
    std::vector<std::size_t> joints;      // plate indices, `plate_name_order`
    // Without a standard and without plates of its own, the sides that no
    // track crosses are counted here and left out of `transitions`.
    std::size_t open_sides = 0;
};
PlateListing plate_listing(const Layout &l, const Module &m);

// The inspector's plate edits (profile, side, removal) as one
// `update_module`: a module without rail height takes the one of the first
// plate, in stored order, whose profile is a known one. None when nothing
// differs from `stored`.
std::optional<edit::EditCommand> plate_edit_command(const Module &stored, Module working);

// The standard section's edits: a new standard is a batch "Standard" of
// `update_module` (with the profile's rail height when the module had
// none) and, unless the plates are the builder's own, `find_plates`;
// owner or rail height alone are a single `update_module`. None when
// nothing differs.
std::optional<edit::EditCommand> norm_edit_command(const Module &stored, Module working);


// "New module": the board (named after it, else "Module {n}") becomes a
// new module whose plates are found.
edit::EditCommand make_module_command(const Layout &l, std::size_t board);
// "Board to module": the board joins module `id`, whose plates are found again.
edit::EditCommand assign_board_command(std::size_t board, std::string id);
// "Take this board out of the module": the board leaves, the module's plates
// are found again without it.
edit::EditCommand board_out_command(std::size_t board, std::string id);
// "Delete module": its track (unless kept) and what stands on it, its
// boards from the last index to the first, then the record.
edit::EditCommand delete_module_command(const Layout &l, std::string_view id, bool keep_track);

// One module turned by 90° about `module_centre`.
edit::EditCommand turn_module_command(const Layout &l, std::string_view id);
// A group turned by 90° about `modules_centre`, each module's plates then
// joined (`move_modules_command`): one step "Turn module".
edit::EditCommand turn_group_command(const Layout &l, const std::vector<std::string> &ids);

// The module as a file of its own, `<name>.cv-module.json` proposed: no
// undo step. "Module {name} exported", or the write's error, on the status
// line; an extraction that fails and a cancelled dialog say nothing.
void export_module(Editor &ed, std::string_view id);

} // namespace cv::gui::modules
