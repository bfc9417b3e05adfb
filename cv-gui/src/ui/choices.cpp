/*
 * Both public choices hand their prefix and kind array to one shared loop, so `index` is a
 * position in kForestKinds or kWallKinds.
 */
#include "ui/choices.hpp"

#include <span>
#include <string>

#include "cv/i18n/lookup.hpp"
#include "ui/widgets.hpp"

namespace cv::gui::ui {

namespace {

bool kind_choice(std::string_view prefix, std::span<const std::string_view> kinds, int &index) {
    bool changed = false;
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        const std::string key = std::string(prefix) + std::string(kinds[i]);
        // `selectable` comes first, so the current entry is drawn too, but clicking it again
        // reports no change.
        if (selectable(i18n::tr(key), key, static_cast<int>(i) == index) &&
            index != static_cast<int>(i)) {
            index = static_cast<int>(i);
            changed = true;
        }
    }
    return changed;
}

} // namespace

bool forest_kind_choice(int &index) {
    return kind_choice("forest-", kForestKinds, index);
}
bool wall_kind_choice(int &index) {
    return kind_choice("wall-", kWallKinds, index);
}

} // namespace cv::gui::ui
