#pragma once
// The modules' state between frames: the selected modules and the
// new-module wizard. `App` derives from it.

#include <optional>
#include <set>
#include <string>

#include "app/modules/module_wizard.hpp"

namespace cv::gui {

struct ModulesState {
    std::set<std::string> selected_modules;
    // The new-module wizard's values while its window is open.
    std::optional<ModuleWizard> module_wizard;

    // What opening another plan drops: the selected modules.
    void forget_plan();
    // Esc drops nothing of the modules.
    void cancel() {}
    bool operator==(const ModulesState &) const = default;
};

} // namespace cv::gui
