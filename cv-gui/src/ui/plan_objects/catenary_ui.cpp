/*
 * Shows the mast models as selectable rows and writes a clicked one back to `model`, where an
 * empty optional stands for the first row.
 */
#include "ui/plan_objects/catenary_ui.hpp"

#include <string>

#include "cv/i18n/lookup.hpp"
#include "ui/widgets/widgets.hpp"

namespace cv::gui::catenary_ui {

bool mast_model_items(std::optional<KitRef> &model, std::span<const plan_props::MastEntry> models) {
    bool chosen = false;
    if (ui::selectable(i18n::tr("props-catenary-mast-drawn"), "props-catenary-mast-drawn",
                       !model)) {
        model.reset();
        chosen = true;
    }
    // Keys use the position in the list, so entries with equal texts remain separate widgets.
    for (std::size_t i = 0; i < models.size(); ++i)
        if (ui::selectable(models[i].text, "props-catenary-mast-" + std::to_string(i),
                           model == models[i].kit)) {
            model = models[i].kit;
            chosen = true;
        }
    return chosen;
}

} // namespace cv::gui::catenary_ui
