#pragma once
// Parts' names in the user's language. The built-in catalogue names each
// part from its geometry, in English and in a few fixed forms ("Straight
// 188.3 mm", "Left turnout R437.5 24.3°", "Feeder curve R360 30°"); a name
// of one of those forms is read back into its numbers and worded anew in
// the current language, with its decimal sign.

#include <string>
#include <string_view>

namespace cv::gui {

// The part's name as the palette, the inspector and the parts list show
// it; a description of no known form (a pack's, a kit's, one's own) as
// written.
std::string part_name_text(std::string_view description);

} // namespace cv::gui
