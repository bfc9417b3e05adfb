#pragma once
// The palette's buildings view: the group chooser above, then the
// placeholder button, the kits by group, the special group and the own
// models button.

#include <optional>
#include <span>
#include <string>

#include <imgui.h>

namespace cv::gui {
class App;
}
namespace cv::tracklib {
struct Kit;
}

namespace cv::gui::buildings {

// One button per building category some kit file has, then "special";
// clicking the chosen one clears App::kit_group.
void group_chooser(App &app);
// The list for `words` (lower-cased; none in the palette's view): a click
// on a kit or on the placeholder button places it in the middle of the
// view and selects it.
void kit_list(App &app, std::span<const std::string> words);
// The kit's built-in preview as the renderer's texture under
// "kit-preview:<model>", decoded once; none without model, image or
// renderer, or when the image does not decode.
std::optional<ImTextureID> kit_preview(const tracklib::Kit &kit);

} // namespace cv::gui::buildings
