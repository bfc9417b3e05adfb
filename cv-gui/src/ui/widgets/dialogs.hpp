#pragma once
// Bodies of small dialogs and menus that the side panels, the inspector
// and the canvas open: the information dialog, the track-class row and the
// bridge-kit menu. The two that edit give back the command for the caller
// to apply as one undo step.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "cv/edit/command.hpp"
#include "cv/layout/scenery.hpp"
#include "cv/layout/track.hpp"

namespace cv::gui::ui {

// The body of an information dialog, 440 wide: the title in semibold, the
// message, an OK button. True when done (OK or Escape).
bool info_dialog_body(std::string_view title, std::string_view message);

// Six selectable buttons, main to tram, the current class selected. A
// click gives `set_track_class` of `edges` to the clicked class, also when
// it is the current one.
std::optional<edit::EditCommand> track_class_buttons(std::optional<TrackClass> current,
                                                     std::span<const std::string> edges);

// One entry per bridge or ramp kit of the library, "{maker} {part number}
// {name}", the bridge's kit (maker and part number) selected. A click on
// another kit gives `place_bridge` of the bridge with that kit; the current
// kit gives nothing.
std::optional<edit::EditCommand> bridge_kit_menu(const Bridge &bridge);

} // namespace cv::gui::ui
