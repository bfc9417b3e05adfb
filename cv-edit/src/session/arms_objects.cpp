/*
 * Connects the commands for buildings, scenery, lineside equipment and track attributes to their
 * ops. The command's type picks the overload of `run`, and the op gets the command whole. The arms
 * hold no checks or state of their own, so limits, refusals and labels are the ops' business.
 * Adding a command of this kind takes one more overload that returns the op's result unchanged.
 */
#include "session/arms.hpp"
#include "ops/attribute_commands.hpp"
#include "ops/lineside_commands.hpp"
#include "ops/object_commands.hpp"

namespace cv::edit::arms {

Result<EditOutcome> run(Layout &l, const OpContext &, const PlaceBuilding &c) {
    return place_building_op(l, c);
}

// Several buildings in one command have an op of their own; this arm does not loop over the single
// one.
Result<EditOutcome> run(Layout &l, const OpContext &, const PlaceBuildings &c) {
    return place_buildings_op(l, c);
}

Result<EditOutcome> run(Layout &l, const OpContext &, const RemoveBuilding &c) {
    return remove_building_op(l, c);
}

Result<EditOutcome> run(Layout &l, const OpContext &, const SetTable &c) {
    return set_table_op(l, c);
}

Result<EditOutcome> run(Layout &l, const OpContext &, const PlaceScene &c) {
    return place_scene_op(l, c);
}

Result<EditOutcome> run(Layout &l, const OpContext &, const RemoveScene &c) {
    return remove_scene_op(l, c);
}

Result<EditOutcome> run(Layout &l, const OpContext &, const PlacePhoto &c) {
    return place_photo_op(l, c);
}

Result<EditOutcome> run(Layout &l, const OpContext &, const RemovePhoto &c) {
    return remove_photo_op(l, c);
}

Result<EditOutcome> run(Layout &l, const OpContext &, const PlaceCableCar &c) {
    return place_cable_car_op(l, c);
}

Result<EditOutcome> run(Layout &l, const OpContext &, const RemoveCableCar &c) {
    return remove_cable_car_op(l, c);
}

Result<EditOutcome> run(Layout &l, const OpContext &, const PlaceHatch &c) {
    return place_hatch_op(l, c);
}

Result<EditOutcome> run(Layout &l, const OpContext &, const RemoveHatch &c) {
    return remove_hatch_op(l, c);
}

Result<EditOutcome> run(Layout &l, const OpContext &, const PlaceSignal &c) {
    return place_signal_op(l, c);
}

Result<EditOutcome> run(Layout &l, const OpContext &, const RemoveSignal &c) {
    return remove_signal_op(l, c);
}

Result<EditOutcome> run(Layout &l, const OpContext &, const PlaceMagnet &c) {
    return place_magnet_op(l, c);
}

Result<EditOutcome> run(Layout &l, const OpContext &, const RemoveMagnet &c) {
    return remove_magnet_op(l, c);
}

Result<EditOutcome> run(Layout &l, const OpContext &, const PlaceIrModule &c) {
    return place_ir_module_op(l, c);
}

Result<EditOutcome> run(Layout &l, const OpContext &, const RemoveIrModule &c) {
    return remove_ir_module_op(l, c);
}

// PlaceBridge and RemoveBridge are served by other ops than SetBridge further down, so a change to
// one of them has to be weighed for the others too.
Result<EditOutcome> run(Layout &l, const OpContext &, const PlaceBridge &c) {
    return place_bridge_op(l, c);
}

Result<EditOutcome> run(Layout &l, const OpContext &, const RemoveBridge &c) {
    return remove_bridge_op(l, c);
}

Result<EditOutcome> run(Layout &l, const OpContext &, const PlaceOutput &c) {
    return place_output_op(l, c);
}

Result<EditOutcome> run(Layout &l, const OpContext &, const RemoveOutput &c) {
    return remove_output_op(l, c);
}

Result<EditOutcome> run(Layout &l, const OpContext &, const SetLight &c) {
    return set_light_op(l, c);
}

Result<EditOutcome> run(Layout &l, const OpContext &, const SetTunnel &c) {
    return set_tunnel_op(l, c);
}

Result<EditOutcome> run(Layout &l, const OpContext &, const SetCatenary &c) {
    return set_catenary_op(l, c);
}

Result<EditOutcome> run(Layout &l, const OpContext &, const SetClosure &c) {
    return set_closure_op(l, c);
}

Result<EditOutcome> run(Layout &l, const OpContext &, const SetMastPins &c) {
    return set_mast_pins_op(l, c);
}

Result<EditOutcome> run(Layout &l, const OpContext &, const SetReferenceParts &c) {
    return set_reference_parts_op(l, c);
}

Result<EditOutcome> run(Layout &l, const OpContext &, const SetTrackClass &c) {
    return set_track_class_op(l, c);
}

Result<EditOutcome> run(Layout &l, const OpContext &, const SetSupport &c) {
    return set_support_op(l, c);
}

Result<EditOutcome> run(Layout &l, const OpContext &, const SetBallast &c) {
    return set_ballast_op(l, c);
}

Result<EditOutcome> run(Layout &l, const OpContext &, const SetSleepers &c) {
    return set_sleepers_op(l, c);
}

Result<EditOutcome> run(Layout &l, const OpContext &, const SetRails &c) {
    return set_rails_op(l, c);
}

Result<EditOutcome> run(Layout &l, const OpContext &, const SetBridge &c) {
    return set_bridge_op(l, c);
}

// The only arm here that names the context, since turning a piece needs the track library besides
// the layout.
Result<EditOutcome> run(Layout &l, const OpContext &cx, const TurnPiece &c) {
    return turn_piece_op(l, cx.lib, c);
}

} // namespace cv::edit::arms
