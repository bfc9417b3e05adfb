#pragma once
// What the plan draws of the terrain, derived from the layout and kept
// between frames: the shaded ground picture with its iso-lines, the trees,
// the poles, the tunnel mouths and the bridge piers. Each remembers the
// ground revision it was built at (which moves only when what the ground
// reads of the layout changed, see `ground_part`); the picture also the
// brush step, the piers also the layout revision when track is on bridges.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "cv/layout/terrain/contour_lines.hpp"
#include "cv/layout/terrain/forest.hpp"
#include "cv/layout/terrain/height_field.hpp"
#include "cv/layout/terrain/piers.hpp"
#include "cv/layout/terrain/poles.hpp"
#include "cv/layout/terrain/portals.hpp"
#include "app/core/job.hpp"
#include "cv/edit/shared_layout.hpp"
#include "cv/base/result.hpp"
#include "cv/layout/layout.hpp"
#include "cv/layout/terrain/flatten.hpp"
#include "cv/layout/terrain/ground_cache.hpp"
#include "cv/layout/vec.hpp"

namespace cv::gui {

class Editor;
struct TerrainCaches;

// (ground revision, brush steps): a pair, so that no revision and stroke
// count can ever alias another as a folded number could.
using PictureKey = std::pair<std::uint64_t, std::uint64_t>;

// One pixel per grid node, centred on it; rgba row by row, y growing down
// the plan as the grid's rows do.
struct GroundPicture {
    PictureKey key;
    bool dark = false;
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgba;
    Vec2 min, max; // the plan rectangle the pixels cover, mm
    std::vector<ContourLevel> iso; // every 10 mm of height
};

// The ground shaded by a light from the upper left: a node without a height
// is transparent, and counts as its neighbour's height for their slopes.
std::vector<std::uint8_t> shade_ground(const HeightField &f, bool dark);
GroundPicture make_ground_picture(const HeightField &f, bool dark, PictureKey key);

struct TreeDot {
    Vec2 pos;
    double crown_mm = 0;
    TreeKind kind = TreeKind::spruce;
};
struct TreeCache {
    std::vector<TreeDot> trees;
    std::uint64_t revision = 0;
};
struct PoleCache {
    std::vector<PolePlacement> poles;
    std::uint64_t revision = 0;
};
// A road's centre line as drawn and its two edges, kept while the road
// stays as it is: offsetting a club plan's 73,000 road points took half of
// the terrain's painting.
struct RoadBand {
    Road road;
    std::vector<Vec2> centre, left, right;
};
// The terrain the plan draws with its lines flattened, kept while the plan,
// its revision, the brush step and the terrain drawn (the stroke's or the
// layout's) stay: each step of a painting of the terrain reads it, and
// flattening a terrain with curved lines copies the whole of it.
struct FlatTerrainCache {
    const Terrain *source = nullptr;
    const Layout *layout = nullptr;
    std::uint64_t layout_revision = 0, stroke = 0;
    terrain::FlatTerrain flat;
};
struct TunnelCache {
    std::vector<PortalPlacement> portals;
    std::vector<Pier> piers; // only computed when an edge is a bridge
    // (ground revision, layout revision): the piers follow the bridges'
    // runs, which read more of the plan than the ground does; the layout
    // revision is 0 without bridge track. A cache made while the ground was
    // still being built off the frame has no piers and is `waiting`.
    std::pair<std::uint64_t, std::uint64_t> key;
    bool waiting = false;
};

// What the plan draws of the ground, made together off the frame: the
// ground, its picture and the trees and poles standing on it.
struct GroundScene {
    std::uint64_t revision = 0; // the ground revision it was made for
    std::shared_ptr<const Ground> ground;
    std::optional<GroundPicture> picture; // none without ground
    std::vector<TreeDot> trees;
    std::vector<PolePlacement> poles;
};
// The scene of `part` (a `ground_part`), its picture keyed (revision, stroke).
GroundScene make_ground_scene(const Layout &part, std::uint64_t revision, std::uint64_t stroke,
                              bool dark);

// The ground part shown before the current one, for an edit taken back
// (an undo, a piece moved back): the layout that reads as `part` again gets
// `revision` again, so that whatever is still kept of that ground (the
// picture shown while the next was built, the ground held) stays good.
// `scene` is that ground's scene when the worker's build of it came only
// after the layout had moved on: taken in when the layout comes back.
struct GroundBefore {
    std::shared_ptr<const Layout> part;
    std::uint64_t revision = 0;
    std::optional<GroundScene> scene;
    // The plan last seen to read as `part` (see `GroundKeep::checked_plan`).
    std::optional<edit::SharedLayout> plan = std::nullopt;
};

// The ground the plan stands on and what it knows of the layout's ground.
struct GroundKeep {
    // What the ground read of the layout when it was last compared, at the
    // layout revision `checked_at`; `revision` moves when it differs (to
    // `before`'s where the layout reads as that again, else to a new one
    // from `revisions`). Shared with the worker that builds from it.
    std::shared_ptr<const Layout> part;
    std::uint64_t checked_at = 0;
    // The plan as it stood at `checked_at`, when known: the next revision is
    // compared with `part` by the edges the edits between changed.
    std::optional<edit::SharedLayout> checked_plan;
    // Which edges the ground of the parts compared last reads, made once
    // per part (the current one and the one before).
    std::vector<GroundPartEdges> reaches;
    std::uint64_t revision = 0;
    std::uint64_t revisions = 0; // the last revision given
    std::optional<GroundBefore> before;
    // The ground of `held_revision`, from the process's cache: held here so
    // that another layout asked of that cache does not take it away.
    std::shared_ptr<const Ground> held;
    std::optional<std::uint64_t> held_revision;
    // Off the frame, the editor's window builds the ground, its picture, the
    // trees and poles on a worker from a copy of `part` and draws what it
    // had meanwhile; every reader that answers (`ground_field`, the server,
    // the checks) still waits for the ground of the layout as it stands.
    // Off in tests and while frames are captured: each frame shows the
    // ground of its layout.
    bool off_frame = false;
    // One build at a time: edits that come while it runs wait for it, and
    // the next build starts from the plan as it then stands.
    std::unique_ptr<Job<Result<GroundScene>>> job;
    bool last_dark = false; // the theme of the last picture asked for
    // Off the frame, the edges of the next part's cut, made on a worker
    // after the plan's read and after each cut (some 5 MB held on a club
    // plan): the cut after a move then faults no pages in on the frame.
    std::unique_ptr<Job<Result<GroundPartRoom>>> room;
};

// The terrain has nothing the plan draws: no lines, points, walls, water,
// forests, trees, poles, roads, squares, covers or profiles and no brush
// work (portals alone do not count).
bool nothing_drawn(const Terrain &t);

namespace ground {

// The ground parts the editor holds (`GroundKeep::part` and the one before),
// for a plan read on a job to be compared with there.
struct HeldParts {
    std::shared_ptr<const Layout> part, before;
};
// The ground's part of a plan being read, cut on the read's job, and the
// held part that reads the same (null for none): the frame that puts the
// plan in place neither cuts nor compares the plan (on a club plan that took
// it 15-24 ms).
struct ReadGround {
    std::shared_ptr<const Layout> part;
    std::shared_ptr<const Layout> same;
};
ReadGround read_ground(const Layout &l, const HeldParts &held);
HeldParts held_parts(const TerrainCaches &tc);

// Moves when what the ground reads of the layout (`ground_part`) changed.
std::uint64_t ground_revision(TerrainCaches &tc, const Editor &ed);
// The ground's revision of the layout just put in place at
// `layout_revision`, the plan read as `g`: the one `ground_revision` would
// give it. Returns the ground before that is no longer kept, for the caller
// to let go off the frame.
std::optional<GroundBefore> take_read_ground(TerrainCaches &tc, ReadGround g,
                                             std::uint64_t layout_revision);
// The layout's ground with its brush work; null without boards.
const HeightField *ground_field(TerrainCaches &tc, const Editor &ed);
// The ground without brush work, kept per ground revision.
const HeightField *unsculpted_field(TerrainCaches &tc, const Editor &ed);
// The ground with the running stroke's brush work (the layout's
// otherwise); none without boards.
std::optional<HeightField> ground_with_sculpt(TerrainCaches &tc, const Editor &ed);

// The picture of the ground as it stands, the brush stroke's work
// included, built again only when the ground's revision or the brush
// step (or the theme) moved; null without ground. Off the frame
// (`ground_keep.off_frame`) the last picture while the next is made.
const GroundPicture *refresh_ground_picture(TerrainCaches &tc, Editor &ed, bool dark);
// Takes in the worker's scene when it is there; true when one came. A
// scene of the ground before (`GroundBefore`) is kept there instead.
bool take_ground_scene(TerrainCaches &tc);
// Shows `s` in place of the picture, trees, poles (and, of the current
// revision, ground) the caches hold.
void show_ground_scene(TerrainCaches &tc, GroundScene s);
const std::vector<TreeDot> &cached_trees(TerrainCaches &tc, Editor &ed);
const std::vector<PolePlacement> &cached_poles(TerrainCaches &tc, Editor &ed);
// `t`, the terrain `ed` draws, flattened (`FlatTerrainCache`).
const terrain::FlatTerrain &flat_terrain(TerrainCaches &tc, const Editor &ed, const Terrain &t);
// The tunnel mouths and bridge piers of this ground (and, with bridge
// track, layout) revision.
void tunnel_cache(TerrainCaches &tc, Editor &ed);

} // namespace ground

} // namespace cv::gui
