#pragma once
// The palette's buildings view: the group chooser above, then the
// placeholder button, the kits by group, the special group and the own
// models button.

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include <imgui.h>

namespace cv::gui {
class Editor;
struct PaletteState;
}
namespace cv::tracklib {
struct Kit;
}

namespace cv::gui::buildings {

// One button per building category some kit file has, then "special";
// clicking the chosen one clears the palette's `kit_group`.
void group_chooser(PaletteState &palette);
// A kit by (maker, part number); none: the placeholder building.
using KitKey = std::optional<std::pair<std::string, std::string>>;
// The list for `words` (lower-cased; none in the palette's view): a click
// on a kit or on the placeholder button places it (`place`: in the middle
// of the view, selected); the own models button (`own_models`) ends it.
void kit_list(Editor &ed, std::span<const std::string> words,
              const std::function<void(const KitKey &)> &place,
              const std::function<void()> &own_models);
// The kit's built-in preview as the renderer's texture under
// "kit-preview:<model>", decoded once; none without model, image or
// renderer, or when the image does not decode.
std::optional<ImTextureID> kit_preview(const tracklib::Kit &kit);

} // namespace cv::gui::buildings
