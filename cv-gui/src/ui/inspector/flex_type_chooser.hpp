#pragma once
// The flex-type button that the Flex tool's options, the inspector's flex
// rows and the piece details share, and the menu it opens.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app/canvas/track/flex_card.hpp"

namespace cv::tracklib {
class Library;
}

namespace cv::gui::panels {

// A button "{type} ⏷" that opens the flex-type menu: a submenu inside a
// menu, a popup elsewhere. The user's pick overwrites `choice` (none: any
// length) and the call returns true in that frame. `systems` are the
// plan's track systems; `key` names the button in the probe and prefixes
// its rows.
bool flex_type_chooser(const tracklib::Library &lib, std::optional<FlexCard> &choice,
                       std::span<const std::string> systems, std::string_view key);

// The menu's content while the caller's menu is open: "any length (one
// piece)", then the flex types of the offered systems (one submenu per
// system when there are several). Returns true when a row was clicked.
bool flex_type_menu(const tracklib::Library &lib, std::optional<FlexCard> &choice,
                    std::span<const std::string> systems, std::string_view key);

} // namespace cv::gui::panels
