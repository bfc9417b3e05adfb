#pragma once
// The layout as viewers draw it: one JSON document with the track, its
// looks, the track-side objects, baseboards and buildings, built from the
// simulator on every call, its track written once per simulator. Objects
// keep their keys in byte order at every depth; numbers that are not finite
// are null; lengths are mm, headings degrees, colours [r, g, b] in 0..1.

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cv/json/value.hpp"
#include "cv/layout/control.hpp"
#include "cv/layout/id_map.hpp"
#include "cv/layout/track.hpp"
#include "cv/layout/turnout_rails.hpp"
#include "cv/sim/track_colours.hpp"

namespace cv {
struct CableCar;
struct CatenaryMast;
struct CatenaryPortal;
struct Edge;
struct Ground;
struct GroundMesh;
struct HeightField;
struct LayoutIndex;
struct RopeLine;
struct TrackRun;
struct Pier;
struct PolePlacement;
struct PortalPlacement;
struct TreePlacement;
} // namespace cv

namespace cv::sim {
struct Sim;
}

namespace cv::sim::view {

// v × 10 rounded with halves away from zero, over 10; non-finite as null.
json::Value round_tenth(double v);

// The running bounds of the document, widened point by point; a NaN
// coordinate leaves them as they are.
struct Bounds {
    std::array<double, 3> min{};
    std::array<double, 3> max{};
    Bounds();
    void widen(const Vec3 &p);
    // As if every point `other` was widened by came here in its order.
    void widen(const Bounds &other);
};

// The drawn centre line of the layout's edges: geometry up to 10 mm from
// its nodes is pulled onto them (the simulator's layout is not changed).
class FittedEdges {
  public:
    explicit FittedEdges(const Layout &l);
    // The same, the nodes found through `index`, built from `l`.
    FittedEdges(const Layout &l, const LayoutIndex &index);
    // The shift its points are drawn with: none outside the table, else
    // the table's entry.
    std::optional<std::optional<EndShift>> shift(std::size_t edge) const {
        if (edge >= shifts_.size())
            return std::nullopt;
        return shifts_[edge];
    }
    Vec3 point(std::size_t edge, double s) const;
    Pose pose(std::size_t edge, double s) const;
    // As `Edge::sample_range`, on the fitted line.
    std::vector<Vec3> sample(std::size_t edge, double from, double to, double step) const;

  private:
    const Layout &layout_;
    std::vector<std::optional<EndShift>> shifts_;
};

// Holds a reference to the index, the layout's.
struct TrackLooks {
    BedTable beds;
    std::vector<std::optional<BedTable::Ballast>> edge_beds; // `beds.edge_ballast` of each edge
    NodeColours ballast;
    NodeColours rail_side;
    NodeColours rail_head;
    SleeperKind sleepers = SleeperKind::wood;
    RailLook rails = RailLook::used;
    static TrackLooks build(const Layout &l, const LayoutIndex &index);
};

// Of one edge, what its element of "edges" draws from the track looks.
struct EdgeLook {
    std::optional<BedTable::Ballast> bed;
    bool ballast_changes = false; // the ballast blends towards a node
    bool rails_change = false;    // the rails do
};

// One element of "edges" as a document wrote it, with all it was written
// from: the edge, its shift, its tunnel stretches, its bed and the plan's
// default rails and sleepers. Only elements without colour blends towards
// the nodes are kept, which would read the nodes' neighbours too.
struct WrittenEdge {
    Edge edge;
    std::optional<std::optional<EndShift>> shift;
    std::vector<std::pair<double, double>> tunnels;
    std::optional<BedTable::Ballast> bed;
    RailLook rails = RailLook::used;
    SleeperKind sleepers = SleeperKind::wood;
    json::Value element;
    Bounds bounds; // of its points alone
    std::string_view written_id() const { return edge.id; }
};
// One element of "turnouts" likewise: the turnout, its node's place, its
// two legs' edges with their shifts, the bed of the first, and the plan's
// gauge, scale and default rails and sleepers. Only turnouts of two legs
// whose edges' ids no other edge has, and without rail colour blends.
struct WrittenTurnout {
    Turnout turnout;
    std::optional<Vec3> node;
    std::vector<Edge> legs;
    std::vector<std::optional<std::optional<EndShift>>> shifts;
    std::optional<BedTable::Ballast> bed;
    double gauge_mm = 0;
    std::optional<double> scale;
    double k = 0;
    RailLook rails = RailLook::used;
    SleeperKind sleepers = SleeperKind::wood;
    json::Value element;
    std::string_view written_id() const { return turnout.id; }
};

// One element of "sections" likewise: the section and, per interval, the
// kept element of the edge it names (none for an edge the plan does not
// have). Only sections whose named edges all have kept elements: those
// read the same edge and shift again exactly when the element is taken
// over.
struct WrittenSection {
    Section section;
    std::vector<std::shared_ptr<const WrittenEdge>> edges;
    json::Value element;
    std::string_view written_id() const { return section.id; }
};
// One element of "blocks" likewise: the block's id and sections, and its
// stretches that write a part, each with the kept element of its edge.
struct WrittenBlock {
    struct Part {
        std::shared_ptr<const WrittenEdge> edge;
        double from_mm = 0;
        double to_mm = 0;
    };
    std::string id;
    std::vector<std::string> sections;
    std::vector<Part> parts;
    json::Value element;
    std::string_view written_id() const { return id; }
};

// Kept elements of one kind with their ids, in the order they were
// written; an id two share names neither. A later document asks for them
// mostly in the same order, so a lookup tries the element after the one it
// found last before it hashes the id.
template <class W> class KeptList {
  public:
    std::vector<std::shared_ptr<const W>> list;

    // After the last element is added: indexes the elements' ids.
    void index_ids() {
        ids_ = IdMap();
        ids_.reserve(list.size());
        shared_.assign(list.size(), false);
        for (std::size_t k = 0; k < list.size(); ++k) {
            const std::size_t first = ids_.emplace(list[k]->written_id(), k);
            if (first != k)
                shared_[first] = shared_[k] = true;
        }
    }
    // `cursor`: where the lookup before this one left off, updated.
    const std::shared_ptr<const W> *find(std::string_view id, std::size_t &cursor) const {
        std::size_t k = cursor;
        if (k >= list.size() || list[k]->written_id() != id) {
            const std::optional<std::size_t> found = ids_.find(id);
            if (!found)
                return nullptr;
            k = *found;
        }
        cursor = k + 1;
        return shared_[k] ? nullptr : &list[k];
    }

  private:
    IdMap ids_;                 // the position of the first of each id
    std::vector<bool> shared_; // by position: another element has its id
};

// The elements by edge, turnout, section and block id. The ids are read
// from the elements' own records.
struct WrittenTrack {
    WrittenTrack() = default;
    WrittenTrack(const WrittenTrack &) = delete;
    WrittenTrack &operator=(const WrittenTrack &) = delete;
    // Shared with the track written before where it was taken over.
    KeptList<WrittenEdge> edges;
    // By the layout's edge index: the kept element of each edge (none for
    // an edge written with colour blends).
    std::vector<std::shared_ptr<const WrittenEdge>> by_edge;
    KeptList<WrittenTurnout> turnouts;
    KeptList<WrittenSection> sections;
    KeptList<WrittenBlock> blocks;
};

// What every layout view document of one simulator reads alike: the fitted
// edges, the track looks with each edge's share of them and the tunnel
// stretches paired with the edges.
// Holds references into the simulator's layout.
struct ViewLookups {
    explicit ViewLookups(const Sim &sim);
    // The same, taking over the elements of `before` whose edges read the
    // same here: the document is the same.
    ViewLookups(const Sim &sim, const WrittenTrack *before);
    FittedEdges fitted;
    TrackLooks looks;
    std::vector<EdgeLook> edge_looks;
    std::vector<std::vector<std::pair<double, double>>> tunnels;
    // The track as every document writes it ("edges", "sections", "blocks",
    // "turnouts", and "supports" when there are any): most of a document,
    // and read only the simulator's layout. Each value is one shared arena,
    // so a document copies only a count; `track_bounds` are the bounds its
    // edges widen.
    std::vector<json::Member> track;
    Bounds track_bounds;
    // The edges' elements with what they were written from, for the
    // simulator of a later plan.
    std::shared_ptr<const WrittenTrack> written;
};

// One element of "edges"; widens `bounds` by the points it writes.
json::Value edge_json(const Layout &l, const FittedEdges &fitted, std::size_t edge,
                      const std::vector<std::pair<double, double>> &tunnel_stretches,
                      const TrackLooks &looks, Bounds &bounds);
// n colours along the edge, blended towards its nodes, to 0.001.
json::Array colour_samples(const NodeColourBlend &nodes, const Edge &e, const Colour &base,
                           std::size_t n);
json::Value rail_looks_json();

// Scenery elements, each its placement's values in the document's form.
json::Value portal_json(const PortalPlacement &p);
json::Value pier_json(const Pier &p);
// [x, y, ground height, kind (index into "tree_kinds"), size, rotation].
json::Value tree_json(const TreePlacement &t);
// [x, y, height, heading, pole line index].
json::Value pole_json(const PolePlacement &p);
json::Value tree_kinds_json();
// "floors", "holds", "masts" and the rope sampled every 20 mm or less.
json::Value cable_car_json(const CableCar &car, const RopeLine &rope);
// [x, y, z, heading, side, wire x, wire y, wire z, 1 free-standing / 0 portal leg].
json::Value mast_json(const CatenaryMast &m);
// [x1, y1, x2, y2, base height, beam height].
json::Value catenary_portal_json(const CatenaryPortal &p);
// The point `c` mm along the run; none when its edge is not in the index.
std::optional<Vec3> run_point_at(const Layout &l, const LayoutIndex &index, const TrackRun &run,
                                 double c);
// One element per kit piece under the track: neighbouring edges of a run
// with the same support kit form one group, cut into pieces of about the
// kit's length, each with points at most 20 mm apart.
json::Array supports_json(const Layout &l, const LayoutIndex &index);
// The road strip under a guide edge from `from` to `to` mm, `width_mm` wide.
json::Value guide_strip_json(const Edge &e, double from, double to, double width_mm);
// "roads": the terrain's roads (only with a ground grid), then strips under
// the guide edges outside every road and square; "guide_tapes" on the guide
// edges' stretches inside them. Each when not empty.
void put_roads(const Layout &l, const HeightField *ground, std::vector<json::Member> &doc);
// "portals", "piers", "trees" with "tree_kinds", "poles", each when not
// empty; things stand on `ground` (none: the boards, else 0).
void put_scenery(const Layout &l, const HeightField *ground, std::vector<json::Member> &doc);
// "walls" (with the portals' wing walls), "waters", "squares" and "covers"
// of the flattened terrain, and "falls" at the steps of waters, each when
// not empty.
void put_ground_scenery(const Layout &l, const HeightField *ground,
                        std::vector<json::Member> &doc);

// The whole document (the answer to "geometry" without its "frames").
json::Value layout_json(const Sim &sim);
// "terrain"'s "mesh": {"points": x, y, z of each vertex, unrounded, one
// after another, "triangles": three vertex indices each}.
json::Value mesh_json(const GroundMesh &mesh);
// The document with the ground's mesh apart: "terrain" without "mesh", and
// the mesh, held by the ground it is of (none when there is none). On a
// club's plan the mesh's lists are two thirds of a 90 MB document: an
// answer too large to send whole writes them from the mesh, a page at a
// time, rather than holding them as JSON values.
struct ViewApart {
    json::Value doc;
    std::shared_ptr<const GroundMesh> mesh;
    // The ground the document stands on (none without one), for what else
    // the answer writes of it: the process keeps only the ground asked for
    // last, and while the plan is edited that is soon another plan's, so a
    // second ask for this one would build it again beside it.
    std::shared_ptr<const Ground> ground;
};
ViewApart layout_json_apart(const Sim &sim);
// The ground's mesh of `layout_json_apart`, alone.
std::shared_ptr<const GroundMesh> ground_mesh(const Sim &sim);
// The same on a ground the caller computed (`ground_heights` of the layout
// when it has a terrain, else none), so that it can share it.
json::Value layout_json(const Sim &sim, const HeightField *ground);

} // namespace cv::sim::view
