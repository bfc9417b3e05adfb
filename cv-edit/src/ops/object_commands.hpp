#pragma once
// The edit commands that place, change and remove the plan's objects other
// than track: buildings, tables, scenes, photos, cable cars, access
// hatches, signals, and the car system's magnets and IR modules.
//
// A "place" command puts a copy of its record in the layout: an empty id
// becomes the first free "<prefix><n>" of its kind, and a record with the
// same id is replaced where it stands. A "remove" command takes out every
// record with its id and fails "no <kind> <id>" when there was none. All
// checks run before anything changes.

#include <string_view>

#include "cv/base/result.hpp"
#include "cv/edit/command.hpp"
#include "cv/edit/outcome.hpp"
#include "cv/layout/layout.hpp"

namespace cv::edit {

namespace command {

// The edge exists ("no edge {}"), is a guide of the car system ("{} is not
// a car system's guide") and `offset_mm` lies on it, ends included ("{} mm
// is not on {} ({} mm long)").
[[nodiscard]] Status guide_position_check(const Layout &l, std::string_view edge, double offset_mm);

// The offset lies on the edge, 0 ..= its length (NaN does not): "{} mm is
// not on {} ({} mm long)".
[[nodiscard]] Status offset_on_edge(const Edge &e, double offset_mm);

// A photo is read from this computer only: a path that starts with two
// slashes or backslashes (a network share) or names a URL scheme
// ("http://…", "file:…" with two or more letters before the colon) fails
// "photo path {} is not a local file".
[[nodiscard]] Status local_photo_path(std::string_view path);

} // namespace command

// Kits are looked up in the process-wide kit catalogue.
[[nodiscard]] Result<EditOutcome> place_building_op(Layout &l, const PlaceBuilding &c);
[[nodiscard]] Result<EditOutcome> place_buildings_op(Layout &l, const PlaceBuildings &c);
[[nodiscard]] Result<EditOutcome> remove_building_op(Layout &l, const RemoveBuilding &c);
[[nodiscard]] Result<EditOutcome> set_table_op(Layout &l, const SetTable &c);
[[nodiscard]] Result<EditOutcome> place_scene_op(Layout &l, const PlaceScene &c);
[[nodiscard]] Result<EditOutcome> remove_scene_op(Layout &l, const RemoveScene &c);
[[nodiscard]] Result<EditOutcome> place_photo_op(Layout &l, const PlacePhoto &c);
[[nodiscard]] Result<EditOutcome> remove_photo_op(Layout &l, const RemovePhoto &c);
[[nodiscard]] Result<EditOutcome> place_cable_car_op(Layout &l, const PlaceCableCar &c);
[[nodiscard]] Result<EditOutcome> remove_cable_car_op(Layout &l, const RemoveCableCar &c);
[[nodiscard]] Result<EditOutcome> place_hatch_op(Layout &l, const PlaceHatch &c);
[[nodiscard]] Result<EditOutcome> remove_hatch_op(Layout &l, const RemoveHatch &c);
[[nodiscard]] Result<EditOutcome> place_signal_op(Layout &l, const PlaceSignal &c);
[[nodiscard]] Result<EditOutcome> remove_signal_op(Layout &l, const RemoveSignal &c);
[[nodiscard]] Result<EditOutcome> place_magnet_op(Layout &l, const PlaceMagnet &c);
[[nodiscard]] Result<EditOutcome> remove_magnet_op(Layout &l, const RemoveMagnet &c);
[[nodiscard]] Result<EditOutcome> place_ir_module_op(Layout &l, const PlaceIrModule &c);
[[nodiscard]] Result<EditOutcome> remove_ir_module_op(Layout &l, const RemoveIrModule &c);

} // namespace cv::edit
