#pragma once
// The edit commands that place and remove bridge kit pieces and switched
// outputs, wire building lights to a decoder address, mark track as tunnel,
// under catenary or closure, and place catenary masts by hand. All checks
// run before anything changes.

#include "cv/base/result.hpp"
#include "cv/edit/command.hpp"
#include "cv/edit/outcome.hpp"
#include "cv/layout/layout.hpp"

namespace cv::edit {

// "Place bridge <maker> <part_no>": the piece on its edge, its kit a bridge
// or ramp kit of the kit catalogue; an empty id becomes "bridge<n>", a
// length of 0 or less the kit's length, and a bridge of the same id is
// replaced where it stands.
[[nodiscard]] Result<EditOutcome> place_bridge_op(Layout &l, const PlaceBridge &c);
[[nodiscard]] Result<EditOutcome> remove_bridge_op(Layout &l, const RemoveBridge &c);
// An empty id becomes "out<n>"; an output of the same id is replaced.
[[nodiscard]] Result<EditOutcome> place_output_op(Layout &l, const PlaceOutput &c);
[[nodiscard]] Result<EditOutcome> remove_output_op(Layout &l, const RemoveOutput &c);
// Unwires the building from every output (dropping the "light<n>" outputs
// it leaves empty), then with an address wires it to the first output on
// that address, or to a new "light<n>" output.
[[nodiscard]] Result<EditOutcome> set_light_op(Layout &l, const SetLight &c);
[[nodiscard]] Result<EditOutcome> set_tunnel_op(Layout &l, const SetTunnel &c);
[[nodiscard]] Result<EditOutcome> set_catenary_op(Layout &l, const SetCatenary &c);
// The flex edits of marked flexible track are marked too.
[[nodiscard]] Result<EditOutcome> set_closure_op(Layout &l, const SetClosure &c);
// The whole list replaces the hand-placed masts.
[[nodiscard]] Result<EditOutcome> set_mast_pins_op(Layout &l, const SetMastPins &c);

} // namespace cv::edit
