#pragma once
// The new-module wizard's state while its window is open, the values it
// hands the module functions, its warnings and the edit that makes the
// module. Millimetres and degrees.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cv/edit/modules.hpp"
#include "cv/layout/layout.hpp"

namespace cv::gui {

class Editor;

// Stored as the numbers 0 to 4, the order of the wizard's buttons.
enum class ModuleKind : std::uint8_t { Straight, Curve, Ends, Station, Corner };

// What the user typed and chose; lives only as long as the window.
struct ModuleWizard {
    std::string name;
    std::string owner;
    std::string end_a = "H0-F96"; // plate profile name; empty: no standard
    std::string end_b = "H0-F96";
    ModuleKind kind = ModuleKind::Straight;
    double length_mm = 1000; // for Ends: how far B lies ahead of A
    double radius_mm = 2000;
    double angle_deg = 30;
    bool left = false;    // a curve or corner turns left
    double offset_mm = 0; // Ends: B's track to the right of A's line
    double turn_deg = 0;  // Ends: from the track at A to that at B, to the right
    double depth_mm = 800;
    double track_front_mm = 250; // Station: the plates' track from the front edge
    std::uint32_t segments = 0;  // boards; 0: one per 1300 mm
    double width_mm = 500;       // at a plate of no standard
    bool operator==(const ModuleWizard &) const = default;

    // The module functions' record: the name trimmed (`default_name` when
    // nothing is left), the owner trimmed, the sizes by kind.
    edit::modules::ModuleWizard spec(std::string id, std::string default_name) const;
};

// A click on a kind's button: a corner gets a depth of at least
// min(length, 1200) and no standard plates, a station at least 2400 mm of
// length; the current kind changes nothing.
void choose_module_kind(ModuleWizard &w, ModuleKind kind);

// Whether the width row shows: not for a corner, else when either end
// names no built-in profile.
bool wizard_shows_width(const ModuleWizard &w);
// The board count the wizard would choose by itself now.
std::size_t wizard_auto_segments(const ModuleWizard &w);
// The segments check box ticked (0) or unticked (the automatic count).
void set_wizard_segments_auto(ModuleWizard &w, bool automatic);

// The warnings of the current values, translated, in their order: a tight
// curve, segments over 1301 mm, a station over 1400 mm deep.
std::vector<std::string> wizard_warnings(const ModuleWizard &w);

// "module{n}" with the first n from 1 that no module of the layout holds, and n.
std::pair<std::string, std::size_t> next_module_id(const Layout &l);

// The module and its boards as one undo step "New module {name}", at a free
// place near the middle of the view; its first board becomes the
// selection. The new module's id, or none when the edit was refused (the
// refusal is on the status line, nothing selected).
std::optional<std::string> create_module_from_wizard(Editor &ed, const ModuleWizard &w);

} // namespace cv::gui
