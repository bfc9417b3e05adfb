#pragma once
// The new-module window: the kind of module, its name and owner, the
// profiles of its two end plates, its sizes and board count, the warnings
// about sizes the modular standard advises against, and Create.

#include <string_view>

#include "app/modules/module_wizard.hpp"

namespace cv::gui {

class Editor;

// Every frame: shows the window while `ModulesState::module_wizard` is set. Create
// makes the module and closes it; Cancel or the close button drop it.
void module_wizard_window(Editor &ed);

// The window's content: edits the state in place and raises the flags.
void module_wizard_body(ModuleWizard &w, bool dark, bool &create, bool &cancel);

// The rows of the content, each editing the state it is given.
void module_wizard_kind_row(ModuleWizard &w);
void module_wizard_grid(ModuleWizard &w);
// Left (on) or right (off).
void module_wizard_direction_row(bool &left);
// "one per 1300 mm", with the automatic count beside it, else the count.
void module_wizard_segments_row(ModuleWizard &w);
// The two end plates' boxes side by side.
void module_wizard_plate_row(const ModuleWizard &w);
void module_wizard_buttons(bool &create, bool &cancel);

// An end plate's caption (`first`: plate A) above the inspector's diagram
// of its profile, 175 points wide.
void module_end_box(bool first, std::string_view profile);

} // namespace cv::gui
