/*
 * Connects the commands for objects on the plan, lineside equipment, outputs and track attributes
 * to their operations. Nearly all of these take the layout and the whole command, so they are
 * bound by name without an adapter. The operation is called with the payload of the type named
 * first, so the two names on a line have to belong together.
 */
#include "arms.hpp"
#include "cv/edit/attribute_commands.hpp"
#include "cv/edit/lineside_commands.hpp"
#include "cv/edit/object_commands.hpp"

namespace cv::edit::arms {

void bind_object_arms(ArmTable &t) {
    bind<PlaceBuilding, place_building_op>(t);
    bind<PlaceBuildings, place_buildings_op>(t);
    bind<RemoveBuilding, remove_building_op>(t);
    bind<SetTable, set_table_op>(t);
    bind<PlaceScene, place_scene_op>(t);
    bind<RemoveScene, remove_scene_op>(t);
    bind<PlacePhoto, place_photo_op>(t);
    bind<RemovePhoto, remove_photo_op>(t);
    bind<PlaceCableCar, place_cable_car_op>(t);
    bind<RemoveCableCar, remove_cable_car_op>(t);
    bind<PlaceHatch, place_hatch_op>(t);
    bind<RemoveHatch, remove_hatch_op>(t);
    bind<PlaceSignal, place_signal_op>(t);
    bind<RemoveSignal, remove_signal_op>(t);
    bind<PlaceMagnet, place_magnet_op>(t);
    bind<RemoveMagnet, remove_magnet_op>(t);
    bind<PlaceIrModule, place_ir_module_op>(t);
    bind<RemoveIrModule, remove_ir_module_op>(t);

    bind<PlaceBridge, place_bridge_op>(t);
    bind<RemoveBridge, remove_bridge_op>(t);
    bind<PlaceOutput, place_output_op>(t);
    bind<RemoveOutput, remove_output_op>(t);
    bind<SetLight, set_light_op>(t);
    bind<SetTunnel, set_tunnel_op>(t);
    bind<SetCatenary, set_catenary_op>(t);
    bind<SetClosure, set_closure_op>(t);
    bind<SetMastPins, set_mast_pins_op>(t);

    // From here to SetBridge the operations write fields of edges or, for SetReferenceParts, the
    // layout's settings, and place no object.
    bind<SetReferenceParts, set_reference_parts_op>(t);
    bind<SetTrackClass, set_track_class_op>(t);
    bind<SetSupport, set_support_op>(t);
    bind<SetBallast, set_ballast_op>(t);
    bind<SetSleepers, set_sleepers_op>(t);
    bind<SetRails, set_rails_op>(t);
    // Sets the bridge flag of track edges; PlaceBridge above is a separate command with its own
    // slot.
    bind<SetBridge, set_bridge_op>(t);
    // turn_piece_op needs the library but takes no extensions, so the lambda drops them to fit the
    // call bind_full makes.
    bind_full<TurnPiece, [](Layout &l, const tracklib::Library &lib, const Extensions &,
                            const TurnPiece &c) { return turn_piece_op(l, lib, c); }>(t);
}

} // namespace cv::edit::arms
