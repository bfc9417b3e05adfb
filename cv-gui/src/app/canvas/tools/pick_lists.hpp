#pragma once
// The context menu's pick lists on a track edge: a bridge or ramp kit, or
// a signal of one kind, placed where the menu was opened and selected.
// The rows are drawn in ui/canvas/pick_lists.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cv/layout/control.hpp"
#include "cv/layout/layout.hpp"

namespace cv::gui {

class Editor;

// One row of the bridge-kit list.
struct KitRow {
    std::string maker;
    std::string part_no;
    std::string label; // "<maker> <part> <name> · <length> mm"
    std::string tip;   // the kit's note
};

// The built-in bridge and ramp kits, in the kit library's order.
std::vector<KitRow> bridge_kit_rows();

inline constexpr std::array<SignalKind, 5> kSignalKinds{
    SignalKind::main, SignalKind::main_two, SignalKind::distant, SignalKind::distant_two,
    SignalKind::shunt};

// "sig-kind-main_two" ...
std::string signal_kind_key(SignalKind kind);

// The distance along the edge clamped to 0 … its length; 0 for an edge
// that is gone.
double offset_on_edge(const Layout &l, std::string_view edge, double at);

// One `place_bridge` step (the kit's own length); the new bridge becomes
// the selection. False, with the reason in the status line, when refused.
bool place_bridge_kit(Editor &ed, const KitRow &kit, std::string_view edge, double at);

// One `place_signal` step; the new signal becomes the selection.
bool place_signal_kind(Editor &ed, SignalKind kind, std::string_view edge, double at);

} // namespace cv::gui
