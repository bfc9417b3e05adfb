#pragma once
// The ground of a layout and its mesh, kept while what the ground reads of
// the layout stays as it was. Building the ground is most of what a view of
// a layout with terrain costs, and viewers, the editor's plan and the cable
// cars ask for the same ground again and again, also after edits that leave
// it alone (a section, a signal, a turnout's address).
//
// The ground reads, and its key holds: the boards, the terrain, the
// settings, and of each edge its id (pole lines name edges), its end nodes,
// plan curve, nominal length, end heights and slopes and its tunnel and
// bridge flags. Nodes, turnouts and everything else of the plan are not
// read: the edges carry the heights and the ends. Of the edges only those
// the ground can reach are held: track near the boards, forests, roads or
// profiles, tunnels and bridges and what meets them, and the edges pole
// lines name; a piece moved about far from all of them keeps the ground.
// A number in the key that is not a number never compares equal, so such a
// layout builds anew.

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "cv/layout/layout.hpp"
#include "cv/layout/terrain/ground_mesh.hpp"
#include "cv/layout/terrain/height_field.hpp"

namespace cv {

struct Ground {
    // `field` is the ground of `part` (`ground_heights`).
    Ground(HeightField field, std::shared_ptr<const Layout> part)
        : field(std::move(field)), part_(std::move(part)) {}
    Ground(const Ground &) = delete;
    Ground &operator=(const Ground &) = delete;

    HeightField field;
    // `GroundMesh::build` of the part and field, made by the first caller
    // that asks and kept: only the 3-D viewers' terrain reads it, and on a
    // club plan it is close to a third of the ground's build, which the
    // editor's plan makes after every edit that moves the ground. A build
    // that throws is made again by the next caller.
    const std::optional<GroundMesh> &mesh() const;

  private:
    mutable std::shared_ptr<const Layout> part_; // until the mesh is made
    mutable std::once_flag mesh_made_;
    mutable std::optional<GroundMesh> mesh_;
};

// The layout cut down to what its ground reads (see above): building the
// ground of it gives the ground of `l`, and a copy of it is what a build off
// the caller's thread needs.
Layout ground_part(const Layout &l);
// `ground_part(l) == part`, without making the copy.
bool same_ground_part(const Layout &part, const Layout &l);

// Edges for the next ground part, made ahead of the cut that takes them
// (on a worker): `n` edges as new, their pages written, so that the cut
// writes the part's edges in memory already there. A club plan's part is
// some 5 MB, which the allocator maps afresh for every list, and faulting
// its pages in was most of a cut on the window's thread.
class GroundPartRoom {
  public:
    GroundPartRoom() = default;
    explicit GroundPartRoom(std::size_t n) : edges_(n) {}
    std::size_t size() const { return edges_.size(); }

  private:
    friend Layout ground_part(const Layout &l, GroundPartRoom room);
    std::vector<Edge> edges_;
};

// `ground_part(l)`, its edges written in `room`'s (the list grown where they
// are too few, the rest let go).
Layout ground_part(const Layout &l, GroundPartRoom room);

namespace terrain {
class GroundReach;
}

// A ground part with which edges the ground of a layout of that part reads
// (made once, a pass over the part's edges), for comparing an edit's edges
// with it instead of the whole plan.
class GroundPartEdges {
  public:
    explicit GroundPartEdges(std::shared_ptr<const Layout> part);
    const std::shared_ptr<const Layout> &part() const { return part_; }
    // Whether `ground_part(l) == *part()`, where `l` differs from a layout
    // whose ground part this is only in its edges (the boards, terrain and
    // settings are the part's), and there only in that the records `was`
    // stand as `now` (each in the layout's order; the records before and
    // after them are the same). None where these cannot tell: a tunnel or a
    // bridge among them changes which of the other edges the ground reads.
    std::optional<bool> same_after(std::span<const Edge *const> was,
                                   std::span<const Edge *const> now) const;

  private:
    std::shared_ptr<const Layout> part_;
    std::shared_ptr<const terrain::GroundReach> reach_; // reads `part_`'s ids
};

class GroundCache {
  public:
    // None where `ground_heights` gives none. Callers on several threads may
    // share one cache; a ground handed out is never changed. A caller that
    // asks for the ground another thread is building waits for that build
    // instead of making a second.
    std::shared_ptr<const Ground> ground(const Layout &l) const;
    // Grounds built so far, for tests that count them.
    std::size_t builds() const;

  private:
    struct Slot {
        std::shared_ptr<const Layout> part; // the ground's meshes read it too
        std::shared_ptr<const Ground> ground;
        bool ready = false;
        bool failed = false; // the build threw
    };
    mutable std::mutex mutex_;
    mutable std::condition_variable built_;
    mutable std::shared_ptr<Slot> slot_; // the ground asked for last
    mutable std::size_t builds_ = 0;
};

// One cache for the whole process: the ground asked for last.
const GroundCache &process_ground_cache();
std::shared_ptr<const Ground> shared_ground(const Layout &l);

} // namespace cv
