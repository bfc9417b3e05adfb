#pragma once
// The parts palette's state between frames: the chosen track system, the
// search, the tab and category, the tiles selected, hovered and dragged,
// the recent parts and the combinations. `App` derives from it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/palette/combos_panel.hpp"
#include "app/palette/palette.hpp"
#include "app/palette/part_key.hpp"

namespace cv::gui {

inline constexpr std::string_view kDefaultSystem = "Maerklin H0 C";

struct PaletteState {
    std::vector<ComboEntry> saved_combos; // sorted by name ignoring case
    std::optional<PartKey> palette_part;  // the tile drawn selected
    std::optional<PartKey> palette_hover; // the tile under the pointer this frame
    std::optional<PartKey> palette_drag;  // a drag from a tile under way
    std::string palette_system{kDefaultSystem};
    // The parts palette's own state; none of it is stored.
    std::string palette_search;
    std::vector<PartKey> palette_recent; // newest first, at most 8
    bool palette_used_only = false;
    PaletteTab palette_tab = PaletteTab::Track;
    std::uint8_t palette_category = kAllCategories;
    // The buildings view's chosen group: a kit category or "special"; none: all.
    std::optional<std::string> kit_group;
    std::optional<BuiltinCombos> builtin_combos;
    std::optional<ComboDeleteAsk> combo_delete_ask;
    // While set, the "Save as combination" window is open with this name.
    std::optional<std::string> combo_save_name;

    // Opening another plan drops nothing of the palette: its choices are
    // the user's, not the plan's.
    void forget_plan() {}
    // Esc drops nothing of the palette.
    void cancel() {}
    bool operator==(const PaletteState &) const = default;
};

} // namespace cv::gui
