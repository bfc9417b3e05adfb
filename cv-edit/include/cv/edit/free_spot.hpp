#pragma once
// A free place for a part laid on the boards, found as `free_spot` finds
// one for a module (cv/edit/modules.hpp).

#include <optional>

#include "cv/layout/layout.hpp"

namespace cv::edit::modules {

// Where the centre of a box of that size, `clear` mm round it, meets no
// track (boards do not count), nearest to `wanted` on the rings of
// candidates `free_spot` tries.
Vec2 free_spot_off_track(const Layout &l, double width, double depth, double clear, Vec2 wanted);

// The same, meeting no building either: a part laid free under a kit
// would have the kit stand on the track.
Vec2 free_spot_off_track_and_buildings(const Layout &l, double width, double depth, double clear,
                                       Vec2 wanted);

// Where it meets no track, among the spots where the whole box lies on one
// board: `wanted` when it is free, else the nearest such spot; none when no
// board has one.
std::optional<Vec2> free_spot_on_board(const Layout &l, double width, double depth, double clear, Vec2 wanted);

// Where a new building (a kit, a placeholder) of that size, `clear` mm round
// it, meets no track and no other building: `wanted` when it is free, else
// the nearest such spot where it lies on one board, else the nearest
// anywhere.
Vec2 free_spot_for_building(const Layout &l, double width, double depth, double clear, Vec2 wanted);

} // namespace cv::edit::modules
