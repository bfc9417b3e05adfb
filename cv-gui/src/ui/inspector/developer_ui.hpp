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
void developer_panel(App &ed);
// "Gaps to confirm (<n>)": nothing at all without candidates and closures.
void gaps_section(App &ed);
// The section's body; a row's button acts after the rows are drawn.
void gaps_list(App &ed, std::size_t closures, const std::vector<NearGap> &gaps);

// "Running through a turnout set against the train:" and its combo box;
// a new choice is one `set_settings` step.
void layout_settings_section(App &ed);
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
// The kit's number field between `lo` and `hi` whose change is one edit
// per gesture: the value dragged to stays in the toolkit's memory while
// the pointer holds the field and comes back when it lets go (also after a
// typed value).
std::optional<double> drag_number(std::string_view key, double value, double lo, double hi,
                                  std::string_view suffix = {});

// "Switches", the address and "green" of a point sensor's action: one
// `set_contact_action` per change; address 0 is no action.
void contact_action_row(App &ed, const PointSensor &sensor);
// "Recompute from gaps" and "Delete section".
void section_buttons_row(App &ed);
// "address" of a section (`set_section_address`) or a point sensor (the
// core's direct edit); 0 is none.
void sensor_address_row(App &ed, std::string_view id, std::optional<std::uint16_t> address);

// One clickable line per layout issue, in its severity's colour.
void check_list(App &ed);

} // namespace cv::gui::panels
