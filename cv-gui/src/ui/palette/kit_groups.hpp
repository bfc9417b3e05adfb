#pragma once
// The buildings panel's row of kit group buttons, and the "special"
// group's heading with the cable-car card at the head of its kit list.

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace cv::gui {
class Editor;
}

namespace cv::gui::kit_groups {

// The groups offered: `groups` in their order, then "special".
std::vector<std::string> offered(std::span<const std::string> groups);
// The choice after a click on `name`'s button: none when it was chosen.
std::optional<std::string> after_click(const std::optional<std::string> &choice,
                                       const std::string &name);
// Whether the special heading shows: with no choice or "special", and
// every search word (ready to compare) in the lower-cased cable car title.
bool special_shown(const std::optional<std::string> &choice, std::span<const std::string> words);

// One selectable button per offered group, labelled "kit-group-<name>",
// flowing in the caller's layout; a click changes `choice`.
void buttons(std::span<const std::string> groups, std::optional<std::string> &choice);
// The special group's heading and the cable-car card, when shown.
void special_heading(Editor &ed, const std::optional<std::string> &choice,
                     std::span<const std::string> words);

} // namespace cv::gui::kit_groups
