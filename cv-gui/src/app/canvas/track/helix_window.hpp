#pragma once
// What the helix window shows of its values: the curves whose helix the
// board holds, the radius among them, the total rise the helix climbs and,
// when no curve serves, why, in the interface's language.

#include <optional>
#include <string>
#include <vector>

#include "cv/json/value.hpp"

namespace cv::gui {

class Editor;

namespace tools {

struct HelixShown {
    std::vector<double> radii;    // mm, narrowest first; empty when none fits
    std::optional<double> radius; // the one laid: the dialog's when among `radii`, else the offered
    double total_rise_mm = 0;     // the total given, else turns × rise per turn
    std::string note;             // why nothing can be laid, or that `radius` climbs too steeply
    bool blocking = false;        // `note` says why nothing can be laid
};

// "437,5" in German: a curve's radius as the catalogue gives it.
std::string radius_text(double mm);

// The window's values `params` (the helix's parameters) on this plan.
HelixShown helix_shown(const Editor &ed, const json::Value &params);

} // namespace tools
} // namespace cv::gui
