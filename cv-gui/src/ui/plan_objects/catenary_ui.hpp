#pragma once
// The catenary settings' list of mast models.

#include <optional>
#include <span>

#include "app/inspector/plan_props.hpp"

namespace cv::gui::catenary_ui {

// The entries of the open "Masts' model" box: "Drawn" (none: the plan
// draws its own masts), then `models` in their order by name, the current
// one selected. A choice is stored in `model`; true when one was made.
bool mast_model_items(std::optional<KitRef> &model, std::span<const plan_props::MastEntry> models);

} // namespace cv::gui::catenary_ui
