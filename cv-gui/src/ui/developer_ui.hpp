#pragma once
// The developer panel under the inspector: its sections in their order.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cv/layout/control.hpp"
#include "cv/layout/join.hpp"

namespace cv::gui {
class App;
}

namespace cv::gui::panels {

// The host of the developer sections; drawn while developer mode is on.
void developer_panel(App &app);
// "Gaps to confirm (<n>)": nothing at all without candidates and closures.
void gaps_section(App &app);
// The section's body; a row's button acts after the rows are drawn.
void gaps_list(App &app, std::size_t closures, const std::vector<NearGap> &gaps);

// "Running through a turnout set against the train:" and its combo box;
// a new choice is one `set_settings` step.
void layout_settings_section(App &app);
// The combo box's three entries (merge is shown, never offered); the
// entry picked this frame, if any.
std::optional<std::optional<Trailing>> trailing_choices(std::optional<Trailing> current);
// The search field on top of a picking list, its text kept per `name`
// while the editor runs; it takes the keyboard while the list is open.
struct PickerInput {
    std::vector<std::string> terms; // lower case
    bool enter = false;             // Enter pressed in the field this frame
};
PickerInput picker(std::string_view name);
// One clickable line per layout issue, in its severity's colour.
void check_list(App &app);

} // namespace cv::gui::panels
