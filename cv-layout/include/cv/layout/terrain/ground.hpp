#pragma once
// The ground of a layout as a height field over its boards: the boards'
// tops, pinned where the terrain and the track fix the height (board edges,
// profiles, water, walls, track, roads, squares, portals, contours), filled
// smoothly in between, fitted to the track (beds, cuttings, embankments,
// tunnel cover, portal approaches, clearance under bridges) and with the
// user's sculpt on top. Nothing is cached: callers keep the field. mm.

#include <cstddef>
#include <optional>
#include <vector>

#include "cv/layout/terrain/height_field.hpp"
#include "cv/layout/terrain/terrain.hpp"

namespace cv {

struct Layout;

// The ground with the sculpt; none when no board has a finite outline point.
std::optional<HeightField> ground_heights(const Layout &l);
// The same without the sculpt (the editor's terrain tools start from it).
std::optional<HeightField> unsculpted_ground(const Layout &l);
// Fits an edited field again: the track, then roads and squares.
void refit_ground(const Layout &l, HeightField &f);

// Makes the field agree with the track: beds at rail height, side slopes of
// 1.5 beside them, cover over tunnels, approaches dug to the portals and the
// ground below bridge decks. A field without a usable grid is left alone.
void fit_ground_to_track(const Layout &l, HeightField &f);
// Presses the terrain's roads and squares into the field, only lowering it
// where the roadbed or a road bridge is in the way.
void level_roads_and_squares(const Layout &l, HeightField &f);

// The deck between a track or road and what passes under it.
double crossing_deck_mm(const Layout &l);

namespace terrain {

// The terrain as the builder reads it: flattened, with the portals' wing
// walls after the own walls, and per water reach which of its outline
// edges lie on a step line.
struct PreparedTerrain {
    Terrain terrain;
    std::vector<std::vector<bool>> cuts;
    bool cut(std::size_t water, std::size_t edge) const {
        return water < cuts.size() && edge < cuts[water].size() && cuts[water][edge];
    }
};
PreparedTerrain prepare_terrain(const Layout &l);

// The ground over the box at the given cell (coarser when the grid would
// pass kMaxGroundCells); none for a box or cell that gives no grid.
std::optional<HeightField> build_ground(const Layout &l, const PreparedTerrain &t, double min_x,
                                        double min_y, double max_x, double max_y, double cell_mm);

// A first height at every node from the profiles' lines, the board edges,
// the lines across tunnel mouths and (without a frame profile) contours and
// height points, seen along rays; NaN off the boards and where nothing is
// seen. None when no profile has two points and heights.
std::optional<std::vector<double>> profile_field(const Layout &l, const Terrain &t, std::size_t nx,
                                                 std::size_t ny, double x0, double y0, double c);

} // namespace terrain

} // namespace cv
